// kelvogen for the viewer page opened from disk: the converter built as
// WebAssembly, held inline, since a page from a file may load neither a
// module nor a .wasm file. The build puts emscripten's loader and the
// WebAssembly into this wrapper. It gives the page window.kelvogenConverter:
//   convert(bytes: Uint8Array) -> Promise of the document's bytes, exactly
//     the bytes the kelvogen program saves;
//   outputPath(name: string) -> Promise of the name the program saves the
//     document for a stylesheet of that name under.
(function () {
  "use strict";

  /*@LOADER@*/

  var WASM = "@WASM@";
  var OK = 0;
  var OUT_OF_MEMORY = 1;
  // A WebAssembly memory cannot hold more, whatever the machine has.
  var LARGEST_INPUT = 4294967295;

  function decodeBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The instance is made synchronously from the compiled module, so that a
  // fresh one can replace an instance whose memory ran out.
  function instantiate(compiled) {
    var instance = {
      print: function () {},
      printErr: function () {},
      instantiateWasm: function (imports, receive) {
        var made = new WebAssembly.Instance(compiled, imports);
        receive(made, compiled);
        return made.exports;
      }
    };
    createKelvogen(instance);
    return instance;
  }

  function tooLarge(what) {
    return new RangeError(what + " does not fit in this page's memory");
  }

  var compiled = null;
  var kelvogen = null;
  // Compiling on the page's own thread is allowed only asynchronously.
  var ready = WebAssembly.compile(decodeBase64(WASM)).then(function (module) {
    compiled = module;
    kelvogen = instantiate(compiled);
  });

  // Calls the C procedure named by call on bytes and returns its result's
  // bytes; the same calls as the npm package makes.
  function callWithBytes(call, bytes, what) {
    if (bytes.length > LARGEST_INPUT) throw tooLarge(what);
    try {
      var input = kelvogen._malloc(Math.max(bytes.length, 1));
      var result = kelvogen._malloc(8); // the result's address and size
      if (input === 0 || result === 0) throw tooLarge(what);
      try {
        kelvogen.HEAPU8.set(bytes, input);
        var status = kelvogen[call](input, bytes.length, result, result + 4);
        if (status === OUT_OF_MEMORY) throw tooLarge(what);
        if (status !== OK) throw new Error("the converter failed with code " + status);
        var words = new Uint32Array(kelvogen.HEAPU8.buffer, result, 2);
        var address = words[0], size = words[1];
        var output = kelvogen.HEAPU8.slice(address, address + size);
        kelvogen._kelvogen_free(address);
        return output;
      } finally {
        kelvogen._free(input);
        kelvogen._free(result);
      }
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError) {
        kelvogen = instantiate(compiled);
        throw tooLarge(what);
      }
      throw error;
    }
  }

  window.kelvogenConverter = {
    convert: function (bytes) {
      return ready.then(function () {
        if (!(bytes instanceof Uint8Array)) throw new TypeError("the stylesheet must be a Uint8Array");
        return callWithBytes("_kelvogen_convert", bytes, "The document");
      });
    },
    outputPath: function (name) {
      return ready.then(function () {
        var bytes = new TextEncoder().encode(String(name));
        return new TextDecoder().decode(callWithBytes("_kelvogen_output_path", bytes, "The name"));
      });
    }
  };
})();
