#!/usr/bin/python3
"""Reads back what a dialog shows, as a person's screen reader would.

Usage: desktop_dialog_text.py DIALOG_PROGRAM PROGRAM [ARGUMENT...]

Runs PROGRAM with the arguments on a virtual X display of its own, with
DIALOG_PROGRAM (zenity or kdialog) the only dialog program it can find,
reads the dialog's title and texts through the accessibility tree, presses
its OK button and waits for PROGRAM to end. Prints the exit status, the
title and each text, every one followed by a NUL byte. Exit status 77 when
a tool is missing, 1 when no dialog appeared.

Needs a D-Bus session bus (run it under dbus-run-session). Qt programs do
not join the accessibility bus when run as root, so run it as another user.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import gi  # noqa: F401 (pyatspi's own dependency)
except ImportError:
    print("python3-gi is not installed", file=sys.stderr)
    sys.exit(77)


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
         "-nolisten", "tcp"], pass_fds=[write_end],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def wait_for_window(deadline):
    while time.monotonic() < deadline:
        shown = subprocess.run(["xdotool", "search", "--onlyvisible",
                                "--name", "."], capture_output=True)
        if shown.stdout.strip():
            return True
        time.sleep(0.2)
    return False


def find_dialog(deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            for j in range(application.childCount if application else 0):
                window = application.getChildAtIndex(j)
                if window is not None and window.getRoleName() in (
                        "dialog", "alert", "frame"):
                    return window
        time.sleep(0.2)
    return None


def collect(node, role, found):
    if node is None:
        return found
    if node.getRoleName() == role:
        found.append(node)
    for i in range(node.childCount):
        collect(node.getChildAtIndex(i), role, found)
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    dialog_program, command = sys.argv[1], sys.argv[2:]
    for tool in ("Xvfb", "xdotool", dialog_program):
        if shutil.which(tool) is None:
            print(tool + " is not installed", file=sys.stderr)
            sys.exit(77)
    scratch = tempfile.mkdtemp()
    os.chmod(scratch, 0o700)
    tools = os.path.join(scratch, "bin")
    os.mkdir(tools)
    os.symlink(shutil.which(dialog_program),
               os.path.join(tools, dialog_program))
    server, display = start_display()
    environment = dict(os.environ, DISPLAY=display, PATH=tools,
                       HOME=scratch, XDG_RUNTIME_DIR=scratch,
                       QT_ACCESSIBILITY="1",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    environment.pop("WAYLAND_DISPLAY", None)
    os.environ["DISPLAY"] = display
    program = subprocess.Popen(command, env=environment,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        # Only once the dialog is up: a Qt program that finds the
        # accessibility bus already running when it starts may fail to
        # join it.
        deadline = time.monotonic() + 60
        if wait_for_window(deadline):
            global pyatspi
            try:
                import pyatspi
            except ImportError:
                print("python3-pyatspi is not installed", file=sys.stderr)
                sys.exit(77)
        dialog = find_dialog(deadline) if "pyatspi" in globals() else None
        if dialog is None:
            print("no dialog appeared", file=sys.stderr)
            sys.exit(1)
        # The texts may be filled in just after the window appears.
        time.sleep(0.5)
        texts = [label.name for label in collect(dialog, "label", [])
                 if label.name]
        fields = [dialog.name] + texts
        for button in collect(dialog, "push button", []):
            if button.name.replace("&", "") in ("OK", "Ok"):
                button.queryAction().doAction(0)
                break
        status = program.wait(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
        server.terminate()
        server.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    # After a marker: the accessibility services may print to the same place.
    sys.stdout.write("".join(f + "\0" for f in ["DIALOG", str(status)] + fields))


main()
