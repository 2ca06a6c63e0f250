// How the viewer page reads a document: the same rules as the browser's own
// XML parser finds, refusals of documents that declare entities or another
// document type, the page's own messages, and the declared encoding.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browserKind, convert, launchBrowser, missingTool, viewerUrl } from "./browser.mjs";
import { assertNothingRan, fixtures, hostileCss, realworld, shownRules, temporaryFolder } from "./shown.mjs";

const skip = await missingTool();
const prolog = '<?xml version="1.0" ?>\r\n<?xml-stylesheet type="text/xsl" href="kelvo_view.xsl" ?>\r\n' +
               '<!DOCTYPE kelvo SYSTEM "kelvo.dtd">\r\n';

// In the page: the rules that the browser's XML parser finds in text, the
// way a reader of the kelvo vocabulary takes them, or "error" or "not kelvo".
function browserRules(text) {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  if (doc.getElementsByTagName("parsererror").length) return "error";
  if (doc.documentElement.nodeName !== "kelvo") return "not kelvo";
  const rules = [];
  for (const style of doc.documentElement.children) {
    if (style.nodeName !== "style") continue;
    const rule = { selectors: [], properties: [] };
    for (const item of style.children) {
      if (item.nodeName === "selector") rule.selectors.push(item.textContent);
      if (item.nodeName === "property") rule.properties.push([item.getAttribute("name") || "", item.textContent]);
    }
    rules.push(rule);
  }
  return rules;
}

// In the page: what the viewer's reader makes of the same text.
function viewerRules(text) {
  const got = window.kelvoViewer.readAll(new TextEncoder().encode(text));
  if (got.error) return got.error.startsWith("This is XML, but not a kelvo document") ? "not kelvo" : "error";
  return got.rules.map(({ selectors, properties }) => ({ selectors, properties }));
}

// Well-formed and malformed documents whose reading a hand-made reader could get wrong.
const traps = [
  // what text is: references, CDATA, comments and instructions inside, nested elements
  "<kelvo><style><selector>a<!-- c -->b<?p x?><![CDATA[<&>]]><i>i</i></selector></style></kelvo>",
  "<kelvo><style><selector>&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;</selector></style></kelvo>",
  "<kelvo><style><property name='a\r\nb\tc&#10;d&#13;'>x\ry\r\nz&#13;</property></style></kelvo>",
  "<kelvo><style><selector/><property name='n'/></style><style/><other><style/></other></kelvo>",
  "<kelvo><style><style><selector>inner</selector></style><selector>outer</selector></style></kelvo>",
  "<kelvo xmlns='urn:x'><style ><selector\r\n>a</selector\t></style></kelvo >",
  "<kelvo><k:style xmlns:k='urn:k'><selector>a</selector></k:style><é/></kelvo>",
  "<?xml version='1.0' encoding='utf-8' standalone='yes'?><!-- c --><?p?>\n<kelvo/>\n<!-- end -->",
  "<kelvo><style><selector>\u202Ea\u200B\u{1F600}</selector></style></kelvo>",
  // malformed: each must be refused
  "<kelvo><style><selector>a&nbsp;b</selector></style></kelvo>",
  prolog + "<kelvo><style><selector>a&nbsp;b</selector></style></kelvo>",
  "<kelvo><style><selector>a]]>b</selector></style></kelvo>",
  "<kelvo><style><k:x>t</k:x></style></kelvo>",
  "<kelvo><style><selector>&#0;&#xD800;</selector></style></kelvo>",
  "<kelvo><style><selector>\u0001\uFFFE</selector></style></kelvo>",
  "<kelvo></kelvo><kelvo/>",
  "<kelvo></kelvo>x",
  " <?xml version='1.0'?><kelvo/>",
  "<kelvo><?xml x?></kelvo>",
  "<kelvo><!-- a -- b --></kelvo>",
  "<kelvo><!-- a ---></kelvo>",
  "<kelvo a='1' a='2'/>",
  "<kelvo a='<'/>",
  "<kelvo a=\"x\"b=\"y\"/>",
  "<kelvo xmlns:a=''/>",
  "<kelvo><style><selector>a</selector></style>",
  "<kelvo><style></selector></style></kelvo>",
  "<kelvo></ kelvo>",
  "<kelvo>&#65</kelvo>",
  "<kelvo>&amp</kelvo>",
  "<kelvo><style>a < b</style></kelvo>",
  "<?xml version='1.0' standalone='maybe'?><kelvo/>",
  "<kelvo><!ENTITY x 'y'></kelvo>",
  // another root
  "<html><kelvo/></html>",
];

describe(`reading documents in ${browserKind}`, { skip: skip ?? false }, () => {
  let browser, page, folder, server, requests = 0, port;

  before(async () => {
    folder = temporaryFolder();
    // A server that documents name; any request to it is a fault.
    server = http.createServer((request, response) => {
      requests++;
      response.writeHead(200, { "content-type": "application/xml-dtd" }).end('<!ENTITY x "fetched">');
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
    browser = await launchBrowser();
    page = await browser.newPage();
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  // Opens bytes as the file name through the chooser; returns the message or "".
  async function open(name, bytes, { wait = "body[data-complete], #error:not([hidden])", timeout = 120_000 } = {}) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    await page.goto(viewerUrl);
    await (await page.$("#chooser")).uploadFile(file);
    await page.waitForSelector(wait, { timeout });
    return page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  }

  test("finds the rules that the browser's XML parser finds, and refuses what it refuses", async () => {
    await page.goto(viewerUrl);
    const texts = [...traps];
    for (const { file } of fixtures) {
      texts.push(fs.readFileSync(convert(folder, path.basename(file, ".css"),
                                         fs.readFileSync(path.join(realworld, file))), "utf8"));
    }
    texts.push(fs.readFileSync(convert(folder, "hostile", hostileCss), "utf8"));
    for (const text of texts) {
      const expected = await page.evaluate(browserRules, text);
      assert.deepEqual(await page.evaluate(viewerRules, text), expected, JSON.stringify(text.slice(0, 200)));
    }
  });

  test("refuses at once a document that declares entities or names another document type, and loads nothing", async () => {
    const site = `http://127.0.0.1:${port}`;
    const bomb = "<!DOCTYPE kelvo [<!ENTITY e \"" + "x".repeat(50_000) + "\">]>\n<kelvo><style><selector>" +
                 "&e;".repeat(20_000) + "</selector></style></kelvo>\n";
    const cases = [
      { name: "bomb.xml", text: bomb, says: /declares a document type of its own \(an internal subset/ },
      { name: "passwd.xml", text: '<!DOCTYPE kelvo [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n<kelvo><style><selector>&x;</selector></style></kelvo>',
        says: /declares a document type of its own/ },
      { name: "parameter.xml", text: prolog.replace('"kelvo.dtd">', `"kelvo.dtd" [<!ENTITY % p SYSTEM "${site}/p.dtd"> %p;]>`) + "<kelvo/>",
        says: /declares a document type of its own/ },
      { name: "public.xml", text: `<!DOCTYPE kelvo PUBLIC "-//x//kelvo//EN" "${site}/kelvo.dtd">\n<kelvo/>`,
        says: /names a document type other than kelvogen's \(<!DOCTYPE kelvo PUBLIC/ },
      { name: "remote.xml", text: `<!DOCTYPE kelvo SYSTEM "${site}/kelvo.dtd">\n<kelvo/>`, says: /other than kelvogen's/ },
      { name: "html.xml", text: "<!DOCTYPE html>\n<kelvo/>", says: /other than kelvogen's/ },
      { name: "late.xml", text: "<kelvo><!ENTITY x 'y'></kelvo>", says: /not well-formed XML: a declaration inside the root element at line 1, column 8/ },
    ];
    for (const { name, text, says } of cases) {
      // The limit catches a parser that expands the entities; a refusal takes milliseconds.
      const message = await open(name, text, { timeout: 15_000 });
      assert.ok(message.startsWith(name + ": "), message);
      assert.match(message, says, name);
      assert.equal((await shownRules(page)).length, 0, name);
      await assertNothingRan(page);
    }
    assert.equal(requests, 0);
  });

  test("says in its own words what is wrong with a file, with the line and column", async () => {
    const cases = [
      { name: "empty.xml", bytes: "", says: /^empty\.xml: The file is empty \(0 bytes\)/ },
      { name: "blank.xml", bytes: " \r\n", says: /holds only white space/ },
      { name: "text.xml", bytes: "a { color: red }", says: /not well-formed XML: text before the root element at line 1, column 1\.$/ },
      { name: "broken.xml", bytes: prolog + "<kelvo>\r\n<style>\r\n    <selector>a</style>\r\n</kelvo>",
        says: /not well-formed XML: the end tag <\/style> where <\/selector> belongs at line 6, column 16\.$/ },
      { name: "cut.xml", bytes: prolog + "<kelvo>\r\n<style>", says: /the document ends before <\/style> at line 5/ },
      { name: "other.xml", bytes: "<html><body>x</body></html>", says: /not a kelvo document: its root element is <html>, not <kelvo>/ },
      { name: "latin.xml", bytes: Buffer.from("<kelvo><style><selector>caf\xe9</selector></style></kelvo>", "latin1"),
        says: /not valid UTF-8, the encoding of a document that declares none/ },
      { name: "said.xml", bytes: Buffer.concat([Buffer.from("<?xml version='1.0' encoding='utf-8'?><kelvo>"), Buffer.from([0xff]),
                                                Buffer.from("</kelvo>")]), says: /not valid UTF-8, the encoding it declares/ },
      { name: "unknown.xml", bytes: "<?xml version='1.0' encoding='x-martian'?><kelvo/>",
        says: /declares the encoding "x-martian", which this browser cannot read/ },
    ];
    for (const { name, bytes, says } of cases) {
      const message = await open(name, bytes);
      assert.match(message, says, name);
      assert.ok(message.startsWith(name + ": "), message);
      assert.doesNotMatch(message, /rendering|kelvo_view\.html/, name);
      assert.equal((await shownRules(page)).length, 0, name);
    }
  });

  test("reads a document in the encoding it declares or its byte order mark gives", async () => {
    const text = (declaration) => `${declaration}<kelvo><style><selector>caf\u00e9 \u20ac</selector></style></kelvo>`;
    const utf16 = (string, bigEndian) => {
      const bytes = Buffer.from("\ufeff" + string, "utf16le");
      return bigEndian ? bytes.swap16() : bytes;
    };
    const cases = [
      { name: "utf8-bom.xml", bytes: Buffer.from("\ufeff" + text("")) },
      { name: "utf16le.xml", bytes: utf16(text("<?xml version='1.0' encoding='UTF-16'?>"), false) },
      { name: "utf16be.xml", bytes: utf16(text("<?xml version='1.0' encoding='UTF-16'?>"), true) },
      { name: "utf16-no-declaration.xml", bytes: utf16(text(""), false) },
      { name: "cp1252.xml", bytes: Buffer.from(text("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n")
        .replace("\u20ac", "\x80"), "latin1") },
      // Browsers read ISO-8859-1 as windows-1252, where 0x80 is the euro sign.
      { name: "latin1.xml", bytes: Buffer.from(text("<?xml version='1.0' encoding='ISO-8859-1'?>").replace("\u20ac", "\x80"), "latin1") },
    ];
    for (const { name, bytes } of cases) {
      assert.equal(await open(name, bytes), "", name);
      assert.deepEqual((await shownRules(page))[0].selectors, ["caf\u00e9 \u20ac"], name);
    }
  });

  test("reads in slices on the page where no worker can start, with the same rules", async () => {
    const rules = 20_000;
    let text = prolog + "<kelvo>\r\n";
    for (let i = 1; i <= rules; i++) text += `<style>\r\n    <selector>.r${i}</selector>\r\n    <property name="margin">${i}px</property>\r\n</style>\r\n`;
    text += "</kelvo>\r\n";
    const file = path.join(folder, "sliced.xml");
    fs.writeFileSync(file, text);
    const other = await browser.newPage();
    try {
      await other.evaluateOnNewDocument(() => { delete window.Worker; });
      await other.goto(viewerUrl + "#rule-" + rules);
      await (await other.$("#chooser")).uploadFile(file);
      await other.waitForSelector("body[data-complete], #error:not([hidden])", { timeout: 120_000 });
      assert.equal(await other.evaluate(() => typeof window.Worker), "undefined");
      assert.equal(await other.$eval("#counts", (e) => e.textContent), "20,000 rules · 20,000 selectors · 20,000 properties");
      assert.deepEqual((await shownRules(other)).at(-1).selectors, [".r20000"]);
    } finally {
      await other.close();
    }
  });
});
