// The package in a browser: headless Chromium loads it over http, as a page
// would, converts the worked example in the page and sends the document
// back. The package is the one `npm pack` made (KELVOGEN_TARBALL) where
// there is one, else the staged folder. It is loaded as its browser module,
// and as an app that each bundler of js/test/bundle (npm ci --prefix
// js/test/bundle) bundled from it with the .wasm as an asset: esbuild into
// one classic script, Vite and webpack as their users build for the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { skip, packageFolder, fixtures } from './support.js';

const browser = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((candidate) =>
  fs.existsSync(candidate));
const bundlers = path.join(path.dirname(fileURLToPath(import.meta.url)), 'bundle');
const bundler = path.join(bundlers, 'node_modules', '.bin', 'esbuild');
const notInstalled = 'is not installed: npm ci --prefix js/test/bundle';

// A bundler's ES module from js/test/bundle, or null where it is not
// installed. Found through its package.json, since require's resolution
// gives Vite's CommonJS stub on node 18.
async function bundlerModule(name) {
  let manifestPath;
  try {
    manifestPath = createRequire(path.join(bundlers, 'package.json')).resolve(`${name}/package.json`);
  } catch {
    return null;
  }
  const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
  const entry = manifest.exports?.['.']?.import ?? manifest.main;
  return import(pathToFileURL(path.join(path.dirname(manifestPath), entry)).href);
}
const vite = await bundlerModule('vite');
const webpack = (await bundlerModule('webpack'))?.default;

// Converts the worked example with the calls given and sends the document
// back, or the error.
const convertAndSend = `
  const response = await fetch('./worked_example.css');
  const document = convert(new Uint8Array(await response.arrayBuffer()));
  await fetch('./document', { method: 'POST', body: document });`;
const sendError = "await fetch('./error', { method: 'POST', body: String(error) });";

const modulePage = `<!DOCTYPE html>
<title>kelvogen</title>
<script type="module">
  try {
    const { convert, init } = await import('./browser.js');
    await init();
    ${convertAndSend}
  } catch (error) {
    ${sendError}
  }
</script>`;

// The app esbuild bundles: the package by its name, as an app imports it,
// and the .wasm by its path in the package, which esbuild's file loader
// makes an asset of and gives the URL of.
const app = `import { convert, init } from 'kelvogen';
import wasm from 'kelvogen/kelvogen_wasm.wasm';
(async () => {
  try {
    await init(new URL(wasm, location.href));
    ${convertAndSend}
  } catch (error) {
    ${sendError}
  }
})();
`;
const bundlePage = '<!DOCTYPE html>\n<title>kelvogen</title>\n<script src="app.js"></script>';

// The app Vite and webpack bundle: the package by its name and init() with
// no argument, so that the bundler has to find the .wasm from the
// package's own new URL(..., import.meta.url) and make an asset of it.
const plainApp = `import { convert, init } from 'kelvogen';
(async () => {
  try {
    await init();
    ${convertAndSend}
  } catch (error) {
    ${sendError}
  }
})();
`;

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the page, the package in folder and the stylesheet on 127.0.0.1
// only, and hands what the page sends back to received.
function serve(folder, page, received) {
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

// The package, as the tarball holds it, in a new folder; removed with it.
function unpackedPackage(folder) {
  if (process.env.KELVOGEN_TARBALL && fs.existsSync(process.env.KELVOGEN_TARBALL)) {
    execFileSync('tar', ['-xzf', process.env.KELVOGEN_TARBALL, '-C', folder]);
    return path.join(folder, 'package');
  }
  return packageFolder;
}

// Serves page and the files of folder to Chromium and checks that the page
// sends back the worked example's document.
async function checkPage(folder, page) {
  let receive;
  const result = new Promise((resolve) => { receive = (name, body) => resolve({ name, body }); });
  const server = await serve(folder, page, receive);
  try {
    await checkInChromium(`http://127.0.0.1:${server.address().port}/page.html`, result);
  } finally {
    server.close();
  }
}

// Opens url in Chromium and checks that result, what the page sends back,
// is the worked example's document.
async function checkInChromium(url, result) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, url];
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
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const noBrowser = !browser && 'Chromium is not installed';

test('a page converts the worked example byte-exactly', {
  skip: skip || noBrowser, timeout: 240_000,
}, async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-package-'));
  try {
    await checkPage(unpackedPackage(folder), modulePage);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('an app esbuild bundled into one classic script converts in the page', {
  skip: skip || noBrowser
    || (!fs.existsSync(bundler) && 'esbuild is not installed: npm ci --prefix js/test/bundle'),
  timeout: 240_000,
}, async () => {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-app-'));
  try {
    const modules = path.join(project, 'node_modules');
    fs.mkdirSync(modules);
    fs.symlinkSync(unpackedPackage(project), path.join(modules, 'kelvogen'));
    fs.writeFileSync(path.join(project, 'app.js'), app);
    const out = path.join(project, 'out');
    // For the browser: a build that reaches for node's modules fails here.
    execFileSync(bundler, ['app.js', '--bundle', '--format=iife', '--platform=browser',
      '--loader:.wasm=file', '--log-level=error', `--outdir=${out}`],
    { cwd: project, stdio: 'pipe' });
    const assets = fs.readdirSync(out);
    assert.ok(assets.some((name) => name.endsWith('.wasm')), assets.join(', '));
    await checkPage(out, bundlePage);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});

// A new project whose node_modules holds the package as an app installs it,
// a folder of its own (Vite treats a linked package as the app's source),
// with app written as app.js; fn gets its folder, which is removed after.
async function inAppProject(appText, fn) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvogen-app-'));
  try {
    const modules = path.join(project, 'node_modules');
    fs.mkdirSync(modules);
    fs.cpSync(unpackedPackage(project), path.join(modules, 'kelvogen'), { recursive: true });
    fs.writeFileSync(path.join(project, 'app.js'), appText);
    await fn(project);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
}

// What a bundler wrote into out holds the .wasm as an asset of its own.
function assertWasmAsset(out) {
  const assets = fs.readdirSync(out);
  assert.ok(assets.some((name) => name.endsWith('.wasm')), assets.join(', '));
}

test('an app Vite built for the browser converts in the page', {
  skip: skip || noBrowser || (!vite && `Vite ${notInstalled}`),
  timeout: 240_000,
}, async () => {
  await inAppProject(plainApp, async (project) => {
    fs.writeFileSync(path.join(project, 'index.html'),
      '<!DOCTYPE html>\n<title>kelvogen</title>\n<script type="module" src="./app.js"></script>\n');
    const out = path.join(project, 'out');
    // A production build for the browser, everything in one folder, since
    // the test's server serves files by name.
    await vite.build({
      root: project,
      configFile: false,
      logLevel: 'error',
      build: { outDir: out, assetsDir: '', assetsInlineLimit: 0 },
    });
    assertWasmAsset(out);
    await checkPage(out, fs.readFileSync(path.join(out, 'index.html')));
  });
});

test('an app webpack built for the browser converts in the page', {
  skip: skip || noBrowser || (!webpack && `webpack ${notInstalled}`),
  timeout: 240_000,
}, async () => {
  await inAppProject(plainApp, async (project) => {
    const out = path.join(project, 'out');
    const stats = await new Promise((resolve, reject) => {
      webpack({
        mode: 'production',
        context: project,
        entry: './app.js',
        target: 'web',
        output: { path: out, filename: 'app.js' },
        devtool: false,
        performance: { hints: false },
      }, (error, result) => (error ? reject(error) : resolve(result)));
    });
    // A build that reaches for node's modules, or cannot resolve the
    // package's browser entry, ends with errors here.
    assert.ok(!stats.hasErrors(), stats.toString({ all: false, errors: true }));
    assertWasmAsset(out);
    await checkPage(out, bundlePage);
  });
});

// Vite's dev server bundles the packages an app imports into a cache
// folder of its own, where the .wasm beside the module is missing; so the
// app leaves kelvogen out of that, as the package's docs say.
test('an app in Vite\'s dev server converts in the page', {
  skip: skip || noBrowser || (!vite && `Vite ${notInstalled}`),
  timeout: 240_000,
}, async () => {
  await inAppProject(plainApp, async (project) => {
    fs.writeFileSync(path.join(project, 'index.html'),
      '<!DOCTYPE html>\n<title>kelvogen</title>\n<script type="module" src="./app.js"></script>\n');
    // In public/, which the dev server serves as it is, not as a module.
    fs.mkdirSync(path.join(project, 'public'));
    fs.copyFileSync(path.join(fixtures, 'worked_example.css'),
      path.join(project, 'public', 'worked_example.css'));
    let receive;
    const result = new Promise((resolve) => { receive = (name, body) => resolve({ name, body }); });
    // What the page sends back, taken by the dev server itself.
    const answers = {
      name: 'answers',
      configureServer(server) {
        server.middlewares.use((request, response, next) => {
          if (request.method !== 'POST') return next();
          const parts = [];
          request.on('data', (part) => parts.push(part));
          request.on('end', () => {
            response.statusCode = 204;
            response.end();
            receive(path.basename(request.url), Buffer.concat(parts));
          });
          return undefined;
        });
      },
    };
    const server = await vite.createServer({
      root: project,
      configFile: false,
      logLevel: 'error',
      server: { host: '127.0.0.1', port: 0 },
      optimizeDeps: { exclude: ['kelvogen'] },
      plugins: [answers],
    });
    try {
      await server.listen();
      await checkInChromium(server.resolvedUrls.local[0], result);
    } finally {
      await server.close();
    }
  });
});
