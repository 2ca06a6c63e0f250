// Message boxes on a Linux desktop, shown by the dialog programs that
// desktops already ship, so that the converter links no GUI toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Platform.h"

// Set to anything but "" in the environment, it keeps dialogs away.
inline constexpr const char* kNoDialogVariable = "KELVOGEN_NO_DIALOG";

// Whether a message should also appear as a dialog: nobody can read a
// terminal line (none of standard input, output and error is a terminal),
// a desktop is there to show one (DISPLAY or WAYLAND_DISPLAY is set), and
// dialogs were not turned off (kNoDialogVariable).
bool DesktopDialogWanted();

// Returns what a dialog shows for a message: text, and below it, after an
// empty line, the system's reason for a failure when there is one.
std::string DialogText(std::string_view text, std::string_view reason);

// The widest line of a dialog, in characters, and the most lines that a
// message box shows before a scrolling box takes its place.
inline constexpr std::size_t kDialogLineWidth = 72;
inline constexpr std::size_t kMostDialogLines = 16;

// Returns text with every line longer than kDialogLineWidth characters
// broken after its last "/", "\\" or blank in reach (in the second half),
// else at the width, so that a dialog never grows past the screen with a
// long name. Assumes UTF-8.
std::string WrapDialogLines(std::string_view text);

// Shows a modal dialog with caption as its title, text as it stands (or, if
// it is not UTF-8, read as Windows-1252), the icon and one OK button, and
// returns once it is dismissed, with kelvogen's own window icon where it is
// installed. Lines are wrapped by WrapDialogLines, and a text of more than
// kMostDialogLines lines goes to a scrolling box. Tries zenity, then
// kdialog; returns false when neither could show it.
bool ShowDesktopDialog(std::string_view text, std::string_view caption,
                       MessageIcon icon);
