// The WebAssembly converter against the native one: the same document bytes
// for the fixtures, the worked example and thousands of generated
// stylesheets, and errors thrown as JavaScript errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  skip, loadPackage, requirePackage, packageFolder, nativeProgram, casesProgram, fixtures,
} from './support.js';

const kelvogen = skip ? null : await loadPackage();
// The same calls as require() gives them, from the package's CommonJS entry.
const required = skip ? null : requirePackage();

// The document the native program saves for css.
function nativeDocument(css) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-'));
  try {
    fs.writeFileSync(path.join(folder, 'in.css'), css);
    execFileSync(nativeProgram, ['in.css'], { cwd: folder, stdio: 'ignore' });
    return fs.readFileSync(path.join(folder, 'in.xml'));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test('the worked example is byte-exact', { skip }, () => {
  const css = fs.readFileSync(path.join(fixtures, 'worked_example.css'));
  const expected = fs.readFileSync(path.join(fixtures, 'worked_example.xml'));
  assert.deepEqual(Buffer.from(kelvogen.convert(css)), expected);
  assert.equal(kelvogen.convertText(css.toString('utf8')), expected.toString('utf8'));
});

test('fixtures and charset cases give the native program\'s bytes', { skip }, () => {
  const stylesheets = [
    Buffer.from(''),
    Buffer.from('caf\xE9 { content: "\x80" }', 'latin1'), // Windows-1252
    Buffer.from('café { a: b }'),
    Buffer.from('a { b: c\0d }', 'latin1'),
    Buffer.from('\xEF\xBB\xBFh1 { a: b }', 'latin1'), // a byte order mark
    Buffer.from('/* open'),
  ];
  const realworld = path.join(fixtures, 'realworld');
  for (const name of fs.readdirSync(realworld)) {
    stylesheets.push(fs.readFileSync(path.join(realworld, name)));
  }
  for (const css of stylesheets) {
    const native = nativeDocument(css);
    for (const [entry, calls] of [['import', kelvogen], ['require', required]]) {
      const wasm = Buffer.from(calls.convert(new Uint8Array(css)));
      assert.deepEqual(wasm, native, `${entry}: ${css.toString('latin1').slice(0, 40)}`);
    }
  }
});

// Comments, and lone "/" and "*", at every place within a block of sixteen
// bytes and at the end of the text, against the native program. The
// module's searches for them read aligned blocks; a fault there mostly only
// changes which path converts, so this shows only faults that reach the
// document.
test('comments at every place in a block of sixteen bytes', { skip }, () => {
  const shapes = [
    (pad) => `${pad}a { b: c } /* x */ d { e: f }`,
    (pad) => `a { b: c }${pad}/**/`,
    (pad) => `a { b: url(/x/y) }${pad}/* open`,
    (pad) => `a { b: c }${pad}*/ d { e: f }`,
    (pad) => `a { b: c }${pad}/`,
    (pad) => `a { b: c }${pad}/*`,
    (pad) => `/*${pad}*/a { b: c${pad}}`,
  ];
  const stylesheets = [];
  for (const shape of shapes) {
    for (let spaces = 0; spaces < 34; ++spaces) stylesheets.push(shape(' '.repeat(spaces)));
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-'));
  try {
    // One run of the native program for them all.
    const names = stylesheets.map((css, i) => {
      fs.writeFileSync(path.join(folder, `s${i}.css`), css);
      return `s${i}.css`;
    });
    execFileSync(nativeProgram, names, { cwd: folder, stdio: 'ignore' });
    stylesheets.forEach((css, i) => {
      const native = fs.readFileSync(path.join(folder, `s${i}.xml`));
      assert.deepEqual(Buffer.from(kelvogen.convert(Buffer.from(css))), native, JSON.stringify(css));
      assert.equal(kelvogen.convertText(css), native.toString('utf8'), JSON.stringify(css));
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// convertText() encodes the text in the module's memory, into room for a
// byte a UTF-16 unit first, grown for what did not fit: characters of two
// to four bytes first, last, across the end of that room and throughout,
// and lone surrogates, give the document of the text's UTF-8 bytes.
test('texts longer in UTF-8 than in units give the document of their bytes', { skip }, () => {
  const texts = [
    '',
    '😀',
    'a { b: "é" }',
    '😀 { b: c }',
    'a{b:c}😀',
    'a{b:c}€',
    `a { b: "${'x'.repeat(40)}" } p { q: "${'😀'.repeat(30)}" }`,
    `${'é'.repeat(5000)} { a: b }`,
    'a { b: "\uD800" } c { d: "\uDC00x" } e { f: g }\uD83D',
  ];
  for (const text of texts) {
    const bytes = new TextEncoder().encode(text);
    assert.equal(kelvogen.convertText(text), new TextDecoder().decode(kelvogen.convert(bytes)),
      JSON.stringify(text));
  }
});

// The room for a text grows while it is encoded, and growing the module's
// memory replaces the view of it: a fresh instance (16 MB of memory) is made
// to grow there by a text of 12 MB in UTF-8.
test('a text whose room grows the module\'s memory gives the document of its bytes', { skip },
  async () => {
    const url = (file) => pathToFileURL(path.join(packageFolder, file)).href;
    const { makeCalls, makeConverter } = await import(url('converter.js'));
    const createKelvogen = (await import(url('kelvogen_wasm.mjs'))).default;
    const compiled = await WebAssembly.compile(
      fs.readFileSync(path.join(packageFolder, 'kelvogen_wasm.wasm')));
    const { webcrypto } = await import('node:crypto');
    const converter = makeConverter(createKelvogen, compiled, globalThis.crypto ?? webcrypto);
    const text = `a { b: "${'é'.repeat(6000000)}" }`;
    assert.equal(makeCalls(() => converter).convertText(text),
      new TextDecoder().decode(kelvogen.convert(new TextEncoder().encode(text))));
  });

test('both entries are ready when loaded, and init() says so at once', { skip }, async () => {
  for (const calls of [kelvogen, required]) {
    await calls.init();
    assert.equal(calls.outputPath('Site.CSS'), 'site.xml');
    assert.match(calls.convertText('h1 { a: b }'), /<property name="a">b<\/property>/);
  }
});

test('generated stylesheets give the native library\'s bytes', { skip: skip || !casesProgram }, () => {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-')), 'cases');
  execFileSync(casesProgram, [file, '5000']);
  const cases = fs.readFileSync(file);
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  let offset = 0;
  const next = () => {
    const size = cases.readUInt32LE(offset);
    const bytes = cases.subarray(offset + 4, offset + 4 + size);
    offset += 4 + size;
    return bytes;
  };
  let checked = 0;
  while (offset < cases.length) {
    const css = next();
    const document = next();
    const wasm = Buffer.from(kelvogen.convert(css));
    if (!wasm.equals(document)) {
      assert.fail(`differs for ${JSON.stringify(css.toString('latin1'))}`);
    }
    ++checked;
  }
  assert.equal(checked, 5000);
});

test('names the document as the program does', { skip }, () => {
  const cases = [
    ['Site.CSS', 'site.xml'],
    ['Styles/Main.Css.css', 'Styles/main.xml.xml'],
    ['README', 'readme.xml'],
    ['Über.CSS', 'Über.xml'], // only A to Z are lowered,
  ];
  for (const [input, output] of cases) {
    assert.equal(kelvogen.outputPath(input), output);
  }
});

test('what is not bytes is a TypeError', { skip }, () => {
  // Objects that pass for a Uint8Array by their prototype or their length.
  const forged = Object.create(Uint8Array.prototype);
  const proxy = new Proxy(new Uint8Array(4), {});
  for (const wrong of ['h1 {}', [104, 49], null, undefined, new ArrayBuffer(4), 7, forged, proxy,
    new Uint16Array(2)]) {
    assert.throws(() => kelvogen.convert(wrong), TypeError);
  }
  for (const wrong of [new Uint8Array(2), null, 7]) {
    assert.throws(() => kelvogen.convertText(wrong), TypeError);
  }
  // A real Uint8Array is converted by its real bytes, whatever length it
  // claims: not a bare number thrown from the converter (-1), a part of the
  // stylesheet (1) or a RangeError (2 ** 40).
  const stylesheet = () => new TextEncoder().encode('h1{a:b}');
  for (const value of [-1, 1, 'many', 2 ** 40]) {
    const shadowed = Object.defineProperty(stylesheet(), 'length', { value });
    assert.deepEqual(kelvogen.convert(shadowed), kelvogen.convert(stylesheet()), String(value));
  }
});

test('a document beyond memory is a RangeError, and the next one converts', { skip }, () => {
  // Each "," of a rule gives a selector line of 27 bytes: 160 million of
  // them make a document of 4.3 GB, more than the 4 GiB a WebAssembly memory
  // can have holds at all, whatever room its size bound asks for.
  const commas = new Uint8Array(160_000_002).fill(0x2c);
  commas.set([0x7b, 0x7d], commas.length - 2); // "{}"
  assert.throws(() => kelvogen.convert(commas), RangeError);
  assert.match(kelvogen.convertText('h1 { a: b }'), /<property name="a">b<\/property>/);
});

test('the browser entry converts only once init() has resolved, and init() can be retried', { skip }, async () => {
  const browser = await import(pathToFileURL(path.join(packageFolder, 'browser.js')).href);
  assert.throws(() => browser.convertText('h1 {}'), /await init\(\) first/);
  await assert.rejects(browser.init(new Uint8Array([0, 1, 2, 3])), WebAssembly.CompileError);
  // A server that answers with a page where the module should be.
  await assert.rejects(browser.init('data:text/html,%3C!DOCTYPE%20html%3E'),
    /the server sent text\/html, not the WebAssembly module; .*optimizeDeps/);
  assert.throws(() => browser.convertText('h1 {}'), /await init\(\) first/);
  const wasm = fs.readFileSync(path.join(packageFolder, 'kelvogen_wasm.wasm'));
  await browser.init(wasm);
  assert.equal(browser.convertText('h1 { a: b }'), kelvogen.convertText('h1 { a: b }'));
});

test('converts where node has no global crypto, as node 18 in a module', { skip }, () => {
  // The general comment removal draws random numbers, which emscripten's
  // runtime takes from crypto.getRandomValues.
  const css = '/* one /* two */ a { b: c } */ d { e: f }';
  const script = path.join(os.tmpdir(), `kelvogen-no-crypto-${process.pid}.mjs`);
  fs.writeFileSync(script, [
    `if (globalThis.crypto !== undefined) throw new Error('crypto is global here');`,
    `const kelvogen = await import(${JSON.stringify(path.join(packageFolder, 'index.js'))});`,
    `process.stdout.write(kelvogen.convertText(${JSON.stringify(css)}));`,
  ].join('\n'));
  try {
    const document = execFileSync(process.execPath,
      ['--no-experimental-global-webcrypto', script], { encoding: 'utf8' });
    assert.equal(document, nativeDocument(css).toString('utf8'));
  } finally {
    fs.rmSync(script, { force: true });
  }
});
