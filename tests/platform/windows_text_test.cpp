// The Windows adapter's text handling, which runs the same on any system:
// the argument text cut from a command line, and UTF-16 file names.
#include <gtest/gtest.h>

#include "Utf16.h"
#include "WindowsCommandLine.h"

namespace {

TEST(ArgumentTextOfCommandLine, Table) {
  const struct {
    std::string_view commandLine, argumentText;
  } cases[] = {
      {"kelvogen.exe Site.css", "Site.css"},
      {"kelvogen.exe", ""},
      {"kelvogen.exe   ", ""},
      {"\"C:\\Program Files\\kelvogen.exe\" Site.css", "Site.css"},
      {"\"C:\\Program Files\\kelvogen.exe\"Site.css", "Site.css"},
      {"kelvogen.exe \t  Site.css  ", "Site.css  "},  // only leading blanks go
      // Explorer quotes a path with blanks; Windows allows no quote in a name
      {"kelvogen.exe \"C:\\My Styles\\Site.css\"", "C:\\My Styles\\Site.css"},
      {"\"kelvogen.exe\" \"C:\\a b.css\"", "C:\\a b.css"},
      // anything else stays as it stands
      {"kelvogen.exe My Styles\\Site.css", "My Styles\\Site.css"},
      {"kelvogen.exe \"a b\" c.css", "\"a b\" c.css"},
      {"kelvogen.exe \"a\"b\".css\"", "\"a\"b\".css\""},
      {"kelvogen.exe \"a.css", "\"a.css"},
      {"kelvogen.exe a.css\"", "a.css\""},
      {"kelvogen.exe \"\"", ""},
      {"\"unclosed name", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArgumentTextOfCommandLine(c.commandLine), c.argumentText)
        << c.commandLine;
  }
}

TEST(Utf16, RoundTripsEveryUnitSequence) {
  const std::u16string names[] = {
      u"",
      u"Site.css",
      u"Stile f\u00fcr \u00dcmlaute",
      u"\u65e5\u672c.css",
      u"\U0001F3A8.css",  // a pair of surrogates
      u"a\xD800"
      u"b",
      u"\xDC00",  // unpaired ones, allowed in Windows names
      u"\xDBFF\xDBFF\xDFFF",
  };
  for (const std::u16string& name : names) {
    EXPECT_EQ(WideText(NarrowText(name)), name);
  }
  EXPECT_EQ(NarrowText(u"f\u00fcr \U0001F3A8"), "f\xC3\xBCr \xF0\x9F\x8E\xA8");
}

TEST(Utf16, ReplacesBytesThatStartNoCharacter) {
  const struct {
    std::string_view utf8;
    std::u16string wide;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                                // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82\xAC", u"\u20AC"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideText(c.utf8), c.wide);
}

}  // namespace
