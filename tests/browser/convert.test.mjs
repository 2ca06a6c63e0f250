// The viewer page converting a stylesheet itself, with kelvogen_convert.js
// beside it as an install puts it, opened from file:// in a real browser:
// what it shows and the document it saves are the program's own.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { browserKind, convert, launchBrowser, missingTool, viewerUrl, shareDir } from "./browser.mjs";
import { assertNothingRan, hostileCss, realworld, shownRules, temporaryFolder } from "./shown.mjs";

const skip = await missingTool();
const script = process.env.KELVOGEN_CONVERTER_SCRIPT;
const noScript = script && fs.existsSync(script)
  ? false
  : "kelvogen_convert.js was not built (the WebAssembly build needs emscripten, node-acorn and KELVOGEN_WASM on)";

// Stylesheets as bytes, each with the name it is chosen under.
const workedExample = path.resolve(realworld, "../worked_example.css");
const stylesheets = [
  { name: "worked_example", bytes: () => fs.readFileSync(workedExample) },
  { name: "shop-lf", bytes: () => fs.readFileSync(path.join(realworld, "shop-lf.css")) },
  { name: "Admin-CRLF", bytes: () => fs.readFileSync(path.join(realworld, "admin-crlf.css")) },
  // Not UTF-8, so read as Windows-1252: é, the euro sign and a curly quote.
  { name: "windows-1252", bytes: () => Buffer.from([
    ...Buffer.from('a::before { content: "caf'), 0xe9, 0x20, 0x80, 0x20, 0x93,
    ...Buffer.from('x" }\r\n.b { margin: 0 }\r\n')]) },
  { name: "hostile", bytes: () => Buffer.from(hostileCss) },
];

const counts = (page) => page.$eval("#counts", (e) => e.textContent);

// Waits until the page shows a document or an error, and returns the error.
async function settled(page) {
  await page.waitForSelector("body[data-complete], #error:not([hidden])", { timeout: 120_000 });
  return page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
}

async function choose(page, url, file) {
  await page.goto(url);
  await (await page.$("#chooser")).uploadFile(file);
  return settled(page);
}

// The file the browser saved into folder under name, once it is complete.
async function saved(folder, name) {
  const file = path.join(folder, name);
  for (let i = 0; i < 600; i++) {
    const partial = fs.readdirSync(folder).some((f) => /\.(crdownload|part)$/.test(f));
    if (fs.existsSync(file) && !partial) return fs.readFileSync(file);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${name} was not saved in ${folder}: ${fs.readdirSync(folder).join(", ")}`);
}

describe(`viewer converting a stylesheet in ${browserKind}`, { skip: skip ?? noScript }, () => {
  let browser, context, page, folder, downloads, url;
  const dialogs = [];

  before(async () => {
    folder = temporaryFolder();
    // The page and the converter side by side, as in share/kelvo/.
    const kelvo = path.join(folder, "kelvo");
    downloads = path.join(folder, "downloads");
    fs.mkdirSync(kelvo);
    fs.mkdirSync(downloads);
    fs.copyFileSync(path.join(shareDir, "kelvo_view.html"), path.join(kelvo, "kelvo_view.html"));
    fs.copyFileSync(script, path.join(kelvo, "kelvogen_convert.js"));
    url = pathToFileURL(path.join(kelvo, "kelvo_view.html")).href;
    browser = await launchBrowser();
    context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
    page = await context.newPage();
    page.on("dialog", (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  });
  after(async () => browser?.close());

  test("offers stylesheets in the file chooser", async () => {
    await page.goto(url);
    assert.match(await page.$eval("#chooser", (e) => e.accept), /(^|,)\.css(,|$)/);
    assert.match(await page.$eval("#converts", (e) => e.textContent), /Nothing leaves this machine/);
  });

  test("shows what the program's document shows and saves the program's bytes under its name", async () => {
    for (const { name, bytes } of stylesheets) {
      const sources = path.join(folder, name);
      fs.mkdirSync(sources);
      const expectedFile = convert(sources, name, bytes());
      const expected = fs.readFileSync(expectedFile);
      const documentName = path.basename(expectedFile);

      assert.equal(await choose(page, url, expectedFile), "", name);
      const wanted = { counts: await counts(page), rules: await shownRules(page) };

      assert.equal(await choose(page, url, path.join(sources, name + ".css")), "", name);
      assert.deepEqual({ counts: await counts(page), rules: await shownRules(page) }, wanted, name);
      assert.equal(await page.$eval("#title", (e) => e.textContent), documentName, name);
      assert.equal(await page.$eval("#save", (e) => e.download), documentName, name);
      await page.click("#save");
      assert.ok((await saved(downloads, documentName)).equals(expected), `${name}: the saved bytes differ`);
    }
    await assertNothingRan(page);
    assert.deepEqual(dialogs, []);
  });

  test("offers nothing to save for a document it did not convert", async () => {
    await choose(page, url, path.join(folder, "shop-lf", "shop-lf.css"));
    assert.equal(await page.$eval("#save", (e) => e.hidden), false);
    await choose(page, url, path.join(realworld, "shop-lf.xml"));
    assert.equal(await page.$eval("#save", (e) => e.hidden), true);
  });
});

describe(`viewer without its converter in ${browserKind}`, { skip: skip ?? false }, () => {
  let browser, page, folder;

  before(async () => {
    folder = temporaryFolder();
    browser = await launchBrowser();
    page = await browser.newPage();
  });
  after(async () => browser?.close());

  test("does not offer stylesheets, says why, and refuses one that is dropped on it", async () => {
    // share/ of the source tree holds the page alone.
    await page.goto(viewerUrl);
    assert.doesNotMatch(await page.$eval("#chooser", (e) => e.accept), /css/);
    assert.match(await page.$eval("#converts", (e) => e.textContent), /kelvogen_convert\.js.*is not/);
    const stylesheet = path.join(folder, "plain.css");
    fs.writeFileSync(stylesheet, "a { color: red }\n");
    const error = await choose(page, viewerUrl, stylesheet);
    assert.match(error, /^plain\.css: this page cannot convert a stylesheet/);
    assert.equal(await page.$eval("#save", (e) => e.hidden), true);
  });
});
