// The HTML that xsltproc makes with kelvo_view.xsl, opened from file:// in a
// real browser, for documents that the built program made.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { browserKind, convert, launchBrowser, missingTool, shareDir } from "./browser.mjs";
import { assertNothingRan, fixtures, hostileCss, hostileRules, realworld, shownRules, temporaryFolder }
  from "./shown.mjs";

function has(program) {
  try {
    execFileSync(program, ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

const skip = (await missingTool()) ?? (has("xsltproc") && has("xmllint") ? false : "xsltproc or xmllint is not installed");

describe(`XSL view in ${browserKind}`, { skip }, () => {
  let browser, page, folder;
  const pages = {};
  const dialogs = [];

  // Renders the document that the program makes of css; returns the page's URL.
  function render(name, css) {
    const document = convert(folder, name, css);
    const html = path.join(folder, name + ".html");
    // The documented route: the document type dropped first, so that nothing it names is read.
    const untyped = execFileSync("xmllint", ["--nonet", "--dropdtd", document]);
    fs.writeFileSync(html, execFileSync("xsltproc", ["--nonet", "--novalid", path.join(shareDir, "kelvo_view.xsl"), "-"],
                                        { input: untyped }));
    return pathToFileURL(html).href;
  }

  before(async () => {
    folder = temporaryFolder();
    for (const { file } of fixtures) {
      pages[file] = render(path.basename(file, ".css"), fs.readFileSync(path.join(realworld, file)));
    }
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("dialog", (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  });
  after(async () => browser?.close());

  test("shows the counts, numbered rules and a known rule", async () => {
    for (const { file, rules, selectors, properties } of fixtures) {
      await page.goto(pages[file]);
      assert.equal(await page.$eval("h1", (e) => e.textContent.trim()), `${rules} rules`, file);
      assert.equal(await page.$eval("#counts", (e) => e.textContent.trim()),
                   `${selectors} selectors · ${properties} properties`, file);
      const shown = await shownRules(page);
      assert.deepEqual(shown.map((r) => r.id), shown.map((r, i) => `rule-${i + 1}`), file);
      assert.equal(shown.length, rules, file);
      if (file.startsWith("shop")) {
        assert.deepEqual(shown[6].selectors, [".grid > .card + .card"], file);
        assert.deepEqual(shown[6].properties, [["margin-left", "calc(var(--radius) * 2)"]], file);
      }
    }
  });

  test("collapses line feeds and indentation, with the raw text in the tooltip", async () => {
    await page.goto(pages["shop-lf.css"]);
    const rule = (await shownRules(page))[0];
    assert.equal(rule.selectors[0], '@charset "UTF-8"; @import url("fonts.css"); :root');
    assert.equal(rule.selectorTitles[0], 'In the document: \n@charset "UTF-8";\n@import url("fonts.css");\n\n:root');
    await page.goto(pages["shop-crlf.css"]);
    assert.equal((await shownRules(page))[0].selectorTitles[0], "");
  });

  test("filters as one types, ignoring case, and keeps the filter in the address", async () => {
    const cases = [
      { filter: "GRID", numbers: [7, 11] },
      { filter: "#0a7cff", numbers: [1] },
      { filter: "no such text", numbers: [] },
    ];
    await page.goto(pages["shop-lf.css"]);
    for (const { filter, numbers } of cases) {
      await page.$eval("#filter", (e) => { e.value = ""; });
      await page.type("#filter", filter);
      assert.deepEqual((await shownRules(page)).map((r) => r.id), numbers.map((n) => `rule-${n}`), filter);
      assert.equal(await page.$eval("#matches", (e) => e.textContent), `${numbers.length} of 14 rules match`);
      assert.equal(new URL(page.url()).searchParams.get("filter"), filter);
    }
    await page.keyboard.press("Escape");
    assert.equal((await shownRules(page)).length, 14);
    await page.goto(pages["shop-lf.css"] + "?filter=grid");
    assert.deepEqual((await shownRules(page)).map((r) => r.id), ["rule-7", "rule-11"]);
  });

  test("#rule-N names a rule", async () => {
    await page.goto(pages["shop-lf.css"] + "#rule-12");
    assert.equal(await page.$eval("#rule-12", (e) => e.matches(":target")), true);
    assert.equal(await page.$eval("#rule-12 h2 a", (e) => e.getAttribute("href")), "#rule-12");
  });

  test("over http, a browser that still applies XSLT shows the document with its view", async (t) => {
    // The document as it is, with the view and the document type beside it.
    const document = convert(folder, "served", fs.readFileSync(path.join(realworld, "shop-lf.css")));
    const files = { "/served.xml": document, "/kelvo_view.xsl": path.join(shareDir, "kelvo_view.xsl"),
                    "/kelvo.dtd": path.join(shareDir, "kelvo.dtd") };
    const server = http.createServer((request, response) => {
      const file = files[new URL(request.url, "http://x").pathname];
      if (!file) return response.writeHead(404).end();
      response.writeHead(200, { "content-type": file.endsWith(".xsl") ? "text/xsl" : "application/xml" });
      response.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      await page.goto(`http://127.0.0.1:${server.address().port}/served.xml?filter=grid`);
      if (!(await page.$("#filter"))) {
        t.skip(`${browserKind} did not apply the XSL view`);
        return;
      }
      assert.deepEqual((await shownRules(page)).map((r) => r.id), ["rule-7", "rule-11"]);
      assert.equal(await page.$eval("#matches", (e) => e.textContent), "2 of 14 rules match");
    } finally {
      server.close();
    }
  });

  test("shows markup, entities and ]]> in a document as text and runs none of it", async () => {
    await page.goto(render("hostile", hostileCss));
    const shown = await shownRules(page);
    assert.deepEqual(shown.map(({ selectors, properties }) => ({ selectors, properties })), hostileRules);
    await page.type("#filter", "<b");
    assert.equal((await shownRules(page)).length, 1);
    await page.hover("#rule-2 td:last-child");
    await assertNothingRan(page);
    assert.deepEqual(dialogs, []);
  });
});
