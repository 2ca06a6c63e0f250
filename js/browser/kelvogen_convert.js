// kelvogen for the viewer page opened from disk: the converter built as
// WebAssembly, held inline, since a page from a file may load neither a
// module nor a .wasm file. The build puts the call shared with the npm
// package (call_with_bytes.js), emscripten's loader and the WebAssembly into
// this wrapper. It gives the page window.kelvogenConverter:
//   convert(bytes: Uint8Array) -> Promise of the document's bytes, exactly
//     the bytes the kelvogen program saves;
//   outputPath(name: string) -> Promise of the name the program saves the
//     document for a stylesheet of that name under.
(function () {
  "use strict";

  /*@LOADER@*/

  /*@CALL@*/

  var WASM = "@WASM@";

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
      onAbort: function (reason) {
        instance.abortReason = reason;
      },
      instantiateWasm: function (imports, receive) {
        var made = new WebAssembly.Instance(compiled, imports);
        receive(made, compiled);
        return made.exports;
      }
    };
    createKelvogen(instance);
    return instance;
  }

  var compiled = null;
  var converter = {
    instance: null,
    instantiate: function () {
      return instantiate(compiled);
    },
    tooLarge: function (what) {
      return new RangeError(what + " does not fit in this page's memory");
    },
    failed: function (status) {
      return new Error("the converter failed with code " + status);
    },
    stopped: function (error) {
      return new Error("the converter stopped: " + error.message);
    }
  };
  // Compiling on the page's own thread is allowed only asynchronously.
  var ready = WebAssembly.compile(decodeBase64(WASM)).then(function (module) {
    compiled = module;
    converter.instance = instantiate(compiled);
  });

  window.kelvogenConverter = {
    convert: function (bytes) {
      return ready.then(function () {
        if (!(bytes instanceof Uint8Array)) throw new TypeError("the stylesheet must be a Uint8Array");
        return callWithBytes(converter, "_kelvogen_convert", bytes, "The document");
      });
    },
    outputPath: function (name) {
      return ready.then(function () {
        var bytes = new TextEncoder().encode(String(name));
        return new TextDecoder().decode(callWithBytes(converter, "_kelvogen_output_path", bytes, "The name"));
      });
    }
  };
})();
