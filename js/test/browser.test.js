// The package in a browser: headless Chromium loads it over http, as a page
// would, converts the worked example in the page and sends the document
// back. The package is the one `npm pack` made (KELVOGEN_TARBALL) where
// there is one, else the staged folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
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
  try {
    const { convert } = await import('./index.js');
    const response = await fetch('./worked_example.css');
    const document = convert(new Uint8Array(await response.arrayBuffer()));
    await fetch('./document', { method: 'POST', body: document });
  } catch (error) {
    await fetch('./error', { method: 'POST', body: String(error) });
  }
</script>`;

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the page, the package in folder and the stylesheet on 127.0.0.1
// only, and hands what the page sends back to received.
function serve(folder, received) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://localhost').pathname);
    if (request.method === 'POST') {
      const parts = [];
      request.on('data', (part) => parts.push(part));
      request.on('end', () => {
        response.writeHead(204).end();
        received(name, Buffer.concat(parts));
      });
      return;
    }
    let body;
    if (name === 'page.html') body = page;
    else if (name === 'worked_example.css') body = fs.readFileSync(path.join(fixtures, name));
    else if (fs.existsSync(path.join(folder, name))) body = fs.readFileSync(path.join(folder, name));
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(name)] ?? 'text/html' }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('a page converts the worked example byte-exactly', {
  skip: skip || (!browser && 'Chromium is not installed'), timeout: 240_000,
}, async () => {
  let receive;
  const result = new Promise((resolve) => { receive = (name, body) => resolve({ name, body }); });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-chromium-'));
  let served = packageFolder;
  if (process.env.KELVOGEN_TARBALL && fs.existsSync(process.env.KELVOGEN_TARBALL)) {
    execFileSync('tar', ['-xzf', process.env.KELVOGEN_TARBALL, '-C', profile]);
    served = path.join(profile, 'package');
  }
  const server = await serve(served, receive);
  const args = ['--headless', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, `http://127.0.0.1:${server.address().port}/page.html`];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const chromium = spawn(browser, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  chromium.stderr.on('data', (data) => { log += data; });
  const ended = new Promise((resolve) => chromium.on('close', () => resolve(null)));
  try {
    const answer = await Promise.race([result, ended]);
    assert.ok(answer, `Chromium ended before the page answered:\n${log}`);
    assert.equal(answer.name, 'document', answer.body.toString());
    const expected = fs.readFileSync(path.join(fixtures, 'worked_example.xml'));
    assert.deepEqual(answer.body, expected);
  } finally {
    chromium.kill();
    await ended;
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
