// The node command's adapter: the system calls that the program's own
// front end, built into the command's WebAssembly module, makes through
// platform/NodePlatform.cpp. Paths and texts come and go as bytes. A call
// that fails returns -1 and leaves node's error code pending, for the
// front end to tell in the program's words; what the user reads is never
// worded here.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import tty from 'node:tty';
import { parentPort } from 'node:worker_threads';
import { readStylesheet } from './stylesheet.js';
import { abandonSave, beginSave, finishSave, writeToSave } from './save.js';

const FAILED = -1;
const NOT_STARTED = -1;
const ENDED_BY_SIGNAL = -2;
const STILL_RUNNING = -3;

// The code of error, as NodePlatform.cpp names it: node's code, or one of
// kelvogen's own reasons.
function codeOf(error) {
  if (error instanceof RangeError) return 'NOT_ENOUGH_MEMORY';
  return error.code ?? String(error.message);
}

// On the main thread, starts the program a worker's startProgram asks for
// and tells the worker its exit status when it ends. The program does not
// keep node running once the worker is done.
export function startForWorker({ path, words, ended }) {
  let told = false;
  const tell = (status) => {
    if (told) return;
    told = true;
    Atomics.store(ended, 1, status);
    Atomics.store(ended, 0, 1);
    Atomics.notify(ended, 0);
  };
  const child = spawn(path, words.slice(1), { argv0: words[0], stdio: 'ignore' });
  child.unref();
  child.on('error', () => tell(NOT_STARTED));
  child.on('exit', (code) => tell(code ?? ENDED_BY_SIGNAL));
}

// Makes the adapter that the module calls as Module.node; guard is the
// save's (save.js).
export function makeAdapter(guard) {
  let pending = Buffer.alloc(0);
  let outputLost = false;
  const saves = new Map();
  let nextSave = 0;
  const copy = (view) => Buffer.from(view);
  const give = (bytes) => {
    pending = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes);
    return 0;
  };
  const fail = (error) => {
    give(codeOf(error));
    return FAILED;
  };
  const statOrNull = (path) => {
    try {
      return fs.statSync(path, { bigint: true });
    } catch {
      return null;
    }
  };
  return {
    pendingSize: () => pending.length,
    take(heap, into) {
      if (into !== 0) heap.set(pending, into);
      pending = Buffer.alloc(0);
    },
    write(fd, view) {
      try {
        for (let done = 0; done < view.length;) {
          done += fs.writeSync(fd, view, done, view.length - done);
        }
        return 0;
      } catch (error) {
        if (fd === 1) outputLost = true;
        return fail(error);
      }
    },
    outputLost: () => outputLost,
    readFile(path) {
      try {
        return give(readStylesheet(copy(path)));
      } catch (error) {
        return fail(error);
      }
    },
    // 0 for no file, 1 for a folder, 2 for any other file, whose device
    // and number go to words[at..at+3] as low and high halves.
    fileKind(path, words, at) {
      const info = statOrNull(copy(path));
      if (info === null) return 0;
      const halves = [info.dev & 0xffffffffn, info.dev >> 32n, info.ino & 0xffffffffn, info.ino >> 32n];
      halves.forEach((half, i) => { words[at + i] = Number(half & 0xffffffffn); });
      return info.isDirectory() ? 1 : 2;
    },
    // 0 for no file; else 1, and whether it is a regular file, its owner,
    // group and mode go to words[at+1..at+4].
    fileFacts(path, follow, words, at) {
      let info;
      try {
        info = follow ? fs.statSync(copy(path)) : fs.lstatSync(copy(path));
      } catch {
        return 0;
      }
      [info.isFile() ? 1 : 0, info.uid, info.gid, info.mode & 0o7777]
        .forEach((value, i) => { words[at + 1 + i] = value; });
      return 1;
    },
    umask: () => guard.umask,
    saveBegin(path) {
      try {
        const handle = nextSave++;
        saves.set(handle, beginSave(copy(path), guard));
        return handle;
      } catch (error) {
        return fail(error);
      }
    },
    saveChown(handle, owner, group) {
      try {
        fs.fchownSync(saves.get(handle).fd, owner, group);
        return 0;
      } catch (error) {
        return fail(error);
      }
    },
    // The group the new file has, or -1.
    saveGroup(handle) {
      try {
        return fs.fstatSync(saves.get(handle).fd).gid;
      } catch {
        return -1;
      }
    },
    saveChmod(handle, mode) {
      try {
        fs.fchmodSync(saves.get(handle).fd, mode);
        return 0;
      } catch (error) {
        return fail(error);
      }
    },
    saveWrite(handle, view) {
      try {
        writeToSave(saves.get(handle), view);
        return 0;
      } catch (error) {
        return fail(error);
      }
    },
    saveFinish(handle) {
      const save = saves.get(handle);
      saves.delete(handle);
      try {
        finishSave(save);
        return 0;
      } catch (error) {
        return fail(error);
      }
    },
    saveAbandon(handle) {
      abandonSave(saves.get(handle));
      saves.delete(handle);
    },
    environment(name) {
      const value = process.env[name];
      if (value === undefined) return 0;
      give(value);
      return 1;
    },
    setEnvironment(name) {
      process.env[name] = '1';
    },
    anyTerminal: () => tty.isatty(0) || tty.isatty(1) || tty.isatty(2),
    isExecutable(view) {
      const path = copy(view);
      try {
        if (!fs.statSync(path).isFile()) return false;
        fs.accessSync(path, fs.constants.X_OK);
        return true;
      } catch {
        return false;
      }
    },
    // Runs the program at path with its NUL-ended arguments, the first its
    // name, and input on its standard input when there is any; its output
    // goes nowhere.
    runProgram(path, argumentBytes, input) {
      const words = copy(argumentBytes).toString('utf8').split('\0').slice(0, -1);
      const run = spawnSync(copy(path).toString('utf8'), words.slice(1), {
        argv0: words[0],
        stdio: [input.length > 0 ? 'pipe' : 'inherit', 'ignore', 'ignore'],
        input: input.length > 0 ? copy(input) : undefined,
      });
      if (run.error) return NOT_STARTED;
      return run.status === null ? ENDED_BY_SIGNAL : run.status;
    },
    // Starts the program at path as runProgram does, its standard input
    // too from nowhere, and returns its exit status if it ends within
    // waitMilliseconds, or STILL_RUNNING, leaving it running. The main
    // thread starts it: this thread is busy in the module and would not see
    // it end.
    startProgram(path, argumentBytes, waitMilliseconds) {
      const words = copy(argumentBytes).toString('utf8').split('\0').slice(0, -1);
      const ended = new Int32Array(new SharedArrayBuffer(8));
      parentPort.postMessage({ start: { path: copy(path).toString('utf8'), words, ended } });
      if (Atomics.wait(ended, 0, 0, waitMilliseconds) === 'timed-out') return STILL_RUNNING;
      return ended[1];
    },
    makeFolder(path) {
      try {
        fs.mkdirSync(copy(path), 0o700);
        return 0;
      } catch (error) {
        return error.code === 'EEXIST' ? 0 : fail(error);
      }
    },
  };
}
