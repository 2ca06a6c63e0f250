// `npx kelvogen` against the native program: in the same situation both
// print the same lines, end with the same status and leave the same files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { skip, packageFolder, nativeProgram, fixtures } from './support.js';

const command = skip ? null : path.join(packageFolder, 'bin', 'kelvogen.js');

// Files of folder, with their bytes, and the folders in it.
function contents(folder) {
  const found = {};
  for (const name of fs.readdirSync(folder).sort()) {
    const full = path.join(folder, name);
    found[name] = fs.statSync(full).isDirectory() ? 'folder' : fs.readFileSync(full);
  }
  return found;
}

// Runs program with args in a new folder that setUp fills, and with the
// settings of environment. PATH is the folder's bin/, which holds node and
// what setUp puts there, so that no dialog program of this machine runs.
function run(program, args, setUp, environment = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-'));
  try {
    fs.mkdirSync(path.join(folder, 'bin'));
    fs.symlinkSync(process.execPath, path.join(folder, 'bin', 'node'));
    setUp(folder);
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    Object.assign(env, environment);
    env.PATH = path.join(folder, 'bin');
    const result = spawnSync(program, args, { cwd: folder, env, encoding: 'latin1' });
    return { status: result.status, signal: result.signal, stdout: result.stdout,
      stderr: result.stderr, files: contents(folder) };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// A stand-in dialog program in the folder's bin/ that adds its name and
// arguments to the file "calls" and exits with status.
function standIn(folder, name, status) {
  const script = path.join(folder, 'bin', name);
  fs.writeFileSync(script,
    `#!/bin/sh\nprintf '[%s]' ${name} "$@" >> calls\necho >> calls\nexit ${status}\n`);
  fs.chmodSync(script, 0o755);
}

const workedExample = () => fs.readFileSync(path.join(fixtures, 'worked_example.css'));
const situations = [
  ['no argument', [], () => {}],
  ['help', ['--help'], () => {}],
  ['short help', ['-h'], () => {}],
  ['version', ['--version'], () => {}],
  ['the worked example', ['Example.CSS'],
    (folder) => fs.writeFileSync(path.join(folder, 'Example.CSS'), workedExample())],
  ['a name with blanks in two arguments', ['my', 'site.css'],
    (folder) => fs.writeFileSync(path.join(folder, 'my site.css'), 'a{b:c}')],
  ['a name without .css', ['styles'],
    (folder) => fs.writeFileSync(path.join(folder, 'styles'), 'a{b:c}')],
  ['a stylesheet in a folder', ['sub/A.css'], (folder) => {
    fs.mkdirSync(path.join(folder, 'sub'));
    fs.writeFileSync(path.join(folder, 'sub', 'A.css'), 'a{b:c}');
  }],
  ['a Windows-1252 stylesheet', ['w.css'],
    (folder) => fs.writeFileSync(path.join(folder, 'w.css'), Buffer.from('caf\xE9{a:b}', 'latin1'))],
  ['the previous document is replaced', ['a.css'], (folder) => {
    fs.writeFileSync(path.join(folder, 'a.css'), 'a{b:c}');
    fs.writeFileSync(path.join(folder, 'a.xml'), 'old');
  }],
  ['a missing stylesheet', ['missing.css'], () => {}],
  ['a folder for a stylesheet', ['folder.css'],
    (folder) => fs.mkdirSync(path.join(folder, 'folder.css'))],
  ['a missing folder', ['no/a.css'], () => {}],
  ['"--" alone', ['--'], () => {}],
  ['"--" before a name like an option', ['--', '-h'],
    (folder) => fs.writeFileSync(path.join(folder, '-h'), 'a{b:c}')],
  ['"--" before a name in two arguments', ['--', 'my', 'site.css'],
    (folder) => fs.writeFileSync(path.join(folder, 'my site.css'), 'a{b:c}')],
  ['control characters in the name', ['x\x1b[2J\r\n\t\x7f.css'],
    (folder) => fs.writeFileSync(path.join(folder, 'x\x1b[2J\r\n\t\x7f.css'), 'a{b:c}')],
  ['control characters in a missing name', ['\x1b]0;owned\x07.css'], () => {}],
  ['a device for a stylesheet', ['/dev/null'], () => {}],
  ['a folder where the document goes', ['a.css'], (folder) => {
    fs.writeFileSync(path.join(folder, 'a.css'), 'a{b:c}');
    fs.mkdirSync(path.join(folder, 'a.xml'));
    fs.writeFileSync(path.join(folder, 'a.xml', 'keep'), 'kept');
  }],
];

// On a desktop, without a terminal, each message is a dialog as well.
const desktop = { DISPLAY: ':5' };
const dialogs = [
  ['zenity', [['zenity', 0]]],
  ['zenity without --icon-name', [['zenity', 255], ['kdialog', 0]]],
  ['kdialog without zenity', [['kdialog', 0]]],
  ['neither program', []],
];
for (const [name, programs] of dialogs) {
  for (const stylesheet of ['Site.css', 'missing.css']) {
    situations.push([`${name}, ${stylesheet}`, [stylesheet], (folder) => {
      fs.writeFileSync(path.join(folder, 'Site.css'), 'a{b:c}');
      for (const [program, status] of programs) standIn(folder, program, status);
    }, desktop]);
  }
}

for (const [name, args, setUp, environment] of situations) {
  test(`as the program: ${name}`, { skip }, () => {
    const native = run(nativeProgram, args, setUp, environment);
    const node = run(command, args, setUp, environment);
    assert.deepEqual(node, native);
  });
}

// Node reserves more address space around a WebAssembly memory than such a
// limit leaves; the command then runs node again without that reserve.
const withoutGuard = process.allowedNodeEnvironmentFlags.has('--disable-wasm-trap-handler');
test('under a limit on the address space the command still converts',
  { skip: skip || (!withoutGuard && 'this node cannot run without its WebAssembly guard') }, () => {
    const result = run('/bin/sh', ['-c', 'ulimit -v 1572864 && exec "$0" "$@"', command, 'a.css'],
      (folder) => fs.writeFileSync(path.join(folder, 'a.css'), 'a{b:c}'));
    assert.equal(result.stderr, '');
    assert.equal(result.stdout, 'kelvogen: Saved to "a.xml"\n');
    assert.equal(result.status, 0);
    assert.match(result.files['a.xml'].toString(), /<property name="b">c<\/property>/);
  });
