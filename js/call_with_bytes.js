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

// Calls the C procedure named by call on bytes and returns what take makes
// of a view of its result's bytes (by default a copy); the view is valid
// only during take. Memory running out is a tooLarge error, any other trap
// a stopped error; either way the instance it left in an unknown state is
// replaced. An instance that could not be made (no room for its memory, as
// under a limit on the address space) is tried again.
export function callWithBytes(converter, call, bytes, what, take = copyOf) {
  if (bytes.length > LARGEST_INPUT) throw converter.tooLarge(what);
  if (converter.instance === null) converter.instance = converter.instantiate();
  const kelvogen = converter.instance;
  if (kelvogen === null) throw converter.tooLarge('the converter');
  try {
    const input = kelvogen._malloc(Math.max(bytes.length, 1));
    const result = kelvogen._malloc(8); // the result's address and size
    if (input === 0 || result === 0) throw converter.tooLarge(what);
    try {
      kelvogen.HEAPU8.set(bytes, input);
      const status = kelvogen[call](input, bytes.length, result, result + 4);
      if (status === OUT_OF_MEMORY) throw converter.tooLarge(what);
      if (status !== OK) throw converter.failed(status);
      const words = new Uint32Array(kelvogen.HEAPU8.buffer, result, 2);
      const address = words[0];
      const size = words[1];
      try {
        return take(kelvogen.HEAPU8.subarray(address, address + size));
      } finally {
        kelvogen._kelvogen_free(address);
      }
    } finally {
      kelvogen._free(input);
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
