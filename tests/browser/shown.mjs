// Reads what a reader sees of a kelvo view in the page, the same way for the
// viewer page and for the HTML that kelvo_view.xsl makes.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const realworld = path.resolve(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname),
                                      "../fixtures/realworld");

// The fixture stylesheets, what the program makes of them, and one rule of each.
export const fixtures = [
  { file: "shop-lf.css", rules: 14, selectors: 16, properties: 21 },
  { file: "shop-crlf.css", rules: 14, selectors: 16, properties: 21 },
  { file: "blog-lf.css", rules: 9, selectors: 13, properties: 17 },
  { file: "blog-crlf.css", rules: 9, selectors: 13, properties: 17 },
  { file: "admin-lf.css", rules: 7, selectors: 9, properties: 17 },
  { file: "admin-crlf.css", rules: 7, selectors: 9, properties: 17 },
];

// Texts that would be markup or script if a view wrote them as HTML.
export const hostileCss =
  "<script>window.ran = 'script'</script>, q[title=\"&amp; ]]>\"] { <img src=x onerror=window.ran=1>: ]]> }\r\n" +
  "b { content: <b onmouseover=window.ran=2>bold</b> ]]&gt }\r\n";
export const hostileRules = [
  { selectors: ["<script>window.ran = 'script'</script>", 'q[title="&amp; ]]>"]'],
    properties: [["<img src=x onerror=window.ran=1>", "]]>"]] },
  { selectors: ["b"], properties: [["content", "<b onmouseover=window.ran=2>bold</b> ]]&gt"]] },
];

export function temporaryFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kelvo-view-test-"));
  process.on("exit", () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The visible rules: number, id, selectors and properties as shown, and the
// tooltips that hold the raw text.
export function shownRules(page) {
  return page.$$eval("main section", (sections) =>
    sections
      .filter((s) => !s.hidden && s.offsetParent !== null)
      .map((s) => ({
        id: s.id,
        heading: s.querySelector("h2").textContent.trim(),
        selectors: [...s.querySelectorAll("li code")].map((c) => c.textContent),
        selectorTitles: [...s.querySelectorAll("li code")].map((c) => c.title),
        properties: [...s.querySelectorAll("tr")].slice(1).map((r) =>
          [...r.cells].map((c) => c.textContent.trim())),
        propertyTitles: [...s.querySelectorAll("tr")].slice(1).map((r) => [...r.cells].map((c) => c.title)),
      })));
}

// Fails if the page made any element from document text or ran any of it.
export async function assertNothingRan(page) {
  const made = await page.$$eval("main img, main script, main b, main [onerror], main [onmouseover]",
                                 (els) => els.map((e) => e.outerHTML));
  assert.deepEqual(made, []);
  assert.equal(await page.evaluate(() => window.ran), undefined);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
