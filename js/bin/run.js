// The node command's worker thread: runs the program's main, from the
// command's WebAssembly module, on the words it is handed, and posts its
// exit status, or { noRoom } where the module's memory found no room.
import { webcrypto } from 'node:crypto';
import fs from 'node:fs';
import { parentPort, workerData } from 'node:worker_threads';
import createCommand from './kelvogen_command.mjs';
import { makeAdapter } from './platform.js';
import { guardOver } from './save.js';

// The module's instance with the adapter in it, or null where its memory
// found no room, as under a limit on the address space.
function instantiate(compiled, guard) {
  let failure = null;
  const command = {
    node: makeAdapter(guard),
    // node 18's modules have no global crypto; the random device reads it.
    randomSource: globalThis.crypto ?? webcrypto,
    print() {},
    printErr() {},
    instantiateWasm(imports, receive) {
      try {
        const made = new WebAssembly.Instance(compiled, imports);
        receive(made, compiled);
        return made.exports;
      } catch (error) {
        failure = error;
        throw error;
      }
    },
  };
  createCommand(command);
  if (failure instanceof RangeError) return null;
  if (failure !== null) throw failure;
  return command;
}

// Runs the program's main on the words of the command line, as C strings
// in the module's memory, and returns its exit status.
function runMain(command, words) {
  const strings = [Buffer.from('kelvogen\0'), ...words.map((word) => Buffer.from(`${word}\0`))];
  const argv = command._malloc(4 * (strings.length + 1));
  const pointers = strings.map((bytes) => {
    const at = command._malloc(bytes.length);
    if (at === 0 || argv === 0) throw new RangeError('kelvogen: the arguments do not fit');
    command.HEAPU8.set(bytes, at);
    return at;
  });
  new Uint32Array(command.HEAPU8.buffer, argv, strings.length + 1).set([...pointers, 0]);
  return command._main(strings.length, argv);
}

const compiled = new WebAssembly.Module(
  fs.readFileSync(new URL('./kelvogen_command.wasm', import.meta.url)));
const command = instantiate(compiled, guardOver(workerData.guard));
parentPort.postMessage(command === null ? { noRoom: true }
  : { status: runMain(command, workerData.words) });
