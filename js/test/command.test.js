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
// arguments to the file "calls", says something on its standard output and
// error as a dialog program may, and exits with status, or is ended by a
// signal where status is 'killed'.
function standIn(folder, name, status) {
  const script = path.join(folder, 'bin', name);
  const end = status === 'killed' ? 'kill -TERM $$' : `exit ${status}`;
  fs.writeFileSync(script, `#!/bin/sh\nprintf '[%s]' ${name} "$@" >> calls\necho >> calls\n` +
    `echo "${name}: some output"\necho "${name}: cannot open display" >&2\n${end}\n`);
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

// A folder of stylesheets for the runs of several at once: A.css, b.css,
// file.css, "my file.css" and the folder sub.css, with zenity and kdialog
// where given.
const stylesheetsWith = (programs, extra = () => {}) => (folder) => {
  for (const name of ['A.css', 'b.css', 'file.css', 'my file.css']) {
    fs.writeFileSync(path.join(folder, name), 'a{b:c}');
  }
  fs.mkdirSync(path.join(folder, 'sub.css'));
  for (const [program, status] of programs) standIn(folder, program, status);
  extra(folder);
};
const zenity = [['zenity', 0]];
const kdialog = [['kdialog', 0]];
const documentInTheWay = (folder) => fs.mkdirSync(path.join(folder, 'b.xml'));
situations.push(
  ['several stylesheets', ['A.css', 'b.css'], stylesheetsWith([])],
  ['several stylesheets on a desktop', ['A.css', 'b.css'], stylesheetsWith(zenity), desktop],
  ['several stylesheets with kdialog', ['A.css', 'b.css'], stylesheetsWith(kdialog), desktop],
  ['the joined words name one of several files', ['my', 'file.css'], stylesheetsWith(zenity), desktop],
  ['one missing among several', ['A.css', 'gone.css'], stylesheetsWith(zenity), desktop],
  ['one folder among several', ['A.css', 'sub.css'], stylesheetsWith(zenity), desktop],
  ['several going on past a failure', ['A.css', 'b.css', 'file.css'],
    stylesheetsWith([], documentInTheWay)],
  ['several going on past a failure, on a desktop', ['A.css', 'b.css', 'file.css'],
    stylesheetsWith(zenity, documentInTheWay), desktop],
  ['several going on past a failure, with kdialog', ['b.css', 'A.css'],
    stylesheetsWith(kdialog, documentInTheWay), desktop],
  ['"--" before several', ['--', 'A.css', 'b.css'], stylesheetsWith(zenity), desktop],
  ['the same stylesheet twice', ['A.css', 'A.css'], stylesheetsWith(zenity), desktop],
  ['--no-dialog', ['--no-dialog', 'A.css'], stylesheetsWith(zenity), desktop],
  ['--no-dialog before several', ['--no-dialog', 'A.css', 'b.css'], stylesheetsWith(zenity), desktop],
  ['--no-dialog before a failure', ['--no-dialog', 'gone.css'], stylesheetsWith(kdialog), desktop],
  ['--no-dialog alone', ['--no-dialog'], stylesheetsWith(zenity), desktop],
  ['--no-dialog before --help', ['--no-dialog', '--help'], stylesheetsWith(zenity), desktop],
  ['--no-dialog and "--" before a name like an option', ['--no-dialog', '--', '-h'],
    stylesheetsWith(zenity, (folder) => fs.writeFileSync(path.join(folder, '-h'), 'a{b:c}')), desktop],
  ['--no-dialog in one argument with the name', ['--no-dialog A.css'],
    stylesheetsWith(zenity, (folder) => fs.writeFileSync(path.join(folder, '--no-dialog A.css'), 'a{b:c}')),
    desktop],
  ['--no-dialog after the name', ['A.css', '--no-dialog'], stylesheetsWith(zenity), desktop],
  ['--no-dialog twice', ['--no-dialog', '--no-dialog'], stylesheetsWith(zenity), desktop],
  ['KELVOGEN_NO_DIALOG', ['A.css'], stylesheetsWith(zenity), { ...desktop, KELVOGEN_NO_DIALOG: '1' }],
  ['KELVOGEN_NO_DIALOG before several', ['A.css', 'gone.css'], stylesheetsWith(kdialog),
    { ...desktop, KELVOGEN_NO_DIALOG: 'yes' }],
  ['an empty KELVOGEN_NO_DIALOG', ['A.css'], stylesheetsWith(zenity), { ...desktop, KELVOGEN_NO_DIALOG: '' }],
  ['the reason in the dialog', ['A.css'], stylesheetsWith(zenity, documentInTheWay), desktop],
  ['the reason in the dialog with kdialog', ['b.css'], stylesheetsWith(kdialog, documentInTheWay), desktop],
  ['a zenity ended by a signal', ['A.css'],
    stylesheetsWith([['zenity', 'killed'], ['kdialog', 0]]), desktop],
  ['a crashing zenity hands over to kdialog', ['A.css'],
    stylesheetsWith([['zenity', 134], ['kdialog', 0]]), desktop],
  ['a kdialog ended by a signal', ['gone.css'], stylesheetsWith([['kdialog', 'killed']]), desktop],
);
// kdialog reads its text as rich text and unescapes backslashes; the names
// must reach it as they stand.
for (const name of ['<b>&amp; bold<i>.css', 'a\\nb\\\\d.css', "it's \"q\" & <c>.css"]) {
  situations.push([`kdialog shows ${name} as it stands`, [name],
    stylesheetsWith(kdialog, (folder) => fs.writeFileSync(path.join(folder, name), 'a{b:c}')), desktop]);
  situations.push([`kdialog shows the missing ${name} as it stands`, [`no/${name}`],
    stylesheetsWith(kdialog), desktop]);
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

// Under a low limit on file descriptors the command ends with a message in
// the program's words and status 1, or converts, instead of a stack trace.
// Below what node itself needs to start and read a script, node fails
// before the command runs.
test('under a low limit on file descriptors the command ends cleanly', { skip }, () => {
  const empty = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-')), 'empty.mjs');
  fs.writeFileSync(empty, '');
  const nodeStarts = (limit) => spawnSync('/bin/sh',
    ['-c', `ulimit -n ${limit} && exec "$0" "$1"`, process.execPath, empty]).status === 0;
  for (let limit = 3; limit <= 40; ++limit) {
    if (!nodeStarts(limit)) continue;
    const result = run('/bin/sh', ['-c', `ulimit -n ${limit} && exec "$0" "$@"`, command, 'a.css'],
      (folder) => fs.writeFileSync(path.join(folder, 'a.css'), 'a{b:c}'));
    const saved = result.status === 0 && result.stdout === 'kelvogen: Saved to "a.xml"\n';
    const told = result.status === 1 && result.stdout === '' &&
      /^(kelvogen: could not start|Open: |Save: ).*\n {4}\(Too many open files\)\n$/.test(result.stderr);
    assert.ok(saved || told, `under ulimit -n ${limit}: status ${result.status}, ` +
      `signal ${result.signal}, ${JSON.stringify(result.stderr.slice(0, 300))}`);
  }
  fs.rmSync(path.dirname(empty), { recursive: true, force: true });
});
