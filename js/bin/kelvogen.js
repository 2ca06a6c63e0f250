#!/usr/bin/env node
// The kelvogen program on node: the same naming, messages (and dialogs on a
// desktop), exit statuses and all-or-nothing save, with the converter built
// as WebAssembly.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { convert, outputPath } from '../index.js';
import {
  NOT_ENOUGH_MEMORY, printInformation, reasonOf, showMessage, terminal,
} from './messages.js';
import { replaceWholeFile } from './save.js';
import { readStylesheet } from './stylesheet.js';
import { usage } from './usage.js';

const SAVED = 0;
const FAILED = 1;
const NO_ARGUMENT = 2;

// Node guards a WebAssembly memory with many gigabytes of reserved address
// space, more than a limit such as `ulimit -v` may leave; without that
// guard the converter needs only the memory it uses.
const WITHOUT_GUARD = '--disable-wasm-trap-handler';

function canRunWithoutGuard() {
  return !process.execArgv.includes(WITHOUT_GUARD) &&
    process.allowedNodeEnvironmentFlags.has(WITHOUT_GUARD);
}

// Runs this command again in a node without the guard, and ends as it
// ended. A signal from the terminal reaches both processes.
function runWithoutGuard() {
  const script = fileURLToPath(import.meta.url);
  const run = spawnSync(process.execPath,
    [...process.execArgv, WITHOUT_GUARD, script, ...process.argv.slice(2)], { stdio: 'inherit' });
  if (run.error) throw new RangeError(`kelvogen: ${run.error.message}`);
  if (run.signal) {
    process.kill(process.pid, run.signal);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 5000);
  }
  return run.status ?? FAILED;
}

function showSaveWarning(lines, target, error) {
  showMessage(lines, 'Save', `An error occurred while trying to save file ${target}`,
    { warning: true, reason: reasonOf(error) });
}

// One run: read the stylesheet, convert it, save the document beside it.
async function main(lines, argumentText) {
  if (argumentText === '') return NO_ARGUMENT;
  if (argumentText === '--help' || argumentText === '-h') {
    printInformation(lines, usage);
    return SAVED;
  }
  if (argumentText === '--version') {
    const manifest = new URL('../package.json', import.meta.url);
    printInformation(lines, `kelvogen ${JSON.parse(fs.readFileSync(manifest)).version}`);
    return SAVED;
  }
  // After a first "--" the rest is the path, even one that looks like an
  // option.
  let stylesheetPath = argumentText;
  if (stylesheetPath === '--' || stylesheetPath.startsWith('-- ')) {
    stylesheetPath = stylesheetPath.slice(3);
    if (stylesheetPath === '') return NO_ARGUMENT;
  }
  let target;
  try {
    target = outputPath(stylesheetPath);
  } catch (error) {
    if (error instanceof RangeError && canRunWithoutGuard()) return runWithoutGuard();
    throw error;
  }
  let stylesheet;
  try {
    stylesheet = readStylesheet(stylesheetPath);
  } catch (error) {
    showMessage(lines, 'Open', `An error occurred while trying to open file ${stylesheetPath}`,
      { warning: true, reason: reasonOf(error) });
    return FAILED;
  }
  let document;
  try {
    document = convert(stylesheet);
  } catch (error) {
    showSaveWarning(lines, target, error);
    return FAILED;
  }
  try {
    await replaceWholeFile(target, [document], stylesheetPath);
  } catch (error) {
    showSaveWarning(lines, target, error);
    return FAILED;
  }
  showMessage(lines, 'kelvogen', `Saved to "${target}"`);
  return SAVED;
}

const lines = terminal();
let status = FAILED;
try {
  // Joined by single spaces, as the program joins its arguments.
  status = await main(lines, process.argv.slice(2).join(' '));
} catch (error) {
  // Only where no step has a warning of its own, such as a huge argument.
  if (!(error instanceof RangeError)) throw error;
  showMessage(lines, 'kelvogen', NOT_ENOUGH_MEMORY, { warning: true });
}
// A confirmation or help text that never reached its reader is a failure,
// though the document stays saved.
process.exitCode = lines.outputLost ? FAILED : status;
