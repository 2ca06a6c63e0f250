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

// Runs program with args in a new folder that setUp fills.
function run(program, args, setUp) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-'));
  try {
    setUp(folder);
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(program, args, { cwd: folder, env, encoding: 'latin1' });
    return { status: result.status, signal: result.signal, stdout: result.stdout,
      stderr: result.stderr, files: contents(folder) };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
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
  ['a folder where the document goes', ['a.css'], (folder) => {
    fs.writeFileSync(path.join(folder, 'a.css'), 'a{b:c}');
    fs.mkdirSync(path.join(folder, 'a.xml'));
    fs.writeFileSync(path.join(folder, 'a.xml', 'keep'), 'kept');
  }],
];

for (const [name, args, setUp] of situations) {
  test(`as the program: ${name}`, { skip }, () => {
    const native = run(nativeProgram, args, setUp);
    const node = run(command, args, setUp);
    assert.deepEqual(node, native);
  });
}
