// kelvogen for the browser and for bundlers: the converter built as
// WebAssembly, fetched by init() from beside this file unless told where,
// so that a bundler can take the .wasm as an asset. No top-level await, so
// that every bundler's targets and an IIFE build can take it.
import { makeCalls, makeConverter } from './converter.js';
import createKelvogen from './kelvogen_wasm.mjs';

let converter = null;
let starting = null;

async function compile(wasm) {
  if (wasm instanceof WebAssembly.Module) return wasm;
  if (wasm instanceof ArrayBuffer || ArrayBuffer.isView(wasm)) {
    return WebAssembly.compile(wasm);
  }
  const response = await fetch(wasm);
  if (!response.ok) {
    throw new Error(`kelvogen: cannot load ${response.url}: HTTP ${response.status}`);
  }
  const bytes = await response.arrayBuffer();
  // A server that does not have the file often answers with a page
  // instead, as Vite's dev server does for the .wasm once it has moved the
  // package into its cache of pre-bundled modules.
  if (!isWebAssembly(bytes)) {
    const type = response.headers.get('content-type') || 'another file';
    throw new Error(`kelvogen: cannot load ${response.url}: the server sent ${type}, `
      + 'not the WebAssembly module; hand init() the URL of kelvogen_wasm.wasm, '
      + "or keep a dev server from pre-bundling kelvogen (Vite: optimizeDeps: { exclude: ['kelvogen'] })");
  }
  return WebAssembly.compile(bytes);
}

// Whether bytes begin as every WebAssembly module does: "\0asm".
function isWebAssembly(bytes) {
  const start = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
  return start.length === 4 && start[0] === 0 && start[1] === 0x61 && start[2] === 0x73
    && start[3] === 0x6d;
}

/**
 * Makes the converter ready; the other calls throw until the promise it
 * returns resolves. wasm is where kelvogen_wasm.wasm lies (a URL or a
 * string), its bytes, or its compiled module; by default the file beside
 * this one. Later calls return the same promise; after a failure the next
 * call tries again.
 */
export function init(wasm = new URL('./kelvogen_wasm.wasm', import.meta.url)) {
  if (starting === null) {
    starting = compile(wasm).then((compiled) => {
      converter = makeConverter(createKelvogen, compiled);
    }, (error) => {
      starting = null;
      throw error;
    });
  }
  return starting;
}

export const { convert, convertText, outputPath } = makeCalls(() => {
  if (converter === null) {
    throw new Error('kelvogen: the converter is not ready: await init() first');
  }
  return converter;
});
