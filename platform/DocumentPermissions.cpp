// Who may read a saved document.
#include "DocumentPermissions.h"

bool ReplacesDocument(const FileFacts& existing, const FileFacts& stylesheet) {
  // Unseen facts keep owner 0, which would otherwise match a file of root's.
  return existing.seen && existing.regular && stylesheet.seen &&
         existing.owner == stylesheet.owner;
}

unsigned NewDocumentMode(unsigned umask, const FileFacts& stylesheet) {
  const unsigned shared = stylesheet.seen ? stylesheet.mode & 077U : 0U;
  // Umask 022 with a stylesheet of 0640 gives 0640, not 0644.
  return 0666U & ~umask & (0700U | shared);
}

unsigned ModeWithoutTheOldGroup(unsigned mode) {
  // 0664 becomes 0644: the others' bits replace the group's.
  return (mode & 0707U) | ((mode & 07U) << 3U);
}
