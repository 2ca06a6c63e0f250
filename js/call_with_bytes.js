// The one call into the WebAssembly converter, shared by the npm package,
// which imports it, and the viewer page's script, which the build makes
// with this file inside it (browser/make_script.mjs drops the "export").
// converter holds the instance, makes a fresh one and words the errors:
//   { instance, instantiate(), tooLarge(what), failed(status),
//     stopped(error) }.
// An instance records the reason it was given when it aborted as
// abortReason (emscripten's onAbort).

const OK = 0;
const OUT_OF_MEMORY = 1;
// A WebAssembly memory cannot hold more, whatever the machine has.
const LARGEST_INPUT = 4294967295;

// A copy of the result's bytes, which stays the caller's whatever later
// calls do to the module's memory. A new array filled by set(): slice() on
// a view of that memory took several times as long in node 18 and 20.
function copyOf(view) {
  const copy = new Uint8Array(view.length);
  copy.set(view);
  return copy;
}

// Places the input in the module's memory and returns its address and size,
// or address 0 when there is no room. A Uint8Array is copied in; a string is
// encoded there as UTF-8, without an array of its own: first into room for a
// byte a UTF-16 unit, which holds ASCII exactly, then what did not fit into
// room grown to three bytes a unit left, the most one takes.
function place(kelvogen, input) {
  if (typeof input !== 'string') {
    const address = kelvogen._malloc(Math.max(input.length, 1));
    if (address !== 0) kelvogen.HEAPU8.set(input, address);
    return [address, input.length];
  }
  const encoder = new TextEncoder();
  let room = Math.max(input.length, 1);
  let address = kelvogen._malloc(room);
  let read = 0;
  let written = 0;
  while (address !== 0) {
    // Growing the memory replaces HEAPU8, so the view is taken afresh.
    const done = encoder.encodeInto(read === 0 ? input : input.slice(read),
      kelvogen.HEAPU8.subarray(address + written, address + room));
    read += done.read;
    written += done.written;
    if (read === input.length) return [address, written];
    const wanted = Math.min(written + 3 * (input.length - read), LARGEST_INPUT);
    const grown = wanted > room ? kelvogen._realloc(address, wanted) : 0;
    if (grown === 0) {
      kelvogen._free(address);
      return [0, 0];
    }
    address = grown;
    room = wanted;
  }
  return [0, 0];
}

// Calls the C procedure named by call on input (a Uint8Array, or a string
// for its UTF-8 bytes) and returns what take makes of a view of its
// result's bytes (by default a copy); the view is valid only during take. Memory running out is a tooLarge error, any other trap
// a stopped error; either way the instance it left in an unknown state is
// replaced. An instance that could not be made (no room for its memory, as
// under a limit on the address space) is tried again.
export function callWithBytes(converter, call, input, what, take = copyOf) {
  if (input.length > LARGEST_INPUT) throw converter.tooLarge(what);
  if (converter.instance === null) converter.instance = converter.instantiate();
  const kelvogen = converter.instance;
  if (kelvogen === null) throw converter.tooLarge('the converter');
  try {
    const [address, size] = place(kelvogen, input);
    const result = kelvogen._malloc(8); // the result's address and size
    if (address === 0 || result === 0) throw converter.tooLarge(what);
    try {
      const status = kelvogen[call](address, size, result, result + 4);
      if (status === OUT_OF_MEMORY) throw converter.tooLarge(what);
      if (status !== OK) throw converter.failed(status);
      const words = new Uint32Array(kelvogen.HEAPU8.buffer, result, 2);
      const [made, madeSize] = words;
      try {
        return take(kelvogen.HEAPU8.subarray(made, made + madeSize));
      } finally {
        kelvogen._kelvogen_free(made);
      }
    } finally {
      kelvogen._free(address);
      kelvogen._free(result);
    }
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) throw error;
    // Built without exception handling, the C++ runtime ends an allocation
    // that failed with a bare abort(); an abort with a reason, or a trap
    // such as an access out of bounds, is a fault and is told as one.
    const outOfMemory = kelvogen.abortReason === '';
    converter.instance = converter.instantiate();
    throw outOfMemory ? converter.tooLarge(what) : converter.stopped(error);
  }
}
