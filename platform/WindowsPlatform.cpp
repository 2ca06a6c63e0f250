// The platform seam for Windows: message boxes, the command line as one
// text, and files opened by wide-character paths, so that any file name
// works whatever the system's code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform.h"
#include "Utf16.h"
#include "WindowsCommandLine.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace {

std::wstring Wide(std::string_view text) {
  const std::u16string wide = WideText(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text) {
  const std::wstring_view view(text);
  return NarrowText(std::u16string(view.begin(), view.end()));
}

// The system's own words for error, without the line break it ends with.
std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    return "Windows error " + std::to_string(error);
  }
  std::string text = Narrow(buffer);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// Closes a handle when the scope ends.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(data.size(), std::size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

// The new file beside the document is named after it, so that what a power
// cut leaves behind says whose it is: ".site.xml.1234-0". A long name is
// shortened, never inside a surrogate pair, so that the whole stays within
// a file name's 255 UTF-16 units.
std::wstring TemporaryPathFor(const std::wstring& path, unsigned attempt) {
  const std::size_t slash = path.find_last_of(L"\\/:");
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const std::wstring suffix = L"." + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(attempt);
  constexpr std::size_t kNameLimit = 255;
  std::wstring name = path.substr(start, kNameLimit - 1 - suffix.size());
  if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) {
    name.pop_back();
  }
  return path.substr(0, start) + L"." + name + suffix;
}

// Puts the new file in the document's place. Replacing keeps the access
// rights, attributes and creation time of the document it replaces, as a
// user who shared or hid it expects; a new document takes the folder's. A
// folder in the way is left to the move, which refuses it.
// Returns path made absolute against the working folder, or path itself
// where the system cannot say.
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD written =
      ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return path;
  full.resize(written);
  return full;
}

bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& target,
                   DWORD& error) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Whole paths: wine's ReplaceFileW refuses a name relative to the
    // working folder ("Directory name invalid"), which Windows takes.
    if (::ReplaceFileW(
            FullPath(target).c_str(), FullPath(temporary).c_str(), nullptr,
            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
            nullptr, nullptr)) {
      return true;
    }
    error = ::GetLastError();
    // The document went meanwhile, or the old one is gone and the new file
    // kept its name: a move finishes the job either way.
    if (error != ERROR_FILE_NOT_FOUND &&
        error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      return false;
    }
  }
  if (::MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = ::GetLastError();
  return false;
}

// Whether this executable is linked for the console subsystem, as
// kelvogen-cli.exe is: the same code as kelvogen.exe, which cmd and scripts
// wait for, and which never shows a box.
bool IsConsoleProgram() {
  const auto* image =
      reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

bool DialogsKeptAway() {
  return IsConsoleProgram() ||
         ::GetEnvironmentVariableW(L"KELVOGEN_NO_DIALOG", nullptr, 0) > 1;
}

// Writes text and a line break where the output of kelvogen was sent, or
// else to the console of the program that started it (cmd, PowerShell). A
// program started from Explorer has neither, and the text goes nowhere.
void WriteConsoleLine(std::string_view text, bool error) {
  const std::string line = std::string(text) + "\r\n";
  const HANDLE out =
      ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      ::GetFileType(out) != FILE_TYPE_UNKNOWN &&
      !::GetConsoleMode(out, &mode)) {
    WriteAll(out, line);  // a file or a pipe takes the bytes as they are
    return;
  }
  ::AttachConsole(ATTACH_PARENT_PROCESS);  // fails harmlessly once attached
  const HandleCloser console{
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr)};
  if (console.handle == INVALID_HANDLE_VALUE) return;
  const std::wstring wide = Wide(line);
  DWORD written = 0;
  ::WriteConsoleW(console.handle, wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
}

void WriteMessageLines(std::string_view text, std::string_view caption,
                       MessageIcon icon, std::string_view reason) {
  const bool error = icon == MessageIcon::Warning;
  WriteConsoleLine(std::string(caption) + ": " + std::string(text), error);
  if (!reason.empty()) {
    WriteConsoleLine("    (" + std::string(reason) + ")", error);
  }
}

void ShowBox(std::string_view text, std::string_view caption,
             MessageIcon icon) {
  ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                MB_OK | (icon == MessageIcon::Warning ? MB_ICONWARNING : 0));
}

}  // namespace

std::vector<std::string> ArgumentWords(int, char*[]) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; words != nullptr && i < count; ++i) {
    result.push_back(Narrow(words[i]));
  }
  ::LocalFree(words);
  return result;
}

bool IsExistingFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  // No access is asked for, so that a file open elsewhere is still known.
  const HandleCloser file{::CreateFileW(
      Wide(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  BY_HANDLE_FILE_INFORMATION info{};
  if (file.handle == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandle(file.handle, &info)) {
    return false;
  }
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                  info.nFileIndexLow;
  return true;
}

void KeepDialogsAway() {
  ::SetEnvironmentVariableW(L"KELVOGEN_NO_DIALOG", L"1");
}

std::string ArgumentText(int, char*[]) {
  // The C runtime's argv has lost the quotes and blanks of the command
  // line, and is in the ANSI code page; the command line itself has both.
  return ArgumentTextOfCommandLine(Narrow(::GetCommandLineW()));
}

std::string_view FolderSeparators() { return "\\/"; }

void ShowMessage(std::string_view text, std::string_view caption,
                 MessageIcon icon, std::string_view reason) {
  if (DialogsKeptAway()) {
    WriteMessageLines(text, caption, icon, reason);
    return;
  }
  // The system's reason goes below the text, after an empty line, so that
  // the text itself stays exactly as given.
  std::string shown(text);
  if (!reason.empty()) {
    shown += "\n\n";
    shown += reason;
  }
  ShowBox(shown, caption, icon);
}

void ShowOutcomes(const std::vector<Message>& messages,
                  const Message& summary) {
  if (!DialogsKeptAway()) {
    ShowBox(summary.text, summary.caption, summary.icon);
    return;
  }
  for (const Message& m : messages) {
    WriteMessageLines(m.text, m.caption, m.icon, m.reason);
  }
}

void PrintInformation(std::string_view text) {
  if (DialogsKeptAway()) {
    WriteConsoleLine(text, false);
  } else {
    ShowBox(text, "kelvogen", MessageIcon::None);
  }
}

// A program without a console has no standard streams to prepare or check.
void PrepareStandardStreams() {}

bool StandardOutputWritten() { return true; }

bool ReadWholeFile(const std::string& path, std::string& content,
                   std::string& reason) {
  content.clear();
  const HandleCloser file{::CreateFileW(
      Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    reason = ErrorText(::GetLastError());
    return false;
  }
  // A console, a pipe or a device (CON, NUL, COM1 in any folder) would be
  // read until it ends, which may be never.
  if (::GetFileType(file.handle) != FILE_TYPE_DISK) {
    reason = kNotARegularFile;
    return false;
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.handle, &size) && size.QuadPart > 0) {
    // A size that cannot fit is refused at once, instead of after reading
    // until memory runs out: more than the system can still commit or the
    // process can still address.
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    const auto wanted = static_cast<unsigned long long>(size.QuadPart);
    if (::GlobalMemoryStatusEx(&memory) &&
        (wanted > memory.ullAvailPageFile || wanted > memory.ullAvailVirtual)) {
      reason = kNotEnoughMemory;
      return false;
    }
    try {
      content.reserve(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      // Only a hint: what the file really holds is read below.
    } catch (const std::length_error&) {
    }
  }
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr)) {
      reason = ErrorText(::GetLastError());
      content.clear();
      return false;
    }
    if (got == 0) return true;
    content.append(buffer, got);
  }
}

namespace {

// How a piece that could not be written ends the content's producer.
struct PieceNotWritten {
  DWORD error = ERROR_SUCCESS;
};

}  // namespace

bool ReplaceWholeFileAsMade(
    const std::string& path,
    const std::function<void(const PieceWriter&)>& produce, const std::string&,
    std::string& reason) {
  // A new file beside path, under a name no other run uses at the same time.
  const std::wstring target = Wide(path);
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryPathFor(target, attempt);
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (handle == INVALID_HANDLE_VALUE &&
        (error != ERROR_FILE_EXISTS || attempt == 100)) {
      reason = ErrorText(error);
      return false;
    }
  }
  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  {
    HandleCloser file{handle};
    const PieceWriter write = [handle](std::string_view piece) {
      if (!WriteAll(handle, piece)) throw PieceNotWritten{::GetLastError()};
    };
    try {
      produce(write);
    } catch (const PieceNotWritten& failure) {
      ok = false;
      error = failure.error;
    } catch (...) {
      // Running out of memory, say: the new file goes, the failure goes on.
      ::CloseHandle(handle);
      file.handle = INVALID_HANDLE_VALUE;
      ::DeleteFileW(temporary.c_str());
      throw;
    }
    if (ok && !::FlushFileBuffers(handle)) {
      ok = false;
      error = ::GetLastError();
    }
  }
  if (ok) ok = MoveIntoPlace(temporary, target, error);
  if (!ok) {
    ::DeleteFileW(temporary.c_str());
    reason = ErrorText(error);
  }
  return ok;
}
