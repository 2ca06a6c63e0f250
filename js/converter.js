// The package's calls on the WebAssembly converter, the same for node and
// the browser; each entry compiles the module its own way and hands it here.
import { callWithBytes } from './call_with_bytes.js';

// Returns the converter of call_with_bytes.js for the compiled module and
// emscripten's loader createKelvogen. The converter's random device reads
// randomSource (node 18's modules have no global crypto, but node's own
// module has the same interface).
export function makeConverter(createKelvogen, compiled,
  randomSource = globalThis.crypto) {
  // The instance is made synchronously from the compiled module, so that a
  // fresh one can replace an instance whose memory ran out. Null when there
  // is no room for its memory, as under a limit on the address space: the
  // next call tries again.
  function instantiate() {
    let made = null;
    const instance = {
      randomSource,
      // What the runtime would print about an abort becomes the thrown error.
      print() {},
      printErr() {},
      onAbort(reason) {
        instance.abortReason = reason;
      },
      // The module is handed over, never looked for beside the script, which
      // a bundle may not even have a URL for.
      locateFile(file) { return file; },
      instantiateWasm(imports, receive) {
        made = new WebAssembly.Instance(compiled, imports);
        receive(made, compiled);
        return made.exports;
      },
    };
    createKelvogen(instance);
    return made ? instance : null;
  }
  return {
    instance: instantiate(),
    instantiate,
    tooLarge(what) {
      return new RangeError(`kelvogen: ${what} does not fit in memory`);
    },
    failed(status) {
      return new Error(`kelvogen: failed with code ${status}`);
    },
    stopped(error) {
      return new Error(`kelvogen: the converter stopped: ${error.message}`);
    },
  };
}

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

// Returns the package's functions on the converter that current() returns
// (or throws for, when it is not ready).
export function makeCalls(current) {
  /**
   * Returns the kelvo document for the bytes of a stylesheet: exactly the
   * bytes the kelvogen program saves, the final line break included. Bytes
   * that are not strict UTF-8 are read as Windows-1252.
   */
  function convert(bytes) {
    return callWithBytes(current(), '_kelvogen_convert', checkBytes(bytes, 'the stylesheet'),
      'the document');
  }

  /** Returns the document for a stylesheet's text, as text. */
  function convertText(text) {
    if (typeof text !== 'string') {
      throw new TypeError('kelvogen: the stylesheet must be a string');
    }
    // Encoded and decoded in the module's memory, without a copy of the
    // stylesheet's bytes or the document's.
    return callWithBytes(current(), '_kelvogen_convert', text,
      'the document', (view) => new TextDecoder().decode(view));
  }

  /**
   * Returns the path the kelvogen program saves the document for the
   * stylesheet at inputPath to: the folder part as given, the file name
   * lower-cased with each ".css" in any case made ".xml", or with ".xml"
   * added when it has none.
   */
  function outputPath(inputPath) {
    if (typeof inputPath !== 'string') {
      throw new TypeError('kelvogen: the path must be a string');
    }
    return callWithBytes(current(), '_kelvogen_output_path', inputPath, 'the path',
      (view) => new TextDecoder().decode(view));
  }

  return { convert, convertText, outputPath };
}
