// The kelvogen program on node: the same naming, messages (and dialogs on a
// desktop), exit statuses and all-or-nothing save, with the converter built
// as WebAssembly.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { convert, outputPath } from '../index.js';
import {
  NOT_ENOUGH_MEMORY, THE_STYLESHEET_ITSELF, keepDialogsAway, printInformation, reasonOf, showMessage, showOutcomes,
  terminal,
} from './messages.js';
import { missingWordsNote, readRunRequest } from './request.js';
import { endOnSignals, replaceWholeFile } from './save.js';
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

// Where a file is, whatever name or link leads to it, or null when there
// is none.
function identityOf(path) {
  try {
    const info = fs.statSync(path, { bigint: true });
    return `${info.dev}:${info.ino}`;
  } catch {
    return null;
  }
}

// The outcome of converting the stylesheet at stylesheetPath into target,
// as the message that tells it: read it, convert it, save the document.
// saved maps each document this run saved to the stylesheet it came from;
// such a document is not saved again. note, when not empty, follows the
// reason of an "Open" warning.
async function outcomeOf(stylesheetPath, target, saved = new Map(), note = '') {
  const saveWarning = (reason) => ({ caption: 'Save',
    text: `An error occurred while trying to save file ${target}`, warning: true, reason });
  const first = saved.size > 0 ? saved.get(identityOf(target)) : undefined;
  if (first !== undefined) return saveWarning(`already saved from ${first}`);
  let stylesheet;
  try {
    stylesheet = readStylesheet(stylesheetPath);
  } catch (error) {
    const reason = [reasonOf(error), note].filter((part) => part !== '').join('; ');
    return { caption: 'Open', text: `An error occurred while trying to open file ${stylesheetPath}`,
      warning: true, reason };
  }
  // Saving would replace the stylesheet by its own document.
  const itself = identityOf(target);
  if (itself !== null && itself === identityOf(stylesheetPath)) {
    return saveWarning(THE_STYLESHEET_ITSELF);
  }
  let document;
  try {
    document = convert(stylesheet);
  } catch (error) {
    return saveWarning(reasonOf(error));
  }
  try {
    await replaceWholeFile(target, [document], stylesheetPath);
  } catch (error) {
    return saveWarning(reasonOf(error));
  }
  const identity = identityOf(target);
  if (identity !== null) saved.set(identity, stylesheetPath);
  return { caption: 'kelvogen', text: `Saved to "${target}"`, warning: false, reason: '' };
}

// The documents' names for stylesheets, or null where the converter finds
// no room and the command has run again without node's reserve, leaving
// its status in rerun.status.
function targetsOf(stylesheets, rerun) {
  try {
    return stylesheets.map((stylesheet) => outputPath(stylesheet));
  } catch (error) {
    if (!(error instanceof RangeError) || !canRunWithoutGuard()) throw error;
    rerun.status = runWithoutGuard();
    return null;
  }
}

// One run of one stylesheet, or of an option such as --help.
async function runOne(lines, request) {
  const { argumentText, optionsEnded } = request;
  if (argumentText === '') return NO_ARGUMENT;
  if (!optionsEnded && (argumentText === '--help' || argumentText === '-h')) {
    printInformation(lines, usage);
    return SAVED;
  }
  if (!optionsEnded && argumentText === '--version') {
    const manifest = new URL('../package.json', import.meta.url);
    printInformation(lines, `kelvogen ${JSON.parse(fs.readFileSync(manifest)).version}`);
    return SAVED;
  }
  const rerun = {};
  const targets = targetsOf([argumentText], rerun);
  if (!targets) return rerun.status;
  const outcome = await outcomeOf(argumentText, targets[0], new Map(),
    missingWordsNote(request.missingWords));
  showMessage(lines, outcome.caption, outcome.text, outcome);
  return outcome.warning ? FAILED : SAVED;
}

// Several stylesheets, as a file manager passes them: each is converted,
// going on past failures, and all outcomes are shown together, so that a
// desktop shows one dialog rather than one a file.
async function runSeveral(lines, stylesheets) {
  const rerun = {};
  const targets = targetsOf(stylesheets, rerun);
  if (!targets) return rerun.status;
  const outcomes = [];
  const saved = new Map();
  for (const [at, stylesheet] of stylesheets.entries()) {
    outcomes.push(await outcomeOf(stylesheet, targets[at], saved));
  }
  showOutcomes(lines, outcomes);
  return outcomes.some((outcome) => outcome.warning) ? FAILED : SAVED;
}

// One run: the stylesheet, or each of several, converted into a document
// beside it.
async function main(lines, words) {
  const request = readRunRequest(words);
  if (request.noDialog) keepDialogsAway();
  return request.stylesheets.length > 0
    ? runSeveral(lines, request.stylesheets)
    : runOne(lines, request);
}

endOnSignals();
const lines = terminal();
let status = FAILED;
try {
  status = await main(lines, process.argv.slice(2));
} catch (error) {
  // Only where no step has a warning of its own, such as a huge argument.
  if (!(error instanceof RangeError)) throw error;
  showMessage(lines, 'kelvogen', NOT_ENOUGH_MEMORY, { warning: true });
}
// A confirmation or help text that never reached its reader is a failure,
// though the document stays saved.
process.exitCode = lines.outputLost ? FAILED : status;
