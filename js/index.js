// kelvogen for node and the browser: the converter built as WebAssembly,
// called through its C interface.
import { callWithBytes } from './call_with_bytes.js';
import createKelvogen from './kelvogen_wasm.mjs';

const wasmUrl = new URL('./kelvogen_wasm.wasm', import.meta.url);
const wasmBytes =
  typeof process === 'object' && process.versions && process.versions.node
    ? (await import('node:fs')).readFileSync(wasmUrl)
    : new Uint8Array(await (await fetch(wasmUrl)).arrayBuffer());
const compiled = await WebAssembly.compile(wasmBytes);

// The instance is made synchronously from the compiled module, so that a
// fresh one can replace an instance whose memory ran out. Null when there is
// no room for its memory, as under a limit on the address space: the next
// call tries again.
function instantiate() {
  let made = null;
  const instance = {
    // What the runtime would print about an abort becomes the thrown error.
    print() {},
    printErr() {},
    instantiateWasm(imports, receive) {
      made = new WebAssembly.Instance(compiled, imports);
      receive(made, compiled);
      return made.exports;
    },
  };
  createKelvogen(instance);
  return made ? instance : null;
}

const converter = {
  instance: instantiate(),
  instantiate,
  tooLarge(what) {
    return new RangeError(`kelvogen: ${what} does not fit in memory`);
  },
  failed(status) {
    return new Error(`kelvogen: failed with code ${status}`);
  },
};

// The typed arrays' own accessors: they tell a real Uint8Array's kind,
// buffer and size whatever the object claims, a shadowed "length" or a
// forged prototype included, and fail on a Proxy.
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const own = (name) => Object.getOwnPropertyDescriptor(typedArray, name).get;
const [kindOf, bufferOf, offsetOf, lengthOf] =
  [Symbol.toStringTag, 'buffer', 'byteOffset', 'length'].map(own);

// Returns a plain view of the bytes of a real Uint8Array, or throws a
// TypeError.
function checkBytes(bytes, name) {
  if (kindOf.call(bytes) !== 'Uint8Array') {
    throw new TypeError(`kelvogen: ${name} must be a Uint8Array`);
  }
  return new Uint8Array(bufferOf.call(bytes), offsetOf.call(bytes), lengthOf.call(bytes));
}

/**
 * Returns the kelvo document for the bytes of a stylesheet: exactly the
 * bytes the kelvogen program saves, the final line break included. Bytes
 * that are not strict UTF-8 are read as Windows-1252.
 */
export function convert(bytes) {
  return callWithBytes(converter, '_kelvogen_convert', checkBytes(bytes, 'the stylesheet'),
    'the document');
}

/** Returns the document for a stylesheet's text, as text. */
export function convertText(text) {
  if (typeof text !== 'string') {
    throw new TypeError('kelvogen: the stylesheet must be a string');
  }
  return new TextDecoder().decode(convert(new TextEncoder().encode(text)));
}

/**
 * Returns the path the kelvogen program saves the document for the
 * stylesheet at inputPath to: the folder part as given, the file name
 * lower-cased with each ".css" in any case made ".xml", or with ".xml"
 * added when it has none.
 */
export function outputPath(inputPath) {
  if (typeof inputPath !== 'string') {
    throw new TypeError('kelvogen: the path must be a string');
  }
  const bytes = new TextEncoder().encode(inputPath);
  return new TextDecoder().decode(
    callWithBytes(converter, '_kelvogen_output_path', bytes, 'the path'));
}
