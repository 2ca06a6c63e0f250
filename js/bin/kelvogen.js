#!/usr/bin/env node
// The kelvogen program on node: the same naming, messages (and dialogs on a
// desktop), exit statuses and all-or-nothing save, with the converter built
// as WebAssembly.
import fs from 'node:fs';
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
  const target = outputPath(stylesheetPath);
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
