// Which stylesheets one run converts, read from the command line as the
// program reads it: a leading "--no-dialog", a first "--", and several
// stylesheets where a file manager passes several files.
import fs from 'node:fs';

const NO_DIALOG_SWITCH = '--no-dialog';
const END_OF_OPTIONS = '--';
const EACH_SWITCH = '--each';

const isBlank = (c) => c === ' ' || c === '\t';

// Whether text starts with the switch name as a word of its own.
const ledBy = (text, name) =>
  text.startsWith(name) && (text.length === name.length || isBlank(text[name.length]));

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
// one names an existing file, each is a stylesheet. After "--each" each word
// is one stylesheet, found or not. missingWords holds the words that name no
// file when several are taken as the one path for that reason.
export function readRunRequest(words, isFile = isExistingFile) {
  let text = words.join(' ');
  let rest = [...words];
  let noDialog = false;
  if (ledBy(text, NO_DIALOG_SWITCH)) {
    noDialog = true;
    let at = NO_DIALOG_SWITCH.length;
    while (at < text.length && isBlank(text[at])) at += 1;
    text = text.slice(at);
    if (rest[0] === NO_DIALOG_SWITCH) rest = rest.slice(1);
  }
  if (ledBy(text, EACH_SWITCH)) {
    if (rest[0] === EACH_SWITCH) rest = rest.slice(1);
    if (rest[0] === END_OF_OPTIONS) rest = rest.slice(1);
    const one = rest.length === 1;
    return { argumentText: one ? rest[0] : '', stylesheets: one ? [] : rest, noDialog,
      optionsEnded: true, missingWords: [] };
  }
  let optionsEnded = false;
  if (text === END_OF_OPTIONS || text.startsWith(`${END_OF_OPTIONS} `)) {
    optionsEnded = true;
    text = text.slice(END_OF_OPTIONS.length + 1);
    if (rest[0] === END_OF_OPTIONS) rest = rest.slice(1);
  }
  // After the switch, one word is the path as it was given, blanks and all.
  const argumentText = (noDialog || optionsEnded) && rest.length === 1 ? rest[0] : text;
  const request = { argumentText, stylesheets: [], noDialog, optionsEnded, missingWords: [] };
  // The one-path rule comes first, so that "my file.css" never converts
  // some other "file.css" that happens to be there.
  if (rest.length < 2 || isFile(argumentText)) return request;
  if (rest.every((word) => isFile(word))) {
    request.stylesheets = rest;
  } else {
    request.missingWords = rest.filter((word) => !isFile(word));
  }
  return request;
}

// The words for a reason that name the missing words, or '' for none.
export function missingWordsNote(missingWords) {
  if (missingWords.length === 0) return '';
  return `these words name no file:${missingWords.map((word) => ` "${word}"`).join('')}`;
}
