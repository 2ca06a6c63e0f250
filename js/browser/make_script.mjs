// Makes kelvogen_convert.js: node make_script.mjs WRAPPER CALL LOADER WASM OUT.
// Puts the call shared with the npm package (its "export" dropped, since
// the page's script is no module), emscripten's loader and the WebAssembly,
// as base64, into the wrapper.
import fs from 'node:fs';

const [wrapperFile, callFile, loaderFile, wasmFile, outFile] = process.argv.slice(2);
const wrapper = fs.readFileSync(wrapperFile, 'utf8');
const call = fs.readFileSync(callFile, 'utf8');
const loader = fs.readFileSync(loaderFile, 'utf8');
const wasm = fs.readFileSync(wasmFile).toString('base64');
for (const mark of ['/*@CALL@*/', '/*@LOADER@*/', '"@WASM@"']) {
  if (wrapper.split(mark).length !== 2) throw new Error(`${wrapperFile}: ${mark} must be there once`);
}
if (call.split(/^export /m).length !== 2) throw new Error(`${callFile}: one export expected`);
// Functions as replacements, so that a "$" in the texts stays as it is.
const script = wrapper.replace('/*@CALL@*/', () => call.replace(/^export /m, ''))
  .replace('/*@LOADER@*/', () => loader)
  .replace('"@WASM@"', () => JSON.stringify(wasm));
fs.writeFileSync(outFile + '.part', script);
fs.renameSync(outFile + '.part', outFile);
