// Starts a program with the exact command line held in a UTF-8 file, as
// Explorer starts a program on a file, waits for it and exits with its exit
// code. The test uses it so that no layer in between re-quotes the line.
// Given a pipe name after the file, it first makes that named pipe, which
// never sends a byte, so that the program can be given a pipe to read.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) return 120;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  if (argc == 3) {
    const std::string name = argv[2];
    pipe = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                              PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 124;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string line{std::istreambuf_iterator<char>(file), {}};
  if (!file && !file.eof()) return 121;
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(),
                            static_cast<int>(line.size()), nullptr, 0);
  std::wstring commandLine(static_cast<std::size_t>(length) + 1, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                        commandLine.data(), length);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
    return 122;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 123;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (pipe != INVALID_HANDLE_VALUE) ::CloseHandle(pipe);
  return static_cast<int>(exitCode);
}
