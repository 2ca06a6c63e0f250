// The shipped kelvo document type and view: every document kelvogen writes
// is valid, what the format forbids is rejected, and the view shows all of a
// document's text as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Charset.h"
#include "ConversionCases.h"
#include "PathologicalFamilies.h"
#include "TestSupport.h"
#include "modMain.h"

using namespace kelvogen::impl;

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "<?xml version=\"1.0\" ?>\r\n<!DOCTYPE kelvo SYSTEM \"kelvo.dtd\">\r\n";

TEST(Vocabulary, RealWorldStylesheetsGiveValidDocuments) {
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(FixturePath("realworld"))) {
    if (entry.path().extension() != ".css") continue;  // golden documents
    SCOPED_TRACE(entry.path().filename().string());
    const std::string document = ConvertStylesheet(ReadFileBytes(entry.path()));
    EXPECT_EQ(XmlDocumentErrors(document), "");
    EXPECT_NE(document.find("<style>"), std::string::npos);
    ++checked;
  }
  EXPECT_GE(checked, 6u);
}

TEST(Vocabulary, DocumentTypeAcceptsWhatTheFormatAllows) {
  const std::string_view bodies[] = {
      "<kelvo></kelvo>",
      "<kelvo><style></style></kelvo>",
      "<kelvo><style><selector/></style></kelvo>",
      "<kelvo><style><property name=\"\"/></style></kelvo>",
      "<kelvo><style><selector>a</selector><selector>b</selector>"
      "<property name=\"c\">d</property></style></kelvo>",
  };
  for (const std::string_view body : bodies) {
    EXPECT_EQ(XmlDocumentErrors(kHeader + std::string(body)), "") << body;
  }
}

TEST(Vocabulary, DocumentTypeRejectsWhatTheFormatForbids) {
  const std::string_view bodies[] = {
      // a selector after a property
      "<kelvo><style><property name=\"a\">b</property>"
      "<selector>c</selector></style></kelvo>",
      // a property without its name
      "<kelvo><style><property>b</property></style></kelvo>",
      // text outside the elements that hold text
      "<kelvo><style>loose</style></kelvo>",
      "<kelvo>loose</kelvo>",
      // nesting and unknown elements or attributes
      "<kelvo><style><style/></style></kelvo>",
      "<kelvo><selector>a</selector></kelvo>",
      "<kelvo><style><selector><b>a</b></selector></style></kelvo>",
      "<kelvo><rule/></kelvo>",
      "<kelvo><style id=\"1\"/></kelvo>",
      "<kelvo><style><property name=\"a\" value=\"b\"/></style></kelvo>",
      // another root
      "<style/>",
  };
  for (const std::string_view body : bodies) {
    EXPECT_NE(XmlDocumentErrors(kHeader + std::string(body)), "") << body;
  }
}

// The document without its document type, as the documented routes hand it
// on: xmllint --nonet --dropdtd reads nothing that the document names.
ProcessResult DropDocumentType(const fs::path& document) {
  return RunProcess("xmllint", {"--nonet", "--dropdtd", document.string()});
}

// Renders a document into HTML through the shipped view, the documented way.
ProcessResult RenderDocument(const TemporaryFolder& folder,
                             const fs::path& document) {
  const ProcessResult plain = DropDocumentType(document);
  if (plain.exitStatus != 0) return plain;
  const fs::path untyped = folder.path() / "untyped.xml";
  WriteFileBytes(untyped, plain.out);
  return RunProcess("xsltproc", {"--nonet", "--novalid",
                                 SharedFilePath("kelvo_view.xsl").string(),
                                 untyped.string()});
}

std::string RenderView(const TemporaryFolder& folder, std::string_view css) {
  const fs::path document = folder.path() / "doc.xml";
  WriteFileBytes(document, ConvertStylesheet(std::string(css)) + "\r\n");
  const ProcessResult run = RenderDocument(folder, document);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// A document made by someone else may name local files in its document type;
// neither the rendering nor the validation route may put them anywhere.
TEST(Vocabulary, DocumentedRoutesReadNothingADocumentNames) {
  TemporaryFolder folder;
  const fs::path secret = folder.path() / "secret.txt";
  WriteFileBytes(secret, "SECRET-3141");
  const std::string url = "file://" + secret.string();
  WriteFileBytes(folder.path() / "names.dtd",
                 "<!ENTITY s SYSTEM \"" + url + "\">");
  const std::string documents[] = {
      // an external entity
      "<!DOCTYPE kelvo [<!ENTITY s SYSTEM \"" + url +
          "\">]>\n<kelvo><style><selector>&s;</selector></style></kelvo>",
      // a parameter entity that reads the file as declarations
      "<!DOCTYPE kelvo [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]>\n<kelvo/>",
      // a document type of its own that declares the entity
      "<!DOCTYPE kelvo SYSTEM \"names.dtd\">\n<kelvo><style><selector>&s;"
      "</selector></style></kelvo>",
      // XInclude
      "<kelvo xmlns:xi=\"http://www.w3.org/2001/XInclude\"><style><selector>"
      "<xi:include href=\"" +
          url + "\" parse=\"text\"/></selector></style></kelvo>",
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    const fs::path document = folder.path() / "hostile.xml";
    WriteFileBytes(document, text);
    const ProcessResult rendered = RenderDocument(folder, document);
    EXPECT_EQ(rendered.out.find("SECRET"), std::string::npos) << rendered.out;
    EXPECT_EQ(rendered.err.find("SECRET"), std::string::npos) << rendered.err;
    const ProcessResult plain = DropDocumentType(document);
    const fs::path untyped = folder.path() / "untyped.xml";
    WriteFileBytes(untyped, plain.out);
    const ProcessResult valid = RunProcess(
        "xmllint", {"--nonet", "--noout", "--dtdvalid",
                    SharedFilePath("kelvo.dtd").string(), untyped.string()});
    EXPECT_EQ((plain.out + plain.err + valid.out + valid.err).find("SECRET"),
              std::string::npos);
  }
}

// Returns the stylesheet that kelvo_to_css.xsl makes of a document, by the
// documented route.
std::string StylesheetOf(const TemporaryFolder& folder,
                         const std::string& document) {
  const fs::path file = folder.path() / "round.xml";
  WriteFileBytes(file, document);
  const ProcessResult plain = DropDocumentType(file);
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  const fs::path untyped = folder.path() / "untyped.xml";
  WriteFileBytes(untyped, plain.out);
  const ProcessResult css =
      RunProcess("xsltproc", {"--nonet", "--novalid",
                              SharedFilePath("kelvo_to_css.xsl").string(),
                              untyped.string()});
  EXPECT_EQ(css.exitStatus, 0) << css.err;
  return css.out;
}

// The stylesheets of the fixtures, the examples and the fuzzer's seeds (the
// shared conversion cases, a small text of every pathological family and
// fuzz/seeds), and of the fuzzer's corpus and the corpus of real stylesheets
// where they are on this machine.
std::vector<std::string> RoundTripStylesheets() {
  std::vector<std::string> texts;
  for (const ConversionCase& written : ConversionCases()) {
    texts.push_back(written.css);
  }
  for (const PathologicalFamily& family : PathologicalFamilies()) {
    texts.push_back(family.generate(3000));
  }
  // Rules whose selectors are empty: one alone, two, and none at all.
  texts.emplace_back(" {a:b}\r\nx{}  {c:d}");
  texts.emplace_back(" , {a:b}");
  texts.emplace_back("{a:b}");
  std::vector<fs::path> folders = {
      FixturePath(""), fs::path(KELVOGEN_SOURCE_DIR) / "examples",
      fs::path(KELVOGEN_SOURCE_DIR) / "fuzz" / "seeds",
      fs::path(KELVOGEN_BUILD_DIR) / ".." / "fuzz" / "corpus"};
  if (const char* corpus = std::getenv("KELVO_CORPUS")) {
    folders.emplace_back(corpus);
  } else if (const char* home = std::getenv("HOME")) {
    folders.push_back(fs::path(home) / ".cache" / "kelvo-corpus");
  }
  for (const fs::path& folder : folders) {
    std::error_code missing;
    for (fs::recursive_directory_iterator it(folder, missing), end;
         !missing && it != end; it.increment(missing)) {
      if (it->is_regular_file()) texts.push_back(ReadFileBytes(it->path()));
    }
  }
  return texts;
}

// Whether an XML reader gets other characters than the document holds as
// they are: a tab or line break in a property name reads as a space, and a
// lone CR as a line feed.
bool ReadsOtherwiseAsXml(std::string_view document) {
  for (std::size_t at = document.find("name=\""); at != std::string::npos;
       at = document.find("name=\"", at + 1)) {
    const std::string_view name =
        document.substr(at + 6, document.find('"', at + 6) - at - 6);
    if (name.find_first_of("\t\r\n") != std::string_view::npos) return true;
  }
  for (std::size_t at = document.find('\r'); at != std::string::npos;
       at = document.find('\r', at + 1)) {
    if (at + 1 == document.size() || document[at + 1] != '\n') return true;
  }
  return false;
}

// Converts css, makes a stylesheet of its document and converts that again,
// in folder.
void ExpectRoundTrip(const TemporaryFolder& folder, const std::string& css) {
  SCOPED_TRACE(css.substr(0, 200));
  // As the program reads a stylesheet: UTF-8, or else Windows-1252.
  const std::string document =
      ConvertStylesheet(DecodeNarrowText(css)) + "\r\n";
  const std::string once =
      ConvertStylesheet(StylesheetOf(folder, document)) + "\r\n";
  if (!ReadsOtherwiseAsXml(document)) {
    EXPECT_EQ(once, document);
  }
  EXPECT_EQ(ConvertStylesheet(StylesheetOf(folder, once)) + "\r\n", once);
}

// A stylesheet made from a document converts to that document again, where
// an XML reader gets the characters the document holds; the second round
// always gives the first round's document.
TEST(Vocabulary, StylesheetFromADocumentGivesTheDocumentBack) {
  const std::vector<std::string> texts = RoundTripStylesheets();
  // Each text takes four runs of xmllint and xsltproc, and the fuzzer's
  // corpus grows to thousands of texts, so threads share them out, each
  // with a folder of its own.
  const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    const TemporaryFolder folder;
    for (std::size_t at = next++; at < texts.size(); at = next++) {
      ExpectRoundTrip(folder, texts[at]);
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
  }
  EXPECT_GE(texts.size(), 30u);
}

constexpr std::string_view kTrickyStylesheet =
    "a > b, q[title=\"x & y\"] { content: \"<b>\"; font-family: 'A&B' }\r\n"
    "{ orphan: value }\r\n"
    "em:empty {}\r\n";

TEST(Vocabulary, ViewShowsEveryTextAsText) {
  if (!OnPath("xsltproc")) GTEST_SKIP() << "xsltproc is not installed";
  TemporaryFolder folder;
  const std::string html = RenderView(folder, kTrickyStylesheet);
  const std::string_view expected[] = {
      "3 rules",
      "<code>a &gt; b</code>",
      "<code>q[title=\"x &amp; y\"]</code>",
      "<code>em:empty</code>",
      ">content</td>",
      ">\"&lt;b&gt;\"</td>",
      ">font-family</td>",
      ">'A&amp;B'</td>",
      ">orphan</td>",
      ">value</td>",
      "no selector",
      "no properties",
  };
  for (const std::string_view text : expected) {
    EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  }
  EXPECT_EQ(html.find("<b>"), std::string::npos);  // never markup
}

TEST(Vocabulary, ViewRendersInABrowser) {
  const char* candidates[] = {"/usr/bin/chromium", "/usr/bin/chromium-browser"};
  std::string browser;
  for (const char* candidate : candidates) {
    if (::access(candidate, X_OK) == 0) browser = candidate;
  }
  if (browser.empty()) GTEST_SKIP() << "Chromium is not installed";
  if (!OnPath("xsltproc")) GTEST_SKIP() << "xsltproc is not installed";

  TemporaryFolder folder;
  const fs::path page = folder.path() / "page.html";
  WriteFileBytes(
      page, RenderView(folder,
                       ReadFileBytes(FixturePath("realworld/shop-crlf.css"))));
  const fs::path shot = folder.path() / "page.png";
  std::vector<std::string> args = {
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--hide-scrollbars",
      "--user-data-dir=" + (folder.path() / "profile").string(),
      "--window-size=1000,1400",
      "--screenshot=" + shot.string(),
      "file://" + page.string()};
  if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  ProcessOptions options;
  options.timeLimitSeconds = 120;
  const ProcessResult run = RunProcess(browser, args, options);
  ASSERT_TRUE(fs::exists(shot)) << run.err;
  if (const char* keep = std::getenv("KELVOGEN_KEEP_SCREENSHOT")) {
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  }
  const ProcessResult colours =
      RunProcess(KELVOGEN_TESTS_DIR "/png_colours.py", {shot.string()});
  ASSERT_EQ(colours.exitStatus, 0) << colours.err;
  EXPECT_GT(std::stoi(colours.out), 8) << "the page looks blank";
}

}  // namespace
