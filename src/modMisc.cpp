// File procedures of the driver. They report every failure through ok and
// tell the user themselves, so the driver only decides whether to go on.
#include "modMisc.h"

#include <new>

#include "Platform.h"
#include "modCharset.h"
#include "modMain.h"
#include "modText.h"

std::string OpenWarningText(std::string_view path) {
  return "An error occurred while trying to open file " + std::string(path);
}

std::string SaveWarningText(std::string_view path) {
  return "An error occurred while trying to save file " + std::string(path);
}

std::string SavedText(std::string_view path) {
  return "Saved to \"" + std::string(path) + "\"";
}

// An empty string comes back both on failure and for a file that decodes to nothing, so callers
// must look at ok to tell them apart.
std::string ReadTextFile(const std::string& path, bool& ok) {
  std::string bytes;
  std::string reason;
  try {
    ok = ReadWholeFile(path, bytes, reason);
    // Decoding stays inside the try: if it runs out of memory, ok is already true and the handler
    // has to turn it back to false.
    if (ok) return DecodeNarrowText(std::move(bytes));
  } catch (const std::bad_alloc&) {
    ok = false;
    // Swapping with a temporary releases the buffer before the message is shown; clear() could
    // keep its capacity.
    std::string().swap(bytes);
    reason = kNotEnoughMemory;
  }
  ShowMessage(OpenWarningText(path), "Open", MessageIcon::Warning, reason);
  return {};
}

void ShowSaveWarning(const std::string& path, std::string_view reason) {
  ShowMessage(SaveWarningText(path), "Save", MessageIcon::Warning, reason);
}

void WriteTextFile(const std::string& path, std::string_view text,
                   const std::string& stylesheetPath, bool& ok) {
  std::string reason;
  try {
    // The text and its final line break go as two pieces, so no joined copy is built here.
    ok = ReplaceWholeFile(path, {text, "\r\n"}, stylesheetPath, reason);
  } catch (const std::bad_alloc&) {
    // A throw skips the assignment above, which would leave ok at the caller's old value.
    ok = false;
    reason = kNotEnoughMemory;
  }
  if (!ok) ShowSaveWarning(path, reason);
}

bool IsTheStylesheetItself(const std::string& documentPath,
                           const std::string& stylesheetPath) {
  FileIdentity document;
  FileIdentity stylesheet;
  // If either file cannot be identified the answer is false, and WriteDocumentFile goes on to
  // save.
  return IdentifyFile(documentPath, document) &&
         IdentifyFile(stylesheetPath, stylesheet) && document == stylesheet;
}

void WriteDocumentFile(const std::string& path, std::string text,
                       const std::string& stylesheetPath, bool& ok) {
  // This comes before the replacing call, so a refused save returns without starting one.
  if (IsTheStylesheetItself(path, stylesheetPath)) {
    ok = false;
    ShowSaveWarning(path, kTheStylesheetItself);
    return;
  }
  std::string reason;
  try {
    ok = ReplaceWholeFileAsMade(
        path,
        [&text](const PieceWriter& write) {
          // The lambda gives text away, so it can produce the document only once.
          ConvertStylesheetInPieces(std::move(text), write);
          write("\r\n");
        },
        stylesheetPath, reason);
  } catch (const std::bad_alloc&) {
    ok = false;
    reason = kNotEnoughMemory;
  }
  if (!ok) ShowSaveWarning(path, reason);
}
