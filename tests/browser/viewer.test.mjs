// The viewer page, kelvo_view.html, opened from file:// in a real browser,
// with documents that the built program made from the fixture stylesheets.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createRequire } from "node:module";
import { browserKind, convert, launchBrowser, missingTool, openInViewer, shareDir, viewerUrl }
  from "./browser.mjs";
import { assertNothingRan, fixtures, hostileCss, hostileRules, realworld, shownRules, temporaryFolder }
  from "./shown.mjs";

const skip = await missingTool();
const axeSource = skip ? "" : fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// In the page: the contrast ratio between the background of el and that of its nearest ancestor with one.
function highlightContrast(el) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const background = (e) => {
    for (; e; e = e.parentElement) {
      const colour = getComputedStyle(e).backgroundColor;
      if (!/rgba\(.*, 0\)$|transparent/.test(colour)) return colour;
    }
    return "rgb(255, 255, 255)";
  };
  const [a, b] = [luminance(background(el)), luminance(background(el.parentElement))];
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}
const number = (n) => new Intl.NumberFormat("en-US").format(n);

describe(`viewer in ${browserKind}`, { skip: skip ?? false }, () => {
  let browser, page, folder;
  const documents = {};
  const dialogs = [];

  before(async () => {
    folder = temporaryFolder();
    for (const { file } of fixtures) {
      documents[file] = convert(folder, path.basename(file, ".css"),
                                fs.readFileSync(path.join(realworld, file)));
    }
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on("dialog", (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  });
  after(async () => browser?.close());

  test("shows the counts and the rules of every fixture", async () => {
    for (const { file, rules, selectors, properties } of fixtures) {
      await openInViewer(page, documents[file]);
      const counts = await page.$eval("#counts", (e) => e.textContent);
      assert.equal(counts, `${rules} rules · ${selectors} selectors · ${properties} properties`, file);
      const shown = await shownRules(page);
      assert.equal(shown.length, rules, file);
      assert.deepEqual(shown.map((r) => r.id), shown.map((r, i) => `rule-${i + 1}`), file);
      assert.equal(shown[6].heading, "Rule 7", file);
    }
  });

  test("shows a known rule with its selectors and properties", async () => {
    for (const file of ["shop-lf.css", "shop-crlf.css"]) {
      await openInViewer(page, documents[file]);
      const rule = (await shownRules(page))[6];
      assert.deepEqual(rule.selectors, [".grid > .card + .card"], file);
      assert.deepEqual(rule.properties, [["margin-left", "calc(var(--radius) * 2)"]], file);
    }
  });

  test("collapses line feeds and indentation, with the raw text in the tooltip", async () => {
    const cases = [
      { file: "shop-lf.css", shown: '@charset "UTF-8"; @import url("fonts.css"); :root',
        title: 'In the document: "\\n@charset \\"UTF-8\\";\\n@import url(\\"fonts.css\\");\\n\\n:root"' },
      { file: "shop-crlf.css", shown: '@charset "UTF-8";@import url("fonts.css");:root', title: "" },
    ];
    for (const { file, shown, title } of cases) {
      await openInViewer(page, documents[file]);
      const rule = (await shownRules(page))[0];
      assert.equal(rule.selectors[0], shown, file);
      assert.equal(rule.selectorTitles[0], title, file);
    }
    // The toggle shows the text as the document holds it.
    await openInViewer(page, documents["shop-lf.css"]);
    await page.click("#raw");
    const raw = await page.$eval("#rule-1 li code", (e) => e.textContent);
    assert.equal(raw, '\n@charset "UTF-8";\n@import url("fonts.css");\n\n:root');
  });

  test("filters by selector, property or value, ignoring case, and keeps the filter in the address", async () => {
    const cases = [
      { filter: "grid", numbers: [7, 11] },            // a selector, and a property name
      { filter: "GRID", numbers: [7, 11] },
      { filter: "margin-left", numbers: [7] },         // a property name
      { filter: "#0A7CFF", numbers: [1] },             // a value
      { filter: '"utf-8"; @import', numbers: [1] },    // across a collapsed line feed
      { filter: "no such text", numbers: [] },
    ];
    await openInViewer(page, documents["shop-lf.css"]);
    for (const { filter, numbers } of cases) {
      await page.$eval("#filter", (e) => { e.value = ""; });
      await page.type("#filter", filter);
      const shown = await shownRules(page);
      assert.deepEqual(shown.map((r) => r.id), numbers.map((n) => `rule-${n}`), filter);
      assert.equal(await page.$eval("#matches", (e) => e.textContent),
                   `${numbers.length} rule${numbers.length === 1 ? "" : "s"} of 14 match`, filter);
      assert.equal(new URL(page.url()).searchParams.get("filter"), filter);
    }
  });

  test("a linked filter applies when the document is opened", async () => {
    await openInViewer(page, documents["shop-crlf.css"], "?filter=Card");
    assert.equal(await page.$eval("#filter", (e) => e.value), "Card");
    assert.deepEqual((await shownRules(page)).map((r) => r.id), ["rule-7", "rule-8", "rule-12"]);
  });

  test("the filter has the focus once a document is open, / goes back to it and Esc clears it", async () => {
    await openInViewer(page, documents["shop-lf.css"]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "filter");
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "filter");
    await page.keyboard.type("grid");
    assert.equal((await shownRules(page)).length, 2);
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#filter", (e) => e.value), "");
    assert.equal((await shownRules(page)).length, 14);
    assert.equal(new URL(page.url()).searchParams.has("filter"), false);
  });

  test("#rule-N brings that rule on screen, also past a filter that hides it", async () => {
    await openInViewer(page, documents["shop-lf.css"], "?filter=grid#rule-12");
    assert.equal(await page.$eval("#filter", (e) => e.value), "");
    const onScreen = () => page.$eval("#rule-12", (e) => {
      const box = e.getBoundingClientRect();
      return e.classList.contains("target") && box.top >= 0 && box.top < innerHeight;
    });
    assert.equal(await onScreen(), true);
    await page.evaluate(() => { location.hash = "#rule-1"; });
    await page.waitForFunction(() => document.getElementById("rule-1").classList.contains("target"));
    await page.click("#rule-12 h2 a");
    await page.waitForFunction(() => location.hash === "#rule-12");
    assert.equal(await onScreen(), true);
  });

  test("shows markup, entities and ]]> in a document as text and runs none of it", async () => {
    const document = convert(folder, "hostile", hostileCss);
    await openInViewer(page, document);
    const shown = await shownRules(page);
    assert.deepEqual(shown.map(({ selectors, properties }) => ({ selectors, properties })), hostileRules);
    await page.type("#filter", "<b");
    assert.equal((await shownRules(page)).length, 1);
    await page.hover("#rule-2 td:last-child");
    await assertNothingRan(page);
    assert.deepEqual(dialogs, []);
  });

  test("reads a large document in pieces and gets the same rules as reading it whole", async () => {
    // Each document is over a megabyte, so it is read in pieces where it can be;
    // in every rule, the comment, the CDATA section and the nested rule hold a
    // "</style>" that does not end a rule at the top: cut there, a piece would
    // lose or split rules. The filler puts most cutting points inside them.
    const rules = 15000;
    const body = (i) => `<style>\r\n    <selector>.r${i}</selector>\r\n    <property name="margin">${i}px</property>\r\n</style>\r\n\r\n`;
    const many = (extra = "") => Array.from({ length: rules }, (_, i) => extra + body(i + 1)).join("");
    const filler = "x".repeat(400);
    const prolog = '<?xml version="1.0" ?>\r\n<!DOCTYPE kelvo SYSTEM "kelvo.dtd">\r\n<kelvo>\r\n\r\n';
    const cases = [
      { name: "plain", text: prolog + many() + "</kelvo>\r\n", rules, last: ".r15000" },
      { name: "comment", text: prolog + many(`<!-- ${filler} </style> -->`) + "</kelvo>\r\n", rules, last: ".r15000" },
      { name: "cdata", text: prolog + many(`<style><selector><![CDATA[${filler}</style>]]></selector></style>`) + "</kelvo>\r\n",
        rules: 2 * rules, last: ".r15000" },
      { name: "nested", text: prolog + many(`<style><style>${filler}</style><selector>n</selector></style>`) + "</kelvo>\r\n",
        rules: 2 * rules, last: ".r15000" },
    ];
    for (const c of cases) {
      const file = path.join(folder, c.name + ".xml");
      fs.writeFileSync(file, c.text);
      assert.ok(c.text.length > 1 << 20);
      await page.goto("about:blank");
      await openInViewer(page, file, "#rule-" + c.rules);
      assert.match(await page.$eval("#counts", (e) => e.textContent), new RegExp(`^${number(c.rules)} rules · `), c.name);
      assert.deepEqual((await shownRules(page)).at(-1).selectors, [c.last], c.name);
      assert.equal(await page.$eval(`#rule-${c.rules}`, (e) => e.classList.contains("target")), true, c.name);
    }
    // A fault past the first piece is found, and no rules stay on show.
    const broken = path.join(folder, "broken-late.xml");
    fs.writeFileSync(broken, prolog + many() + "<style><selector>x</style></kelvo>\r\n");
    await page.goto(viewerUrl);
    await (await page.$("#chooser")).uploadFile(broken);
    await page.waitForSelector("#error:not([hidden])", { timeout: 120_000 });
    assert.match(await page.$eval("#error", (e) => e.textContent), /not well-formed XML/);
    assert.equal((await shownRules(page)).length, 0);
  });

  test("over http, opens the document that ?doc= names", async () => {
    // The page and the document from one local server, as a web server would give them.
    const files = { "/kelvo_view.html": path.join(shareDir, "kelvo_view.html"),
                    "/docs/shop.xml": documents["shop-lf.css"] };
    const server = http.createServer((request, response) => {
      const file = files[new URL(request.url, "http://x").pathname];
      if (!file) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "content-type": file.endsWith(".xml") ? "application/xml" : "text/html" });
      response.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const base = `http://127.0.0.1:${server.address().port}/kelvo_view.html`;
    try {
      await page.goto(`${base}?doc=docs/shop.xml&filter=grid#rule-11`);
      await page.waitForSelector("body[data-complete]");
      assert.equal(await page.$eval("#title", (e) => e.textContent), "shop.xml");
      assert.deepEqual((await shownRules(page)).map((r) => r.id), ["rule-7", "rule-11"]);
      assert.equal(await page.$eval("#rule-11", (e) => e.classList.contains("target")), true);

      await page.goto(`${base}?doc=docs/missing.xml`);
      await page.waitForSelector("#error:not([hidden])");
      assert.match(await page.$eval("#error", (e) => e.textContent), /docs\/missing\.xml: .* 404/);
    } finally {
      server.close();
    }
  });

  test("says what is wrong with a file that is not a kelvo document", async () => {
    const cases = [
      { name: "broken.xml", text: "<kelvo><style><selector>a</style></kelvo>", says: "not well-formed XML" },
      { name: "other.xml", text: "<html><body>x</body></html>", says: "root element is <html>" },
      { name: "script.xml", text: "<kelvo><style><selector>a<script>window.ran=1</script></selector></style>",
        says: "not well-formed XML" },
    ];
    for (const { name, text, says } of cases) {
      const file = path.join(folder, name);
      fs.writeFileSync(file, text);
      await page.goto(viewerUrl);
      await (await page.$("#chooser")).uploadFile(file);
      await page.waitForSelector("#error:not([hidden])");
      const message = await page.$eval("#error", (e) => e.textContent);
      assert.ok(message.startsWith(name + ": ") && message.includes(says), message);
      assert.equal((await shownRules(page)).length, 0, name);
      await assertNothingRan(page);
    }
  });

  test("puts a framework-size document in the page a page at a time", async () => {
    let css = "";
    for (let i = 1; i <= 5000; i++) css += `.c${i}, .d${i} { margin: ${i}px; color: red }\n`;
    const document = convert(folder, "large", css);
    await openInViewer(page, document);
    assert.equal(await page.$eval("#counts", (e) => e.textContent),
                 "5,000 rules · 10,000 selectors · 10,000 properties");
    assert.equal((await shownRules(page)).length, 50);
    // The next page comes as the reader scrolls to the end.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.waitForFunction(() => document.querySelectorAll("main section").length >= 100);

    await page.type("#filter", "4321px");
    assert.deepEqual((await shownRules(page)).map((r) => r.id), ["rule-4321"]);
    await page.$eval("#filter", (e) => { e.value = ""; });
    await page.type("#filter", "d43");
    assert.equal(await page.$eval("#matches", (e) => e.textContent), "111 rules of 5,000 match");

    // A rule far down comes first on its own page, and the earlier ones on demand.
    await page.goto("about:blank");
    await openInViewer(page, document, "#rule-4321");
    assert.equal((await shownRules(page))[0].id, "rule-4321");
    await page.click("#earlier");
    assert.equal((await shownRules(page))[0].id, "rule-4271");
  });

  test("rules with hundreds of selectors or properties show a hundred until asked, and fewer fill a page", async () => {
    const declarations = Array.from({ length: 900 }, (_, i) => `--v${i}: ${i}`).join("; ");
    const selectors = Array.from({ length: 300 }, (_, i) => `.s${i}`).join(", ");
    let css = `:root { ${declarations} }\n`.repeat(10) + `${selectors} { margin: 0 }\n`;
    for (let i = 1; i <= 300; i++) css += `.c${i} { margin: ${i}px }\n`;
    await openInViewer(page, convert(folder, "wide", css));
    const shown = await shownRules(page);
    assert.equal(shown[0].properties.length, 101);   // and the row of the button
    assert.equal(shown[0].properties[100][0], "Show all 900 properties");
    assert.ok(shown.length < 10, `${shown.length} rules in the first page`);
    await page.click("#rule-1 button.all");
    const rows = (await shownRules(page))[0].properties;
    assert.equal(rows.length, 900);
    assert.deepEqual(rows[899], ["--v899", "899"]);

    await page.goto("about:blank");
    await openInViewer(page, path.join(folder, "wide.xml"), "#rule-11");
    assert.equal((await shownRules(page)).find((r) => r.id === "rule-11").selectors.length, 100);
    assert.equal(await page.$eval("#rule-11 li button.all", (e) => e.textContent), "Show all 300 selectors");
    await page.click("#rule-11 li button.all");
    const chips = (await shownRules(page)).find((r) => r.id === "rule-11").selectors;
    assert.deepEqual([chips.length, chips[299]], [300, ".s299"]);
  });

  test("every control shows where the focus is", async () => {
    await openInViewer(page, documents["shop-lf.css"]);
    // From the top of the page, as after a reload, through every control.
    await page.evaluate(() => document.activeElement.blur());
    await page.click("h1");
    const seen = [];
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press("Tab");
      seen.push(await page.evaluate(() => {
        const focused = document.activeElement;
        // The file input is hidden inside its label, which shows the focus for it.
        const shown = focused.id === "chooser" ? focused.parentElement : focused;
        const style = getComputedStyle(shown);
        return { id: focused.id, outline: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2 };
      }));
    }
    for (const id of ["chooser", "filter", "raw", "dense"]) {
      assert.deepEqual(seen.find((s) => s.id === id), { id, outline: true }, JSON.stringify(seen));
    }
  });

  test("at phone width the header folds and a linked rule lands below it, as at desktop width", async () => {
    const cases = [{ width: 375, height: 700, sticky: false }, { width: 1200, height: 900, sticky: true }];
    try {
      for (const { width, height, sticky } of cases) {
        await page.setViewport({ width, height });
        await openInViewer(page, documents["shop-lf.css"], "#rule-12");
        const { header, top, position } = await page.evaluate(() => {
          const box = document.querySelector("header").getBoundingClientRect();
          return { header: box.bottom, top: document.getElementById("rule-12").getBoundingClientRect().top,
                   position: getComputedStyle(document.querySelector("header")).position };
        });
        assert.equal(position === "sticky", sticky, `${width}: ${position}`);
        assert.ok(top >= Math.max(header, 0) && top < height / 2, `${width}: the rule at ${top}, the header ends at ${header}`);
      }
    } finally {
      await page.setViewport({ width: 800, height: 600 });
    }
  });

  test("has a contrast of at least 4.5:1 and no other accessibility fault in every state", async () => {
    const states = [
      { name: "no document", open: async () => page.goto(viewerUrl) },
      { name: "a document", open: async () => openInViewer(page, documents["shop-lf.css"]) },
      { name: "filtered", open: async () => openInViewer(page, documents["shop-lf.css"], "?filter=grid") },
      { name: "raw white space", open: async () => {
        await openInViewer(page, documents["shop-lf.css"], "?filter=o");
        await page.click("#raw");
      } },
      { name: "CSS text", open: async () => {
        await openInViewer(page, documents["shop-lf.css"], "?filter=o");
        await page.click("#dense");
      } },
      { name: "no match", open: async () => openInViewer(page, documents["shop-lf.css"], "?filter=zzz") },
      { name: "an error", open: async () => {
        await page.goto(viewerUrl);
        await (await page.$("#chooser")).uploadFile(path.join(realworld, "shop-lf.css"));
        await page.waitForSelector("#error:not([hidden])");
      } },
    ];
    for (const { name, open } of states) {
      await open();
      await page.evaluate(axeSource);
      const faults = await page.evaluate(async () => {
        const found = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21aa"] } });
        return { checked: found.passes.some((p) => p.id === "color-contrast"),
                 violations: found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.failureSummary + " " + n.html).join("; ")}`) };
      });
      assert.deepEqual(faults, { checked: true, violations: [] }, name);
    }
  });

  test("filter highlights stand out from the text around them in every view", async () => {
    for (const view of ["", "raw", "dense"]) {
      await openInViewer(page, documents["shop-lf.css"], "?filter=import");
      if (view) await page.click("#" + view);
      const ratios = await page.$$eval("main mark", (marks, f) => marks.map((m) => new Function(`return ${f}`)()(m)),
                                       highlightContrast.toString());
      assert.ok(ratios.length > 0, view);
      for (const ratio of ratios) assert.ok(ratio >= 1.4, `${view || "plain"}: ${ratio}`);
    }
  });

  test("shows bidi and other invisible characters as marks that name them", async () => {
    const file = path.join(folder, "bidi.xml");
    fs.writeFileSync(file, "<kelvo><style><selector>a\u202Eb\u200Bc\u00ADd</selector>" +
                           "<property name='content'>x&#x2066;y</property></style></kelvo>");
    await openInViewer(page, file);
    const shown = await page.$$eval("main code, main td", (els) => els.map((e) =>
      ({ text: e.textContent, marks: [...e.querySelectorAll(".ctl")].map((m) => m.title) })));
    assert.deepEqual(shown[0], { text: "aU+202EbU+200BcU+00ADd", marks: [
      "U+202E RIGHT-TO-LEFT OVERRIDE, not shown by itself", "U+200B ZERO WIDTH SPACE, not shown by itself",
      "U+00AD SOFT HYPHEN, not shown by itself"] });
    assert.equal(shown[2].text, "xU+2066y");
    // The filter still finds the text and marks it around the control.
    await page.type("#filter", "a\u202Eb");
    assert.equal(await page.$eval("main mark", (e) => e.textContent), "aU+202Eb");
  });

  test("says so when the document has no rules or the filter keeps none", async () => {
    const file = path.join(folder, "none.xml");
    fs.writeFileSync(file, "<kelvo></kelvo>");
    const cases = [
      { file, query: "", says: "The document has no rules." },
      { file: documents["shop-lf.css"], query: "?filter=%20No%20Such ", says: "No rule matches \u201cNo Such\u201d." },
    ];
    for (const { file, query, says } of cases) {
      await openInViewer(page, file, query);
      assert.equal(await page.$eval("#empty", (e) => (e.hidden ? "" : e.textContent)), says);
    }
    await page.type("#filter", "\b\b\b\b\b\b\b");
    await page.$eval("#filter", (e) => { e.value = "grid"; e.dispatchEvent(new Event("input")); });
    assert.equal(await page.$eval("#empty", (e) => e.hidden), true);
  });

  test("the CSS text view shows a declaration a line, filters and highlights, and is dense", async () => {
    await openInViewer(page, documents["shop-lf.css"], "?filter=card");
    await page.click("#dense");
    const lines = (id) => page.$eval(id, (e) => [...e.children].map((c) => c.textContent));
    assert.deepEqual(await lines("#rule-7"), ["7", ".grid > .card + .card {", "margin-left: calc(var(--radius) * 2); }"]);
    assert.deepEqual(await page.$$eval("main section", (s) => s.map((e) => e.id)), ["rule-7", "rule-8", "rule-12"]);
    assert.deepEqual(await page.$$eval("#rule-7 mark", (m) => m.map((e) => e.textContent)), ["card", "card"]);
    // A rule without declarations, and the way back.
    await page.$eval("#filter", (e) => { e.value = ""; e.dispatchEvent(new Event("input")); });
    await page.click("#dense");
    assert.equal(await page.$eval("#rule-7 li code", (e) => e.textContent), ".grid > .card + .card");

    let css = "";
    for (let i = 1; i <= 300; i++) css += `.c${i} > a:hover { color: red; margin: ${i}px; padding: 0 }\n`;
    await page.setViewport({ width: 1200, height: 900 });
    try {
      await openInViewer(page, convert(folder, "dense", css));
      await page.click("#dense");
      const visible = await page.$$eval("main .decl", (els) => els.filter((e) => {
        const box = e.getBoundingClientRect();
        return box.top >= document.querySelector("header").getBoundingClientRect().bottom && box.bottom <= innerHeight;
      }).length);
      assert.ok(visible >= 35, `${visible} declarations on screen`);
    } finally {
      await page.setViewport({ width: 800, height: 600 });
    }
  });

  test("the filter narrows rules that arrive while a large document is still being read", async () => {
    const rules = 60_000;
    const parts = ['<?xml version="1.0" ?>\r\n<kelvo>\r\n'];
    for (let i = 1; i <= rules; i++) parts.push(`<style>\r\n    <selector>.r${i}</selector>\r\n    <property name="x">${i % 7 ? "a" : "seven"}</property>\r\n</style>\r\n`);
    parts.push("</kelvo>\r\n");
    const file = path.join(folder, "growing.xml");
    fs.writeFileSync(file, parts.join(""));
    await page.goto(viewerUrl);
    await (await page.$("#chooser")).uploadFile(file);
    await page.waitForSelector("body[data-ready]");
    await page.keyboard.type("seven");
    await page.waitForSelector("body[data-complete]", { timeout: 120_000 });
    assert.equal(await page.$eval("#matches", (e) => e.textContent), `${number(Math.floor(rules / 7))} rules of ${number(rules)} match`);
    assert.equal(await page.$eval("#filter", (e) => e.value), "seven");
  });

  test("Save as CSS gives the stylesheet that kelvo_to_css.xsl writes, which converts to the same document", async () => {
    const viaXsl = (file) => execFileSync("xsltproc", ["--nonet", "--novalid", path.join(shareDir, "kelvo_to_css.xsl"), "-"],
                                          { input: execFileSync("xmllint", ["--nonet", "--dropdtd", file]) }).toString();
    const cases = [...fixtures.map(({ file }) => documents[file]), convert(folder, "hostile-back", hostileCss),
                   convert(folder, "empty-selectors", " {a:b}\r\nx{} , {c:d}{e:f}")];
    for (const file of cases) {
      await openInViewer(page, file);
      assert.equal(await page.$eval("#save-css", (e) => e.hidden), false, file);
      const css = await page.evaluate(() => window.kelvoViewer.stylesheetText());
      assert.equal(css, viaXsl(file), file);
      // The documents with LF line ends hold line breaks in property names, which XML reads as spaces.
      const again = fs.readFileSync(convert(folder, "back", css));
      if (!/-lf\.xml$/.test(file)) assert.deepEqual(again, fs.readFileSync(file), file);
      assert.equal(fs.readFileSync(convert(folder, "back2", viaXsl(path.join(folder, "back.xml")))).toString(), again.toString(), file);
    }
  });
});
