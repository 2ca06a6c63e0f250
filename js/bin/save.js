// The all-or-nothing save: the document goes to a new file in the same
// folder, which takes its permissions (the front end chooses them) before
// any byte is written, is synced,
// and then takes the place of the old one; the folder is synced last. The
// program's front end runs it on a worker thread, so that node's main thread
// is free to take every signal that ends a process and that node lets a
// listener take: it removes the new file, if any, and ends the process as
// the signal would have. The two threads share the new file's name, and a
// lock around its making, its rename and its removal, so that a signal
// never leaves one behind.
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
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

// The folder part of the bytes of path, "/" included.
function folderOf(path) {
  return path.subarray(0, path.lastIndexOf('/') + 1);
}

// The new file is named after the document, hidden, so that what a power
// cut or SIGKILL leaves behind says whose it is: ".site.xml.XXXXXX". A long
// name is cut, in bytes, so that the whole stays within a name's limit; the
// name is bytes, since a cut may fall inside a character.
function temporaryPathFor(path) {
  const folder = folderOf(path);
  const name = path.subarray(folder.length).subarray(0, NAME_ROOM);
  const suffix = Array.from(crypto.randomBytes(6), (byte) => LETTERS[byte % LETTERS.length]);
  return Buffer.concat([folder, Buffer.from('.'), name, Buffer.from(`.${suffix.join('')}`)]);
}

// The new file's name where both threads see it, and the lock that keeps
// the name and the file in step: an Int32 for the lock, one for the name's
// length (0 for none), then the name's bytes.
const LOCK = 0;
const LENGTH = 1;
const UMASK = 2;
const NAME_AT = 12;

// The place for the guard's state, made by the main thread and handed to
// the worker, with the process's umask, which a worker cannot read.
export function makeGuardMemory() {
  const memory = new SharedArrayBuffer(NAME_AT + 65536);
  const mask = process.umask(0);
  process.umask(mask);
  new Int32Array(memory, 0, 3)[UMASK] = mask;
  return memory;
}

// The new file's guard over memory, as makeGuardMemory made it.
export function guardOver(memory) {
  const words = new Int32Array(memory, 0, 3);
  const name = new Uint8Array(memory, NAME_AT);
  return {
    umask: words[UMASK],
    // Runs work with the lock held, so that the other thread sees the name
    // and the file as they stand before or after it, never between.
    locked(work) {
      while (Atomics.compareExchange(words, LOCK, 0, 1) !== 0) Atomics.wait(words, LOCK, 1);
      try {
        return work();
      } finally {
        Atomics.store(words, LOCK, 0);
        Atomics.notify(words, LOCK);
      }
    },
    // Takes the lock for good: the process is about to end.
    lockForGood() {
      while (Atomics.compareExchange(words, LOCK, 0, 1) !== 0) Atomics.wait(words, LOCK, 1);
    },
    arm(path) {
      if (path.length > name.length) throw Object.assign(new Error('ENAMETOOLONG'), { code: 'ENAMETOOLONG' });
      name.set(path);
      Atomics.store(words, LENGTH, path.length);
    },
    disarm() {
      Atomics.store(words, LENGTH, 0);
    },
    armed() {
      const length = Atomics.load(words, LENGTH);
      return length > 0 ? Buffer.from(name.subarray(0, length)) : null;
    },
  };
}

// Creates the new file as mkstemp does: a name no file has, readable and
// writable by its owner alone until its permissions are set; the guard
// knows its name from the moment it is made.
function createTemporary(path, guard) {
  const { O_RDWR, O_CREAT, O_EXCL } = fs.constants;
  for (let attempt = 0; ; ++attempt) {
    const temporary = temporaryPathFor(path);
    try {
      return guard.locked(() => {
        guard.arm(temporary);
        try {
          return { temporary, fd: fs.openSync(temporary, O_RDWR | O_CREAT | O_EXCL, 0o600) };
        } catch (error) {
          guard.disarm();
          throw error;
        }
      });
    } catch (error) {
      if (error.code !== 'EEXIST' || attempt >= 100) throw error;
    }
  }
}

// Removes the new file, if any, and forgets its name.
function removeArmed(guard, temporary) {
  guard.locked(() => {
    removeQuietly(temporary);
    guard.disarm();
  });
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

// Makes the rename itself last through a power cut. The document is already
// in place by then, so a folder that cannot be synced is no failure.
function syncFolder(path) {
  const { O_RDONLY, O_DIRECTORY } = fs.constants;
  let fd;
  try {
    const folder = folderOf(path);
    fd = fs.openSync(folder.length > 0 ? folder : '.', O_RDONLY | O_DIRECTORY);
    fs.fsyncSync(fd);
  } catch {
    // the document is saved all the same
  } finally {
    if (fd !== undefined) closeQuietly(fd);
  }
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

// For the whole run, on the main thread: each ending signal removes the
// save's new file, if any, and ends the process as it would without node,
// so that SIGUSR1 never opens node's debugger on a local port.
export function endOnSignals(guard) {
  for (const signal of ENDING_SIGNALS) {
    process.on(signal, () => {
      guard.lockForGood();
      const armed = guard.armed();
      if (armed !== null) removeQuietly(armed);
      endBy(signal);
    });
  }
}

// The save of one document, begun: the new file is open, readable and
// writable by its owner alone; the front end then gives it its owner and
// permissions. The document's path is bytes.
export function beginSave(path, guard) {
  return { path, guard, ...createTemporary(path, guard) };
}

// Writes all of bytes to the save's new file.
export function writeToSave(save, bytes) {
  for (let done = 0; done < bytes.length;) {
    done += fs.writeSync(save.fd, bytes, done, bytes.length - done);
  }
}

// Puts the new file in the document's place. On failure no new file is
// left behind, whatever was at the path is untouched, and the error is
// thrown.
export function finishSave(save) {
  let open = true;
  try {
    fs.fsyncSync(save.fd);
    open = false;
    fs.closeSync(save.fd);
    save.guard.locked(() => {
      fs.renameSync(save.temporary, save.path);
      save.guard.disarm();
    });
  } catch (error) {
    if (open) closeQuietly(save.fd);
    removeArmed(save.guard, save.temporary);
    throw error;
  }
  syncFolder(save.path);
}

// Gives up a save: the new file goes, the document stays as it was.
export function abandonSave(save) {
  closeQuietly(save.fd);
  removeArmed(save.guard, save.temporary);
}
