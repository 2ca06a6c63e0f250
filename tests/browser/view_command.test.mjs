// `kelvogen --view`: the page it writes to the cache folder and hands to the
// desktop's opener, opened from file:// in a real browser as the opener would.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { browserKind, launchBrowser, missingTool } from "./browser.mjs";
import { assertNothingRan, fixtures, hostileCss, hostileRules, realworld, shownRules, temporaryFolder }
  from "./shown.mjs";

const skip = await missingTool();

describe(`kelvogen --view in ${browserKind}`, { skip: skip ?? false }, () => {
  let browser, page, folder, opened;
  const requests = [];

  // Runs kelvogen --view on stylesheets, with an xdg-open that notes what it
  // is given; returns the pages it was given.
  function view(...stylesheets) {
    fs.rmSync(opened, { force: true });
    execFileSync(process.env.KELVOGEN_PROGRAM, ["--no-dialog", "--view", ...stylesheets], {
      stdio: "pipe",
      env: { ...process.env, PATH: `${folder}/bin:${process.env.PATH}`, XDG_CACHE_HOME: `${folder}/cache` },
    });
    return fs.readFileSync(opened, "utf8").trim().split("\n");
  }

  before(async () => {
    folder = temporaryFolder();
    opened = path.join(folder, "opened");
    fs.mkdirSync(path.join(folder, "bin"));
    fs.writeFileSync(path.join(folder, "bin", "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`,
                     { mode: 0o755 });
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("request", (request) => requests.push(request.url()));
  });
  after(async () => browser?.close());

  async function show(file) {
    requests.length = 0;
    await page.goto(pathToFileURL(file).href);
    await page.waitForSelector("body[data-complete], #error:not([hidden])", { timeout: 60_000 });
    assert.equal(await page.$eval("#error", (e) => e.textContent), "");
    // Nothing but the page itself and the worker the page makes from its own script.
    assert.deepEqual(requests.filter((url) => url !== pathToFileURL(file).href && !url.startsWith("blob:")), []);
  }

  test("opens each saved document in the viewer, in a page of its own in the cache folder", async () => {
    const stylesheets = fixtures.slice(0, 2).map(({ file }) => {
      const copy = path.join(folder, file);
      fs.copyFileSync(path.join(realworld, file), copy);
      return copy;
    });
    const pages = view(...stylesheets);
    assert.equal(pages.length, 2);
    for (const [i, file] of pages.entries()) {
      assert.ok(file.startsWith(path.join(folder, "cache", "kelvogen", "view") + "/"), file);
      assert.equal(fs.statSync(path.dirname(file)).mode & 0o777, 0o700);
      await show(file);
      const { rules, selectors, properties } = fixtures[i];
      assert.equal(await page.$eval("#counts", (e) => e.textContent),
                   `${rules} rules · ${selectors} selectors · ${properties} properties`, file);
      assert.equal(await page.$eval("#title", (e) => e.textContent), path.basename(stylesheets[i], ".css") + ".xml");
    }
  });

  test("shows a hostile document's markup as text and runs none of it", async () => {
    const stylesheet = path.join(folder, "hostile.css");
    fs.writeFileSync(stylesheet, hostileCss + "i { content: '</script><script>window.ran=3</script>' }\r\n");
    const [file] = view(stylesheet);
    await show(file);
    const shown = await shownRules(page);
    assert.deepEqual(shown.slice(0, 2).map(({ selectors, properties }) => ({ selectors, properties })), hostileRules);
    assert.deepEqual(shown[2].properties, [["content", "'</script><script>window.ran=3</script>'"]]);
    await assertNothingRan(page);
  });
});
