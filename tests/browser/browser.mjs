// Starts the system's browsers for the browser tests and the viewer bench,
// without a browser download, and makes kelvo documents with the built program.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, "../..");
export const shareDir = path.join(sourceDir, "share");
export const viewerUrl = pathToFileURL(path.join(shareDir, "kelvo_view.html")).href;

// The browsers the tests can drive, each found through its setting or on PATH.
const browsers = {
  chromium: { setting: "KELVOGEN_CHROMIUM", names: ["chromium", "chromium-browser", "google-chrome"] },
  firefox: { setting: "KELVOGEN_FIREFOX", names: ["firefox-esr", "firefox"] },
};

// The browser the tests run in: KELVOGEN_BROWSER, Chromium by default.
export const browserKind = process.env.KELVOGEN_BROWSER || "chromium";

export function findBrowser(kind = browserKind) {
  const { setting, names } = browsers[kind];
  const wanted = process.env[setting] ? [process.env[setting]] : names;
  for (const name of wanted) {
    const dirs = name.includes("/") ? [""] : (process.env.PATH || "").split(path.delimiter);
    for (const dir of dirs) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

// Why the browser tests cannot run here, or null when they can.
export async function missingTool(kind = browserKind) {
  if (!browsers[kind]) return `KELVOGEN_BROWSER=${kind} is not one of ${Object.keys(browsers).join(", ")}`;
  if (!findBrowser(kind)) {
    return `${kind} is not installed (put it on PATH or name it in ${browsers[kind].setting})`;
  }
  try {
    await import("puppeteer-core");
  } catch {
    return "puppeteer-core is not installed (run npm ci in tests/browser)";
  }
  if (!process.env.KELVOGEN_PROGRAM) return "KELVOGEN_PROGRAM does not name the built program";
  return null;
}

// A headless browser with a fresh profile, kept off the network. Firefox is
// driven over WebDriver BiDi, which Debian's firefox-esr speaks as it is.
export async function launchBrowser(kind = browserKind) {
  const { default: puppeteer } = await import("puppeteer-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `kelvo-${kind}-`));
  // The profile goes when node ends: the browser may still write to it as it closes.
  process.on("exit", () => fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }));
  if (kind === "firefox") {
    return puppeteer.launch({ browser: "firefox", executablePath: findBrowser(kind), headless: true,
                              userDataDir: profile });
  }
  const args = [
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
  ];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: findBrowser(kind), headless: true, userDataDir: profile, args });
}

// Converts css (a text) with the built program; returns the document's path.
export function convert(folder, name, css) {
  const stylesheet = path.join(folder, name + ".css");
  fs.writeFileSync(stylesheet, css);
  execFileSync(process.env.KELVOGEN_PROGRAM, [stylesheet], { stdio: "pipe" });
  return path.join(folder, name.toLowerCase() + ".xml");
}

// Opens the viewer and loads the document at file through its file chooser.
export async function openInViewer(page, file, query = "") {
  await page.goto(viewerUrl + query);
  const input = await page.$("#chooser");
  await input.uploadFile(file);
  await page.waitForSelector("body[data-complete], #error:not([hidden])", { timeout: 120_000 });
  const error = await page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  if (error) throw new Error(`the viewer did not show ${file}: ${error.slice(0, 500)}`);
}
