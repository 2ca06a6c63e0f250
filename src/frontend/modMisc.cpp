// File procedures of the driver. ReadTextFile and WriteDocumentFile report
// every failure through ok and tell the user themselves, so the driver only
// decides whether to go on; ReadStylesheet and SaveDocument, the steps they
// are made of, give the reason to a caller that tells it later, as a run of
// several stylesheets does.
#include "modMisc.h"

#include <new>

#include "Charset.h"
#include "Platform.h"
#include "modMain.h"
#include "modText.h"

namespace kelvogen::impl {

std::string OpenWarningText(std::string_view path) {
  return "An error occurred while trying to open file " + std::string(path);
}

std::string SaveWarningText(std::string_view path) {
  return "An error occurred while trying to save file " + std::string(path);
}

std::string SavedText(std::string_view path) {
  return "Saved to \"" + std::string(path) + "\"";
}

bool ReadStylesheet(const std::string& path, std::string& text,
                    std::string& reason) {
  try {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, reason)) return false;
    text = DecodeNarrowText(std::move(bytes));
    return true;
  } catch (const std::bad_alloc&) {
    // The stylesheet's bytes are freed by now, so the warning has room.
    reason = kNotEnoughMemory;
    return false;
  }
}

bool IsTheStylesheetItself(const std::string& documentPath,
                           const std::string& stylesheetPath) {
  FileIdentity document;
  FileIdentity stylesheet;
  return IdentifyFile(documentPath, document) &&
         IdentifyFile(stylesheetPath, stylesheet) && document == stylesheet;
}

bool SaveDocument(const std::string& path, std::string text,
                  const std::string& stylesheetPath, std::string& reason) {
  // Replacing the stylesheet by its own document would lose it.
  if (IsTheStylesheetItself(path, stylesheetPath)) {
    reason = kTheStylesheetItself;
    return false;
  }
  try {
    return ReplaceWholeFileAsMade(
        path,
        [&text](const PieceWriter& write) {
          ConvertStylesheetInPieces(std::move(text), write);
          write("\r\n");
        },
        stylesheetPath, reason);
  } catch (const std::bad_alloc&) {
    reason = kNotEnoughMemory;
    return false;
  }
}

std::string ReadTextFile(const std::string& path, bool& ok,
                         std::string_view note) {
  std::string text;
  std::string reason;
  ok = ReadStylesheet(path, text, reason);
  if (!ok) {
    if (!note.empty()) {
      reason += (reason.empty() ? "" : "; ") + std::string(note);
    }
    ShowMessage(OpenWarningText(path), "Open", MessageIcon::Warning, reason);
  }
  return text;
}

void ShowSaveWarning(const std::string& path, std::string_view reason) {
  ShowMessage(SaveWarningText(path), "Save", MessageIcon::Warning, reason);
}

void WriteTextFile(const std::string& path, std::string_view text,
                   const std::string& stylesheetPath, bool& ok) {
  std::string reason;
  try {
    ok = ReplaceWholeFile(path, {text, "\r\n"}, stylesheetPath, reason);
  } catch (const std::bad_alloc&) {
    ok = false;
    reason = kNotEnoughMemory;
  }
  if (!ok) ShowSaveWarning(path, reason);
}

void WriteDocumentFile(const std::string& path, std::string text,
                       const std::string& stylesheetPath, bool& ok) {
  std::string reason;
  ok = SaveDocument(path, std::move(text), stylesheetPath, reason);
  if (!ok) ShowSaveWarning(path, reason);
}

}  // namespace kelvogen::impl
