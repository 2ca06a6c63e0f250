// The all-or-nothing save: the document goes to a new file in the same
// folder, which takes its permissions before any byte is written, is synced,
// and then takes the place of the old one; the folder is synced last.
// Every signal that ends a process and that node lets a listener take
// removes the new file during the save and then ends the process as it
// would have.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';

// The signals whose default action ends a process, as far as node lets a
// listener take them: not the real-time ones, which it does not name, nor
// SIGSEGV, SIGBUS, SIGFPE and SIGILL, which it keeps for its own faults.
// SIGPIPE and SIGXFSZ it ignores, so that writes fail instead.
export const ENDING_SIGNALS = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGUSR1', 'SIGUSR2',
  'SIGALRM', 'SIGXCPU', 'SIGVTALRM', 'SIGPROF', 'SIGPOLL', 'SIGPWR', 'SIGSTKFLT', 'SIGTRAP',
  'SIGABRT', 'SIGSYS'].filter((signal) => signal in os.constants.signals);
// The most bytes of a file name, and what the new file's name adds to the
// document's: a dot before, a dot and six characters after.
const NAME_MAX = 255;
const NAME_ROOM = NAME_MAX - '.XXXXXX'.length - 1;
// Bytes written between two looks at arrived signals.
const SLICE = 1 << 20;
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

function folderOf(path) {
  return path.slice(0, path.lastIndexOf('/') + 1);
}

// The new file is named after the document, hidden, so that what a power
// cut or SIGKILL leaves behind says whose it is: ".site.xml.XXXXXX". A long
// name is cut, in bytes, so that the whole stays within a name's limit; the
// name is bytes, since a cut may fall inside a character.
function temporaryPathFor(path) {
  const folder = folderOf(path);
  const name = Buffer.from(path.slice(folder.length)).subarray(0, NAME_ROOM);
  const suffix = Array.from(crypto.randomBytes(6), (byte) => LETTERS[byte % LETTERS.length]);
  return Buffer.concat([Buffer.from(`${folder}.`), name, Buffer.from(`.${suffix.join('')}`)]);
}

// Creates the new file as mkstemp does: a name no file has, readable and
// writable by its owner alone until its permissions are set.
function createTemporary(path) {
  const { O_RDWR, O_CREAT, O_EXCL } = fs.constants;
  for (let attempt = 0; ; ++attempt) {
    const temporary = temporaryPathFor(path);
    try {
      return { temporary, fd: fs.openSync(temporary, O_RDWR | O_CREAT | O_EXCL, 0o600) };
    } catch (error) {
      if (error.code !== 'EEXIST' || attempt >= 100) throw error;
    }
  }
}

// For the paths where a failure has already been met and is what to tell.
function closeQuietly(fd) {
  try {
    fs.closeSync(fd);
  } catch {
    // the descriptor is released all the same
  }
}

function removeQuietly(path) {
  try {
    fs.unlinkSync(path);
  } catch {
    // nothing more can be done about it
  }
}

function statOrNull(path) {
  try {
    return fs.statSync(path);
  } catch {
    return null;
  }
}

// Gives the new file at fd the permissions, and where the process may the
// owner and group, of the document it replaces. Without one it gets the
// usual permissions, but group and others get nothing they lack on the
// stylesheet, so that a private stylesheet gives a private document.
// Only a regular file of the stylesheet's owner counts as the document
// replaced: a symbolic link, or a file another user planted in a folder
// others may write, must not decide who may read the result, which is
// then made as a new document. (Node cannot copy an ACL or extended
// attributes; the program does.)
function setOwnerAndMode(fd, path, stylesheetPath) {
  const mask = process.umask(0);
  process.umask(mask);
  let existing = null;
  try {
    existing = fs.lstatSync(path);
  } catch {
    // a new document
  }
  const stylesheet = statOrNull(stylesheetPath);
  if (!existing || !existing.isFile() || !stylesheet || existing.uid !== stylesheet.uid) {
    const shared = stylesheet ? stylesheet.mode & 0o77 : 0;
    fs.fchmodSync(fd, 0o666 & ~mask & (0o700 | shared));
    return;
  }
  let mode = existing.mode & 0o777;
  // Only root may give a file away; anyone may try a group of their own.
  // A failure is not an error, but then the group the file gets instead must
  // not receive what only the old group had.
  try {
    fs.fchownSync(fd, existing.uid, existing.gid);
  } catch {
    let created = null;
    try {
      created = fs.fstatSync(fd);
    } catch {
      // narrowed below as for another group
    }
    if (!created || created.gid !== existing.gid) mode = (mode & 0o707) | ((mode & 0o7) << 3);
  }
  fs.fchmodSync(fd, mode);
}

// Makes the rename itself last through a power cut. The document is already
// in place by then, so a folder that cannot be synced is no failure.
function syncFolder(path) {
  const { O_RDONLY, O_DIRECTORY } = fs.constants;
  let fd;
  try {
    fd = fs.openSync(folderOf(path) || '.', O_RDONLY | O_DIRECTORY);
    fs.fsyncSync(fd);
  } catch {
    // the document is saved all the same
  } finally {
    if (fd !== undefined) closeQuietly(fd);
  }
}

// Lets the signals that arrived meanwhile reach their listeners, which node
// runs only between tasks. The save's own calls stay synchronous, so that
// they happen in their order on this one thread.
function signalsLookedAt() {
  return new Promise((resolve) => setImmediate(resolve));
}

// Ends the process by the default action of signal, so that the parent
// sees the same status as without a listener: once no listener is left,
// node gives the signal its default action, SIGUSR1 included.
function endBy(signal) {
  process.removeAllListeners(signal);
  process.kill(process.pid, signal);
  // The signal ends the process at once; should it not, its status is the
  // one a shell gives.
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 5000);
  process.exit(128 + os.constants.signals[signal]);
}

// For the whole run: outside a save, each ending signal ends the process
// as it would without node, so that SIGUSR1 never opens node's debugger
// on a local port. During a save the save's own listener, which comes
// after this one, removes the new file first.
export function endOnSignals() {
  for (const signal of ENDING_SIGNALS) {
    process.on(signal, () => {
      if (process.listenerCount(signal) === 1) endBy(signal);
    });
  }
}

// While a save runs, each ending signal removes the armed file, if any, and
// then ends the process by the signal's default action.
function removedOnSignal() {
  const guard = { armed: null, listeners: new Map() };
  const end = (signal) => {
    if (guard.armed) removeQuietly(guard.armed);
    guard.armed = null;
    release(guard);
    endBy(signal);
  };
  for (const signal of ENDING_SIGNALS) {
    const listener = () => end(signal);
    guard.listeners.set(signal, listener);
    process.on(signal, listener);
  }
  return guard;
}

function release(guard) {
  for (const [signal, listener] of guard.listeners) process.removeListener(signal, listener);
  guard.listeners.clear();
}

// Writes all of bytes to fd, looking at arrived signals between slices.
async function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length;) {
    done += fs.writeSync(fd, bytes, done, Math.min(SLICE, bytes.length - done));
    await signalsLookedAt();
  }
}

// Replaces the file at path by the parts, written one after the other, all
// or nothing. The new file keeps the permissions of the one it replaces, or
// where there is none gives no one more access than the file at
// stylesheetPath does. On failure no new file is left behind, whatever was
// at path is untouched, and the error is thrown.
export async function replaceWholeFile(path, parts, stylesheetPath) {
  const guard = removedOnSignal();
  try {
    const { temporary, fd } = createTemporary(path);
    guard.armed = temporary;
    let open = true;
    try {
      // Before any byte is written, so that no one who may not read the
      // document can open it while it is being written.
      setOwnerAndMode(fd, path, stylesheetPath);
      for (const part of parts) await writeAll(fd, part);
      fs.fsyncSync(fd);
      open = false;
      fs.closeSync(fd);
      fs.renameSync(temporary, path);
      guard.armed = null;
    } catch (error) {
      if (open) closeQuietly(fd);
      removeQuietly(temporary);
      guard.armed = null;
      throw error;
    }
    syncFolder(path);
    // A signal that came during the last calls ends the process now, with
    // nothing left to remove.
    await signalsLookedAt();
  } finally {
    release(guard);
  }
}
