// Makes index.cjs, the package for require(): node make_commonjs.mjs LOADER
// CALL CONVERTER OUT. CommonJS cannot load the ES modules, so their texts go
// into one script, their imports and exports dropped, and the converter is
// made synchronously, ready when require returns.
import fs from 'node:fs';

const [loaderFile, callFile, converterFile, outFile] = process.argv.slice(2);

// Returns the text of an ES module without its imports of the package's own
// files (which are in the script too) and with its "export" words dropped;
// fails on what this cannot turn into a script.
function asScript(file) {
  const text = fs.readFileSync(file, 'utf8')
    .replace(/^import .* from '\.\/[a-z_]+\.(js|mjs)';\n/gm, '')
    .replace(/^export default [A-Za-z]+;\n?/m, '')
    .replace(/^export (function|const) /gm, '$1 ')
    .replace(/import\.meta\.url/g, "require('node:url').pathToFileURL(__filename).href");
  if (/^\s*(import|export)\b|import\.meta/m.test(text)) {
    throw new Error(`${file}: an import or export is left`);
  }
  return text;
}

const script = [
  "// Made by the build from the package's ES modules: kelvogen for require().",
  "'use strict';",
  asScript(loaderFile),
  asScript(callFile),
  asScript(converterFile),
  "const compiled = new WebAssembly.Module(require('node:fs').readFileSync(",
  "  require('node:path').join(__dirname, 'kelvogen_wasm.wasm')));",
  'const converter = makeConverter(createKelvogen, compiled,',
  "  globalThis.crypto ?? require('node:crypto').webcrypto);",
  'module.exports = {',
  '  ...makeCalls(() => converter),',
  '  // Resolves at once: the converter is ready when required.',
  '  init: () => Promise.resolve(),',
  '};',
  '',
].join('\n');
fs.writeFileSync(outFile + '.part', script);
fs.renameSync(outFile + '.part', outFile);
