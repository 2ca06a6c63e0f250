// File procedures of the driver. They report every failure through ok and
// tell the user themselves, so the driver only decides whether to go on.
#include "modMisc.h"

#include "Platform.h"
#include "modCharset.h"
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

std::string ReadTextFile(const std::string& path, bool& ok) {
  std::string bytes;
  std::string reason;
  ok = ReadWholeFile(path, bytes, reason);
  if (!ok) {
    ShowMessage(OpenWarningText(path), "Open", MessageIcon::Warning, reason);
    return {};
  }
  return DecodeNarrowText(std::move(bytes));
}

void WriteTextFile(const std::string& path, std::string_view text, bool& ok) {
  std::string reason;
  ok = ReplaceWholeFile(path, {text, "\r\n"}, reason);
  if (!ok) {
    ShowMessage(SaveWarningText(path), "Save", MessageIcon::Warning, reason);
  }
}

std::string ReplaceUntilStable(std::string text, std::string_view find,
                               std::string_view replacement) {
  while (ReplaceAllInPlace(text, find, replacement)) {
  }
  return text;
}
