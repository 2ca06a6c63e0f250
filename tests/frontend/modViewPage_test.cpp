// The page that --view writes: the viewer with the document in it, inert.
#include "modViewPage.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

TEST(modViewPage, Base64MatchesTheStandardsExamples) {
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
  const std::string page =
      ViewPage(viewer, "</script><script>alert(1)</script>", "a\"<b>&.xml");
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

}  // namespace
