// Who may read a saved document: the choice every platform with owners
// and modes makes the same way, whatever calls it makes to learn the facts
// and to set the result.
#pragma once

// What a save knows of a file by its path: whether there is one, whether
// it is a regular file, and its owner, group and permission bits.
struct FileFacts {
  bool seen = false;
  bool regular = false;
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;
};

// Whether the file at the document's path (not followed if a link) counts
// as the document replaced, whose owner, group and mode the new one keeps:
// only a regular file of the stylesheet's owner does. A symbolic link, or a
// file another user planted in a folder others may write, must not decide
// who may read the result, which is then made as a new document.
bool ReplacesDocument(const FileFacts& existing, const FileFacts& stylesheet);

// Returns the mode of a new document: the usual one under umask, but group
// and others get nothing they lack on the stylesheet, so that a private
// stylesheet gives a private document.
unsigned NewDocumentMode(unsigned umask, const FileFacts& stylesheet);

// Returns the mode of a replaced document of mode whose group could not be
// kept: the group it gets instead must not receive what only the old group
// had, so it gets what others get.
unsigned ModeWithoutTheOldGroup(unsigned mode);
