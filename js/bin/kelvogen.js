#!/usr/bin/env node
// The kelvogen program on node: the same naming, messages (and dialogs on a
// desktop), exit statuses and all-or-nothing save, with the converter built
// as WebAssembly.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import tty from 'node:tty';
import { convert, outputPath } from '../index.js';

const SAVED = 0;
const FAILED = 1;
const NO_ARGUMENT = 2;

const usage =
  'Usage: kelvogen STYLESHEET\n' +
  'Converts the CSS stylesheet STYLESHEET into a kelvo XML document beside\n' +
  'it: the file name is lower-cased and each ".css" in it becomes ".xml"\n' +
  '(a name without ".css" gets ".xml" added).\n' +
  'Exit status: 0 saved, 1 not read or not saved, 2 no stylesheet given.';

// The C library's words for the failures a read or save meets, so that the
// messages are the native program's; node's own words otherwise.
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
  ENXIO: 'No such device or address',
  EBUSY: 'Device or resource busy',
  ETXTBSY: 'Text file busy',
  EXDEV: 'Invalid cross-device link',
  EINVAL: 'Invalid argument',
  EEXIST: 'File exists',
};

function reasonOf(error) {
  if (error.code in reasons) return reasons[error.code];
  const text = error.message.replace(/^[A-Z]+: /, '').replace(/, .*$/, '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Whether a message should also appear as a dialog: nobody can read a
// terminal line and a desktop is there to show one.
function dialogWanted() {
  const terminal = tty.isatty(0) || tty.isatty(1) || tty.isatty(2);
  const isSet = (name) => Boolean(process.env[name]);
  return !terminal && (isSet('DISPLAY') || isSet('WAYLAND_DISPLAY'));
}

// The dialog program's exit status, or -1 when it could not start or was
// ended by a signal.
function runAndWait(args) {
  const run = spawnSync(args[0], args.slice(1), { stdio: 'inherit' });
  return run.error || run.status === null ? -1 : run.status;
}

function runZenity(text, caption, warning, clearIcon) {
  // Without --no-markup zenity reads the text as Pango markup.
  const args = ['zenity', warning ? '--warning' : '--info', `--title=${caption}`,
    `--text=${text}`, '--no-markup'];
  if (clearIcon) args.push('--icon-name=');
  const status = runAndWait(args);
  if (status === 0 || status === 1 || status === 5) return 'dismissed';
  return status === 255 ? 'unknown option' : 'failed';
}

// Shows a dialog with zenity, or kdialog where zenity cannot; the
// confirmation has no icon where zenity knows how to say so.
function showDialog(text, caption, warning) {
  let outcome = runZenity(text, caption, warning, !warning);
  if (outcome === 'unknown option' && !warning) outcome = runZenity(text, caption, warning, false);
  if (outcome === 'dismissed') return;
  runAndWait(['kdialog', '--title', caption, warning ? '--sorry' : '--msgbox', text]);
}

function showMessage(stream, caption, text, reason) {
  let lines = `${caption}: ${text}\n`;
  if (reason) lines += `    (${reason})\n`;
  fs.writeSync(stream, lines);
  if (dialogWanted()) showDialog(text, caption, stream === 2);
}

function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length;) {
    done += fs.writeSync(fd, bytes, done, bytes.length - done);
  }
}

// Writes the document to a new file in the same folder, which then takes
// the place of target; on failure the new file goes and target stays.
function replaceWholeFile(target, bytes) {
  const folder = target.includes('/') ? target.slice(0, target.lastIndexOf('/') + 1) : '';
  let temporary;
  let fd;
  for (;;) {
    const name = crypto.randomBytes(9).toString('base64url').slice(0, 6);
    temporary = `${folder}.kelvogen-${name}`;
    try {
      fd = fs.openSync(temporary, 'wx', 0o666);
      break;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
  }
  try {
    writeAll(fd, bytes);
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fd = undefined;
    fs.renameSync(temporary, target);
  } catch (error) {
    if (fd !== undefined) fs.closeSync(fd);
    fs.rmSync(temporary, { force: true });
    throw error;
  }
}

function main(argumentText) {
  if (argumentText === '') return NO_ARGUMENT;
  if (argumentText === '--help' || argumentText === '-h') {
    fs.writeSync(1, usage + '\n');
    return SAVED;
  }
  if (argumentText === '--version') {
    const manifest = new URL('../package.json', import.meta.url);
    fs.writeSync(1, `kelvogen ${JSON.parse(fs.readFileSync(manifest)).version}\n`);
    return SAVED;
  }
  const target = outputPath(argumentText);
  let stylesheet;
  try {
    stylesheet = fs.readFileSync(argumentText);
  } catch (error) {
    showMessage(2, 'Open', `An error occurred while trying to open file ${argumentText}`,
      reasonOf(error));
    return FAILED;
  }
  try {
    replaceWholeFile(target, convert(stylesheet));
  } catch (error) {
    const reason = error instanceof RangeError ? 'Cannot allocate memory' : reasonOf(error);
    showMessage(2, 'Save', `An error occurred while trying to save file ${target}`, reason);
    return FAILED;
  }
  showMessage(1, 'kelvogen', `Saved to "${target}"`);
  return SAVED;
}

// Joined by single spaces, as the program joins its arguments.
process.exitCode = main(process.argv.slice(2).join(' '));
