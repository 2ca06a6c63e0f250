// What the desktop dialogs need of the system: the environment, the
// terminal, files that can run, and running a dialog program to its end.
// One file per platform implements it (PosixDialogProgram.cpp, and the node
// command's NodePlatform.cpp); DesktopDialog.cpp decides what to run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Sets value to the environment variable name and returns true, or returns
// false when it is not set.
bool EnvironmentValue(const char* name, std::string& value);

// Whether any of standard input, output and error is a terminal.
bool AnyStandardStreamIsATerminal();

// Whether path names a regular file that this process may run.
bool IsExecutableFile(const std::string& path);

// Returns kelvogen's own icon as installed beside the program, or "" where
// there is none, as in a build folder.
std::string OwnIcon();

// What RunProgram returns where the program gave no exit status.
inline constexpr int kProgramNotStarted = -1;
inline constexpr int kProgramEndedBySignal = -2;

// Runs the file at the path program with arguments (the first is its name)
// and waits for it, with input, when there is any, on its standard input.
// Its own output and warnings go nowhere: the lines on kelvogen's standard
// error are kelvogen's. Returns its exit status, kProgramNotStarted or
// kProgramEndedBySignal.
int RunProgram(const std::string& program,
               const std::vector<std::string>& arguments,
               std::string_view input);
