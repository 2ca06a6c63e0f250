// Which stylesheets one run converts, read from the command line as the
// program reads it: a leading "--no-dialog", a first "--", and several
// stylesheets where a file manager passes several files.
import fs from 'node:fs';

const NO_DIALOG_SWITCH = '--no-dialog';
const END_OF_OPTIONS = '--';

const isBlank = (c) => c === ' ' || c === '\t';

// Whether path names an existing file other than a folder.
export function isExistingFile(path) {
  try {
    return !fs.statSync(path).isDirectory();
  } catch {
    return false;
  }
}

// The request for words, the command line's arguments. When their joined
// text names an existing file, or any word does not, the joined text is the
// one path, as for one stylesheet; when there are several words and every
// one names an existing file, each is a stylesheet.
export function readRunRequest(words, isFile = isExistingFile) {
  let text = words.join(' ');
  let rest = [...words];
  let noDialog = false;
  if (text.startsWith(NO_DIALOG_SWITCH) &&
      (text.length === NO_DIALOG_SWITCH.length || isBlank(text[NO_DIALOG_SWITCH.length]))) {
    noDialog = true;
    let at = NO_DIALOG_SWITCH.length;
    while (at < text.length && isBlank(text[at])) at += 1;
    text = text.slice(at);
    if (rest[0] === NO_DIALOG_SWITCH) rest = rest.slice(1);
  }
  let optionsEnded = false;
  if (text === END_OF_OPTIONS || text.startsWith(`${END_OF_OPTIONS} `)) {
    optionsEnded = true;
    text = text.slice(END_OF_OPTIONS.length + 1);
    if (rest[0] === END_OF_OPTIONS) rest = rest.slice(1);
  }
  // After the switch, one word is the path as it was given, blanks and all.
  const argumentText = (noDialog || optionsEnded) && rest.length === 1 ? rest[0] : text;
  const request = { argumentText, stylesheets: [], noDialog, optionsEnded };
  // The one-path rule comes first, so that "my file.css" never converts
  // some other "file.css" that happens to be there.
  if (rest.length < 2 || isFile(argumentText)) return request;
  if (rest.every((word) => isFile(word))) request.stylesheets = rest;
  return request;
}
