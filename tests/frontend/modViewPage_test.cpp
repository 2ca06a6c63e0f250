// The page that --view writes: the viewer with the document in it, inert.
#include "modViewPage.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

TEST(modViewPage, Base64MatchesTheStandardsExamples) {
  // Lengths 0 to 6 meet each remainder of three: one byte left over ends in ==, two in =, none
  // without padding.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Base64(std::string(bytes.data(), bytes.size())), expected)
        << bytes;
  }
  // every bit of a byte counts, a zero byte too
  EXPECT_EQ(Base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(modViewPage, PutsTheDocumentInAnElementNoBrowserRunsOrReads) {
  const std::string viewer =
      "<html><head><script src=\"kelvogen_convert.js\"></script></head>"
      "<body><script>run()</script></body></html>";
  // Base64 has no angle brackets, so the document's own closing script tag cannot end the element;
  // the name stays readable and is escaped instead.
  const std::string page =
      ViewPage(viewer, "</script><script>alert(1)</script>", "a\"<b>&.xml");
  // The script with a src is gone, and the document stands before the inline script, which can
  // thus find it when it runs.
  EXPECT_EQ(page,
            "<html><head></head><body>\n"
            "<script type=\"application/octet-stream\" id=\"kelvo-document\" "
            "data-name=\"a&quot;&lt;b&gt;&amp;.xml\">"
            "PC9zY3JpcHQ+PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==</script>"
            "<script>run()</script></body></html>");
}

TEST(modViewPage, TheShippedViewerLoadsNothingOnceTheDocumentIsIn) {
  const std::string page = ViewPage(
      ReadFileBytes(SharedFilePath("kelvo_view.html")), "<kelvo/>", "site.xml");
  EXPECT_EQ(page.find(" src="), std::string::npos);
  EXPECT_NE(
      page.find("id=\"kelvo-document\" data-name=\"site.xml\">PGtlbHZvLz4="),
      std::string::npos);
}

TEST(modViewPage, NamesAPageAfterTheDocumentAndItsWholePath) {
  const std::string one = ViewPageName("a/site.xml", "/");
  EXPECT_TRUE(one.starts_with("site.xml-")) << one;
  EXPECT_TRUE(one.ends_with(".html")) << one;
  EXPECT_EQ(one.size(), std::string("site.xml-0123456789abcdef.html").size());
  EXPECT_EQ(ViewPageName("a/site.xml", "/"), one);
  EXPECT_NE(ViewPageName("b/site.xml", "/"), one);
  EXPECT_TRUE(ViewPageName("C:\\x\\site.xml", "\\/").starts_with("site.xml-"));
}

// A document's name may take all 255 bytes a file name has; its page's name
// must fit too, and not end inside a character.
TEST(modViewPage, NamesAPageThatFitsForTheLongestDocumentName) {
  const std::string suffix = "-0123456789abcdef.html";
  const std::string ascii(251, 'y');
  std::string accented;  // "é" is two bytes: the cut falls inside one
  while (accented.size() < 250) accented += "\xC3\xA9";
  // Whole names of 255, 254 and 233 bytes. The suffix takes 22, which leaves 233: the first is cut
  // there, the second at 232, where an é starts, and the third just fits.
  for (const std::string& stem : {ascii, accented, std::string(229, 'z')}) {
    const std::string document = stem + ".xml";
    const std::string page = ViewPageName("dir/" + document, "/");
    EXPECT_LE(page.size(), 255u) << page;
    const std::string kept = page.substr(0, page.size() - suffix.size());
    EXPECT_TRUE(document.starts_with(kept)) << page;
    EXPECT_GE(kept.size(), 232u) << page;
    // UTF-8 continuation bytes are 10xxxxxx, so the first byte left out must not be one. For a
    // name kept whole this reads the string's terminating zero.
    EXPECT_NE(static_cast<unsigned char>(document[kept.size()]) & 0xC0, 0x80)
        << page;
  }
  // The two differ only in the last byte, past the cut, so the digits must come from the whole
  // path.
  EXPECT_NE(ViewPageName("a/" + ascii + ".xml", "/"),
            ViewPageName("a/" + ascii + ".xmm", "/"));
}

}  // namespace
