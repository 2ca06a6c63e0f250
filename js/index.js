// kelvogen for node as an ES module: the converter built as WebAssembly,
// called through its C interface, ready once the import is done.
import { webcrypto } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { makeCalls, makeConverter } from './converter.js';
import createKelvogen from './kelvogen_wasm.mjs';

const compiled = await WebAssembly.compile(
  readFileSync(new URL('./kelvogen_wasm.wasm', import.meta.url)));
const converter = makeConverter(createKelvogen, compiled,
  globalThis.crypto ?? webcrypto);

export const { convert, convertText, outputPath } = makeCalls(() => converter);

/** Resolves at once: in node the converter is ready when imported. */
export function init() {
  return Promise.resolve();
}
