// Makes kelvogen_convert.js: node make_script.mjs WRAPPER LOADER WASM OUT.
// Puts emscripten's loader and the WebAssembly, as base64, into the wrapper.
import fs from 'node:fs';

const [wrapperFile, loaderFile, wasmFile, outFile] = process.argv.slice(2);
const wrapper = fs.readFileSync(wrapperFile, 'utf8');
const loader = fs.readFileSync(loaderFile, 'utf8');
const wasm = fs.readFileSync(wasmFile).toString('base64');
for (const mark of ['/*@LOADER@*/', '"@WASM@"']) {
  if (wrapper.split(mark).length !== 2) throw new Error(`${wrapperFile}: ${mark} must be there once`);
}
// Functions as replacements, so that a "$" in the loader stays as it is.
const script = wrapper.replace('/*@LOADER@*/', () => loader)
  .replace('"@WASM@"', () => JSON.stringify(wasm));
fs.writeFileSync(outFile + '.part', script);
fs.renameSync(outFile + '.part', outFile);
