// The kelvogen program on node: the program's own front end and converter,
// built as one WebAssembly module (src/Main.cpp on platform/NodePlatform.cpp),
// run on a worker thread (run.js) on the system calls of platform.js, while
// this thread takes the signals. The naming, the messages, the dialogs, the
// exit statuses and the save are the program's.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { startForWorker } from './platform.js';
import { endOnSignals, guardOver, makeGuardMemory } from './save.js';

const FAILED = 1;

// Node guards a WebAssembly memory with many gigabytes of reserved address
// space, more than a limit such as `ulimit -v` may leave; without that
// guard the module needs only the memory it uses.
const WITHOUT_GUARD = '--disable-wasm-trap-handler';

function canRunWithoutGuard() {
  return !process.execArgv.includes(WITHOUT_GUARD) &&
    process.allowedNodeEnvironmentFlags.has(WITHOUT_GUARD);
}

// Runs this command again in a node without the guard, and ends as it
// ended. A signal from the terminal reaches both processes.
function runWithoutGuard() {
  const script = fileURLToPath(new URL('./kelvogen.js', import.meta.url));
  const run = spawnSync(process.execPath,
    [...process.execArgv, WITHOUT_GUARD, script, ...process.argv.slice(2)], { stdio: 'inherit' });
  if (run.error) throw new RangeError(`kelvogen: ${run.error.message}`);
  if (run.signal) {
    process.kill(process.pid, run.signal);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 5000);
  }
  return run.status ?? FAILED;
}

// The worker's outcome: { status }, { noRoom }, or its failure thrown.
function runOnWorker(guard, words) {
  return new Promise((resolve, reject) => {
    let outcome = null;
    // Node's default code range for a thread is more address space than a
    // limit such as `ulimit -v 1572864` leaves beside the module's memory.
    const worker = new Worker(new URL('./run.js', import.meta.url),
      { workerData: { guard, words }, resourceLimits: { codeRangeSizeMb: 32 } });
    worker.on('message', (message) => {
      if (message.start) startForWorker(message.start);
      else outcome = message;
    });
    worker.on('error', (error) => {
      // A thread that could not start, as when few file descriptors are
      // left, says why only in its message.
      const code = error.code === 'ERR_WORKER_INIT_FAILED' && /: (E[A-Z]+)$/.exec(error.message);
      reject(code ? Object.assign(error, { code: code[1] }) : error);
    });
    worker.on('exit', () => {
      if (outcome !== null) resolve(outcome);
      else reject(new Error('kelvogen: the worker ended without an exit status'));
    });
  });
}

const memory = makeGuardMemory();
endOnSignals(guardOver(memory));
const outcome = await runOnWorker(memory, process.argv.slice(2));
if (outcome.noRoom && !canRunWithoutGuard()) {
  throw new RangeError('kelvogen: the program does not fit in memory');
}
process.exitCode = outcome.noRoom ? runWithoutGuard() : outcome.status;
