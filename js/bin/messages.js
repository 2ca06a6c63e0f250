// What the node command tells its user, as the program does: lines on
// standard output and standard error, dialogs as well on a desktop without
// a terminal, and the C library's words for what went wrong.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import tty from 'node:tty';

export const NOT_ENOUGH_MEMORY = 'not enough memory';
export const NOT_A_REGULAR_FILE = 'not a regular file';
export const THE_STYLESHEET_ITSELF = 'the stylesheet itself';
const NO_DIALOG_VARIABLE = 'KELVOGEN_NO_DIALOG';

// The C library's words for the failures a read, save or print meets, so
// that the messages are the native program's; node's own words otherwise.
const reasons = {
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  ENOENT: 'No such file or directory',
  ENOTDIR: 'Not a directory',
  EISDIR: 'Is a directory',
  EROFS: 'Read-only file system',
  ENOSPC: 'No space left on device',
  EDQUOT: 'Disk quota exceeded',
  EFBIG: 'File too large',
  EIO: 'Input/output error',
  ELOOP: 'Too many levels of symbolic links',
  ENAMETOOLONG: 'File name too long',
  EMFILE: 'Too many open files',
  ENFILE: 'Too many open files in system',
  ENXIO: 'No such device or address',
  EBUSY: 'Device or resource busy',
  ETXTBSY: 'Text file busy',
  EXDEV: 'Invalid cross-device link',
  EINVAL: 'Invalid argument',
  EEXIST: 'File exists',
  EPIPE: 'Broken pipe',
  EAGAIN: 'Resource temporarily unavailable',
  EBADF: 'Bad file descriptor',
  ENOMEM: 'Cannot allocate memory',
};

// The reason to show for error: a RangeError is node or the converter
// running out of room.
export function reasonOf(error) {
  if (error instanceof RangeError) return NOT_ENOUGH_MEMORY;
  if (error.reason) return error.reason;
  if (error.code in reasons) return reasons[error.code];
  const text = String(error.message).replace(/^[A-Z]+: /, '').replace(/, .*$/, '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// A failure in kelvogen's own words.
export function failure(reason) {
  return Object.assign(new Error(reason), { reason });
}

// A file name's control characters as "\ooo" for each of their UTF-8
// bytes, so that a name such as "x<ESC>[2J.css" cannot drive the terminal
// it is printed on: the C0 controls, DEL and the C1 controls (U+0080 to
// U+009F), which a terminal may honour as well.
export function terminalText(text) {
  return text.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) => Array.from(Buffer.from(c),
    (byte) => `\\${byte.toString(8).padStart(3, '0')}`).join(''));
}

// Whether a message should also appear as a dialog: nobody can read a
// terminal line, a desktop is there to show one and the caller did not keep
// dialogs away.
function dialogWanted() {
  const terminal = tty.isatty(0) || tty.isatty(1) || tty.isatty(2);
  const isSet = (name) => Boolean(process.env[name]);
  return !terminal && !isSet(NO_DIALOG_VARIABLE) && (isSet('DISPLAY') || isSet('WAYLAND_DISPLAY'));
}

// Keeps dialogs away for the rest of the run, as "--no-dialog" asks.
export function keepDialogsAway() {
  process.env[NO_DIALOG_VARIABLE] = '1';
}

const NOT_STARTED = -1;
const ENDED_BY_SIGNAL = -2;

// The path of program in the first absolute folder of PATH that holds it,
// or null. An empty entry, "." or any relative one would mean the working
// folder, where anyone who can write there could plant a "zenity".
function findProgram(program) {
  const folders = (process.env.PATH ?? '/bin:/usr/bin').split(':');
  for (const folder of folders) {
    if (!folder.startsWith('/')) continue;
    const candidate = folder.endsWith('/') ? folder + program : `${folder}/${program}`;
    try {
      if (fs.statSync(candidate).isFile()) {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      }
    } catch {
      // not there, or not runnable: the next folder
    }
  }
  return null;
}

// Runs the dialog program (looked up in the absolute folders of PATH) and
// waits for it. Its own output and warnings (such as "cannot open display")
// go nowhere: the lines on kelvogen's standard error are kelvogen's.
// Returns its exit status, NOT_STARTED or ENDED_BY_SIGNAL.
function runAndWait(args, input = '') {
  const program = findProgram(args[0]);
  if (program === null) return NOT_STARTED;
  const run = spawnSync(program, args.slice(1),
    { stdio: [input ? 'pipe' : 'inherit', 'ignore', 'ignore'], input: input || undefined });
  if (run.error) return NOT_STARTED;
  return run.status === null ? ENDED_BY_SIGNAL : run.status;
}

// kdialog reads "\n" and "\\" in its text as escapes, and reads the text
// as rich text when it looks like markup. So the text goes as rich text
// always, with every character that would mean something written as an
// entity and blanks and line breaks kept as they are.
export function kdialogMarkup(text) {
  const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\\': '&#92;' };
  return `<qt><p style="white-space:pre-wrap">${text.replace(/[&<>"\\]/g, (c) => entities[c])}</p></qt>`;
}

// The widest line of a dialog, in characters, and the most lines that a
// message box shows before a scrolling box takes its place, as the program
// has them.
const DIALOG_LINE_WIDTH = 72;
const MOST_DIALOG_LINES = 16;

// text with every line longer than DIALOG_LINE_WIDTH characters broken
// after its last "/", "\\" or blank in reach (in the second half), else at
// the width.
export function wrapDialogLines(text) {
  return text.split('\n').map((whole) => {
    const pieces = [];
    let line = [...whole];
    while (line.length > DIALOG_LINE_WIDTH) {
      let cut = DIALOG_LINE_WIDTH;
      for (let at = DIALOG_LINE_WIDTH - 1; at >= DIALOG_LINE_WIDTH / 2; at -= 1) {
        if ('/ \\'.includes(line[at])) {
          cut = at + 1;
          break;
        }
      }
      pieces.push(line.slice(0, cut).join(''));
      line = line.slice(cut);
    }
    pieces.push(line.join(''));
    return pieces.join('\n');
  }).join('\n');
}

function runZenity(text, caption, warning, clearIcon) {
  const list = text.split('\n').length > MOST_DIALOG_LINES;
  // A message box grows with its text past any screen; a text box scrolls
  // and keeps OK in view. Without --no-markup zenity reads the text as
  // Pango markup.
  const args = list
    ? ['zenity', `--title=${caption}`, '--text-info', '--width=600', '--height=440']
    : ['zenity', warning ? '--warning' : '--info', `--title=${caption}`,
      `--text=${text}`, '--no-markup'];
  if (clearIcon && !list) args.push('--icon-name=');
  switch (runAndWait(args, list ? text : '')) {
    case 0: // OK
    case 1: // closed; also what zenity says when it cannot open the display
    case 5: // timed out
    case ENDED_BY_SIGNAL: // someone ended it: the message is not shown again
      return 'dismissed';
    case 255:
      return 'unknown option';
    default:
      return 'failed';
  }
}

// Shows a dialog with zenity, or kdialog where zenity cannot; the
// confirmation has no icon where zenity knows how to say so.
function showDialog(givenText, caption, warning) {
  const text = wrapDialogLines(givenText);
  let outcome = runZenity(text, caption, warning, !warning);
  if (outcome === 'unknown option' && !warning) outcome = runZenity(text, caption, warning, false);
  if (outcome === 'dismissed') return;
  runAndWait(['kdialog', '--title', caption, warning ? '--sorry' : '--msgbox', kdialogMarkup(text)]);
}

// The text of a dialog: the message, and the reason below it after an
// empty line.
function dialogText(text, reason) {
  return reason ? `${text}\n\n${reason}` : text;
}

function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length;) {
    done += fs.writeSync(fd, bytes, done, bytes.length - done);
  }
}

// Where the lines go. Standard output remembers whether a line was lost:
// the loss is told once, on standard error, and makes the run a failure
// though the document stays saved. Nothing can be told about a lost line
// on standard error.
export function terminal() {
  return { outputLost: false };
}

function writeLine(lines, fd, line) {
  try {
    writeAll(fd, Buffer.from(`${line}\n`));
  } catch (error) {
    if (fd !== 1 || lines.outputLost) return;
    lines.outputLost = true;
    try {
      writeAll(2, Buffer.from(
        `kelvogen: could not write to standard output\n    (${reasonOf(error)})\n`));
    } catch {
      // standard error is lost too
    }
  }
}

function writeMessageLines(lines, { caption, text, warning = false, reason = '' }) {
  const fd = warning ? 2 : 1;
  writeLine(lines, fd, `${caption}: ${terminalText(text)}`);
  if (reason) writeLine(lines, fd, `    (${terminalText(reason)})`);
}

// Shows text with caption, on standard error when it is a warning, with
// reason, the system's words for a failure, on a line of its own; on a
// desktop the dialog gives the reason below the text.
export function showMessage(lines, caption, text, { warning = false, reason = '' } = {}) {
  writeMessageLines(lines, { caption, text, warning, reason });
  if (dialogWanted()) showDialog(dialogText(text, reason), caption, warning);
}

// The one message that tells all outcomes on a desktop: the warnings
// first, each with its reason, then the confirmations.
export function outcomeSummary(outcomes) {
  let text = '';
  for (const outcome of outcomes) {
    if (!outcome.warning) continue;
    text += `${outcome.text}\n`;
    if (outcome.reason) text += `(${outcome.reason})\n`;
    text += '\n';
  }
  for (const outcome of outcomes) {
    if (!outcome.warning) text += `${outcome.text}\n`;
  }
  return {
    caption: 'kelvogen', text: text.replace(/\n+$/, ''),
    warning: outcomes.some((outcome) => outcome.warning),
  };
}

// Shows each outcome ({ caption, text, warning, reason }) on the terminal,
// one after the other, and on a desktop one dialog for all of them.
export function showOutcomes(lines, outcomes) {
  for (const outcome of outcomes) writeMessageLines(lines, outcome);
  if (dialogWanted()) {
    const summary = outcomeSummary(outcomes);
    showDialog(summary.text, summary.caption, summary.warning);
  }
}

// Prints text for a user who asked for help or the version.
export function printInformation(lines, text) {
  writeLine(lines, 1, text);
}
