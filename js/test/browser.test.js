// The package in a browser: headless Chromium loads it over http, as a page
// would, and converts the worked example in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { skip, packageFolder, fixtures } from './support.js';

const browser = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((candidate) =>
  fs.existsSync(candidate));

const page = `<!DOCTYPE html>
<title>kelvogen</title>
<script type="module">
  import { convert } from './index.js';
  const response = await fetch('./worked_example.css');
  const document = convert(new Uint8Array(await response.arrayBuffer()));
  let text = '';
  for (const byte of document) text += String.fromCharCode(byte);
  window.document.body.textContent = 'converted' + '[' + btoa(text) + ']';
</script>`;

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the page, the package and the stylesheet on 127.0.0.1 only.
function serve() {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://localhost').pathname);
    let body;
    if (name === 'page.html') body = page;
    else if (name === 'worked_example.css') body = fs.readFileSync(path.join(fixtures, name));
    else if (fs.existsSync(path.join(packageFolder, name))) body = fs.readFileSync(path.join(packageFolder, name));
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(name)] ?? 'text/html' }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function run(program, args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => { out += data; });
    child.stderr.on('data', (data) => { err += data; });
    child.on('close', () => resolve({ out, err }));
  });
}

test('a page converts the worked example byte-exactly', {
  skip: skip || (!browser && 'Chromium is not installed'), timeout: 240_000,
}, async () => {
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-chromium-'));
  try {
    const args = ['--headless', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`, '--virtual-time-budget=20000', '--dump-dom',
      `http://127.0.0.1:${server.address().port}/page.html`];
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const { out, err } = await run(browser, args);
    const found = out.match(/converted\[([A-Za-z0-9+/=]+)\]/);
    assert.ok(found, `the page did not convert:\n${out}\n${err}`);
    const expected = fs.readFileSync(path.join(fixtures, 'worked_example.xml'));
    assert.deepEqual(Buffer.from(found[1], 'base64'), expected);
  } finally {
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
