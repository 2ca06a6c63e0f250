// The desktop's opener on Windows: ShellExecuteW with the "open" verb.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

#include "DesktopOpener.h"
#include "Utf16.h"

namespace {

// The cast copies nothing, since wchar_t has 16 bits on Windows; the pointer is good only while
// text lives unchanged.
const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::string LastErrorText() {
  return "Windows error " + std::to_string(::GetLastError());
}

}  // namespace

// An empty result means failure, with reason filled in; on success reason stays untouched.
std::string ViewFolder(std::string& reason) {
  const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) {
    reason = "LOCALAPPDATA is not set";
    return {};
  }
  std::u16string base(size, u'\0');
  ::GetEnvironmentVariableW(L"LOCALAPPDATA",
                            reinterpret_cast<wchar_t*>(base.data()), size);
  // The size asked for counts the closing null, which must not end up inside the path: for C:\Data
  // it is 8, and 7 units stay.
  base.resize(size - 1);
  std::string folder = NarrowText(base);
  // CreateDirectoryW makes only the last level of a path, so the parent has to come first.
  for (const char* part : {"\\kelvogen", "\\kelvogen\\view"}) {
    const std::u16string wide = WideText(folder + part);
    if (!::CreateDirectoryW(Wide(wide), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      reason = LastErrorText();
      return {};
    }
  }
  return folder + "\\kelvogen\\view\\";
}

bool OpenWithDesktop(const std::string& path, std::string& reason) {
  const std::u16string wide = WideText(path);
  // The HINSTANCE returned is no real handle but a status number, hence the cast to an integer.
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"open", Wide(wide), nullptr, nullptr, SW_SHOWNORMAL));
  // Values above 32 mean the file was handed over.
  if (result > 32) return true;
  reason = "ShellExecute failed with " + std::to_string(result);
  return false;
}
