// File access for the driver, and the replace that repeats until the text
// stops changing (modMiscText.h: the converter holds that one, so that it
// needs nothing that touches the system).
#pragma once

#include <string>
#include <string_view>

#include "modMiscText.h"

namespace kelvogen::impl {

// The texts of the three outcomes of a stylesheet, for the path named.
std::string OpenWarningText(std::string_view path);
std::string SaveWarningText(std::string_view path);
std::string SavedText(std::string_view path);

// Reads the whole stylesheet at path into text as UTF-8. On failure, running
// out of memory included, returns false and sets reason; shows nothing.
bool ReadStylesheet(const std::string& path, std::string& text,
                    std::string& reason);

// Converts the stylesheet text and replaces the file at path by its
// document and a final "\r\n", all or nothing, writing the document as it
// is built. On failure, running out of memory included, returns false and
// sets reason; shows nothing, and nothing at path is changed.
bool SaveDocument(const std::string& path, std::string text,
                  const std::string& stylesheetPath, std::string& reason);

// Returns the whole stylesheet at path as UTF-8 text and sets ok. On failure,
// running out of memory included, shows the "Open" warning with path as
// given and returns ""; note, when not empty, follows the system's reason.
std::string ReadTextFile(const std::string& path, bool& ok,
                         std::string_view note = {});

// Replaces the file at path by text and a final "\r\n", all or nothing, and
// sets ok. The document is no less private than the stylesheet at
// stylesheetPath, or keeps the permissions of the one it replaces. On
// failure shows the "Save" warning; nothing at path is changed.
void WriteTextFile(const std::string& path, std::string_view text,
                   const std::string& stylesheetPath, bool& ok);

// Whether the document at documentPath is the stylesheet at stylesheetPath
// under another name or through a link: saving it would replace the
// stylesheet by its own document.
bool IsTheStylesheetItself(const std::string& documentPath,
                           const std::string& stylesheetPath);

// Converts the stylesheet text and replaces the file at path by its
// document and a final "\r\n" as WriteTextFile does, but writes the
// document as it is built, so that it is never held whole and the system
// stores it while the rest is converted. On failure, running out of memory
// included, or when path is the stylesheet itself, shows the "Save"
// warning; nothing at path is changed.
void WriteDocumentFile(const std::string& path, std::string text,
                       const std::string& stylesheetPath, bool& ok);

// Shows the "Save" warning for the document at path, with reason.
void ShowSaveWarning(const std::string& path, std::string_view reason);

}  // namespace kelvogen::impl
