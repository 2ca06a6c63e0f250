// Measures the viewer page in headless Chromium on documents of framework and
// bundle size, made by the built program from generated stylesheets: the time
// from choosing the document to the first rules on screen and to the whole
// document read, and the time from a filter keystroke to the next frame, each also against the same measure on a
// one-rule document in the same run. The "reading" size measures keystrokes
// while a 100 MB document is still being read, in each of --browsers.
//
//   node bench/viewer.mjs [--runs 3] [--sizes framework,bundle,reading] [--browsers chromium,firefox]
//                         [--stylesheet FILE --query TEXT]...
//
// --stylesheet adds a stylesheet of one's own, such as a framework's, and
// --query the text typed into the filter for it.
//
// Needs `npm ci` in tests/browser; KELVOGEN_PROGRAM names the program
// (build/release/kelvogen by default).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { convert, launchBrowser, missingTool, sourceDir, viewerUrl } from "../tests/browser/browser.mjs";

const { values } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    sizes: { type: "string", default: "framework,bundle,reading" },
    browsers: { type: "string", default: "chromium,firefox" },
    stylesheet: { type: "string", multiple: true, default: [] },
    query: { type: "string", multiple: true, default: [] },
  },
});
const runs = Number(values.runs);
process.env.KELVOGEN_PROGRAM ??= path.join(sourceDir, "build/release/kelvogen");

const names = ["btn", "card", "nav", "form-control", "table", "modal", "alert", "badge", "dropdown", "navbar"];
const states = ["", ":hover", ":focus", ":active", ".active", ".disabled", "::before", ":not(:last-child)"];

// A rule as npm's pretty-printed framework stylesheets write it: LF line
// ends, one selector a line, two spaces of indentation.
function frameworkRule(i) {
  const base = `.${names[i % names.length]}-${i}`;
  const selectors = [base + states[i % states.length]];
  if (i % 3 === 0) selectors.push(`${base} > .${names[(i + 3) % names.length]}`);
  const colour = ((i * 7919) & 0xffffff).toString(16).padStart(6, "0");
  const declarations = [
    `color: #${colour}`,
    `padding: ${i % 7}px ${i % 11}px`,
    `border: 1px solid rgba(0, 0, 0, .${i % 10})`,
  ];
  if (i % 2 === 0) declarations.push("transition: color .15s ease-in-out, background-color .15s ease-in-out");
  if (i % 5 === 0) declarations.push(`--bs-gutter-x: ${i % 4}rem`);
  return `${selectors.join(",\n")} {\n${declarations.map((d) => `  ${d};\n`).join("")}}\n\n`;
}

// A minified-and-joined bundle with CR LF line ends, as Windows tools write it.
function bundleRule(i) {
  const colour = ((i * 7919) & 0xffffff).toString(16).padStart(6, "0");
  return `/* component ${i} */\r\n.c${i} > .item:hover, .c${i} a[href^="http"] {\r\n` +
    `  color: #${colour}; background: url(img/${i}.png) no-repeat;\r\n  margin: 0 auto !important;\r\n}\r\n` +
    `@media (max-width: 640px) { .c${i} { display: none; } }\r\n\r\n`;
}

function repeatRules(unit, { rules, bytes }) {
  const parts = [];
  let size = 0;
  for (let i = 0; rules ? i < rules : size < bytes; i++) {
    const piece = unit(i);
    parts.push(piece);
    size += piece.length;
  }
  return parts.join("");
}

const cases = [
  { name: "floor (1 rule)", group: "floor", css: () => "a { color: red }\n", query: "color" },
  { name: "Bootstrap-size (2,700 rules, LF)", group: "framework",
    css: () => repeatRules(frameworkRule, { rules: 2700 }), query: ".btn-10" },
  { name: "Bulma-size (4,500 rules, LF)", group: "framework",
    css: () => repeatRules(frameworkRule, { rules: 4500 }), query: ".btn-10" },
  { name: "50 MB bundle (CR LF)", group: "bundle",
    css: () => repeatRules(bundleRule, { bytes: 50 * 1024 * 1024 }), query: "c1234 a[href" },
];

// In the page: time from the file chooser's change to the frame after the
// first rules, and per keystroke from the input event to the next frame.
function installProbes() {
  window.benchmark = { chosen: 0, shown: 0, complete: 0 };
  const afterFrame = (key) =>
    requestAnimationFrame(() => setTimeout(() => { window.benchmark[key] ||= performance.now(); }, 0));
  document.addEventListener("change", () => { window.benchmark.chosen = performance.now(); }, true);
  new MutationObserver(() => {
    if (document.body.hasAttribute("data-ready")) afterFrame("shown");
    if (document.body.hasAttribute("data-complete")) afterFrame("complete");
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ["data-ready", "data-complete"] });
}

async function typeQuery(query) {
  const box = document.getElementById("filter");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const times = [];
  box.value = "";
  box.dispatchEvent(new Event("input"));
  await frame();
  for (let i = 1; i <= query.length; i++) {
    const start = performance.now();
    box.value = query.slice(0, i);
    box.dispatchEvent(new Event("input"));
    await frame();
    times.push(performance.now() - start);
  }
  return { times, matches: document.getElementById("matches").textContent };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(browser, document, query) {
  const loads = [];
  const completes = [];
  const keys = [];
  let matches = "";
  for (let run = 0; run < runs; run++) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    await page.evaluateOnNewDocument(installProbes);
    await page.goto(viewerUrl);
    await (await page.$("#chooser")).uploadFile(document);
    await page.waitForFunction(() => window.benchmark.complete > 0, { timeout: 600_000, polling: 50 });
    const { chosen, shown, complete } = await page.evaluate(() => window.benchmark);
    loads.push(shown - chosen);
    completes.push(complete - chosen);
    const typed = await page.evaluate(typeQuery, query);
    keys.push(...typed.times);
    if (process.env.KELVOGEN_BENCH_VERBOSE) console.error(typed.times.map((t) => t.toFixed(0)).join(" "));
    matches = typed.matches;
    await page.close();
  }
  return { load: median(loads), complete: median(completes), key: median(keys), keyMax: Math.max(...keys), matches };
}

// In the page: one keystroke in the filter every 50 ms while the document is
// read, each timed from the input event to the next frame, the text cycling
// through query; returns the times.
async function typeWhileReading(query) {
  const box = document.getElementById("filter");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const times = [];
  for (let i = 0; !document.body.hasAttribute("data-complete"); i = i % query.length + 1) {
    const start = performance.now();
    box.value = query.slice(0, i);
    box.dispatchEvent(new Event("input"));
    await frame();
    times.push(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return times;
}

async function measureWhileReading(browser, document, query) {
  const completes = [];
  const keys = [];
  for (let run = 0; run < runs; run++) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    await page.evaluateOnNewDocument(installProbes);
    await page.goto(viewerUrl);
    await (await page.$("#chooser")).uploadFile(document);
    await page.waitForFunction(() => window.benchmark.shown > 0, { timeout: 600_000, polling: 50 });
    keys.push(...(await page.evaluate(typeWhileReading, query)));
    await page.waitForFunction(() => window.benchmark.complete > 0, { timeout: 600_000, polling: 50 });
    completes.push(await page.evaluate(() => window.benchmark.complete - window.benchmark.chosen));
    await page.close();
  }
  return { complete: median(completes), key: median(keys), keyMax: Math.max(...keys), keys: keys.length };
}

const skip = await missingTool("chromium");
if (skip) {
  console.error(`bench/viewer.mjs: ${skip}`);
  process.exit(1);
}
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kelvo-viewer-bench-"));
process.on("exit", () => fs.rmSync(folder, { recursive: true, force: true }));
values.stylesheet.forEach((file, i) => {
  cases.push({ name: path.basename(file), group: "own", css: () => fs.readFileSync(file),
               query: values.query[i] ?? "button" });
});
const groups = new Set(["floor", "own", ...values.sizes.split(",")]);
const browser = await launchBrowser("chromium");
const rows = [];
for (const [i, c] of cases.entries()) {
  if (!groups.has(c.group)) continue;
  const document = convert(folder, `case${i}`, c.css());
  const mb = fs.statSync(document).size / (1024 * 1024);
  rows.push({ ...c, mb, ...(await measure(browser, document, c.query)) });
}
await browser.close();

const floor = rows[0];
const ms = (x) => x.toFixed(0);
console.log(`Viewer in headless Chromium, median of ${runs} runs; × floor is against the one-rule document.`);
console.log("| document | document MB | first rules ms | × floor | all read ms | ms per keystroke (median / max) | × floor | matches |");
console.log("|---|---|---|---|---|---|---|---|");
for (const r of rows) {
  console.log(`| ${r.name} | ${r.mb.toFixed(1)} | ${ms(r.load)} | ${(r.load / floor.load).toFixed(1)} | ${ms(r.complete)} | ` +
              `${ms(r.key)} / ${ms(r.keyMax)} | ${(r.key / floor.key).toFixed(1)} | ${r.matches} |`);
}

if (groups.has("reading")) {
  const css = repeatRules(bundleRule, { bytes: 48.7 * 1024 * 1024 });
  const document = convert(folder, "reading", css);
  const mb = fs.statSync(document).size / (1024 * 1024);
  console.log(`Keystrokes in the filter while a ${mb.toFixed(0)} MB document is read, median of ${runs} runs; ` +
              "× floor is against a keystroke on the one-rule document in Chromium.");
  console.log("| browser | all read ms | ms per keystroke (median / max) | × floor | keystrokes |");
  console.log("|---|---|---|---|---|");
  for (const kind of values.browsers.split(",")) {
    const reason = await missingTool(kind);
    if (reason) {
      console.log(`| ${kind} | skipped: ${reason} | | | |`);
      continue;
    }
    const other = await launchBrowser(kind);
    const r = await measureWhileReading(other, document, "c1234 a[href");
    await other.close();
    console.log(`| ${kind} | ${r.complete.toFixed(0)} | ${r.key.toFixed(0)} / ${r.keyMax.toFixed(0)} | ` +
                `${(r.key / rows[0].key).toFixed(1)} | ${r.keys} |`);
  }
}
