// Inputs built to be slow: each row generates a stylesheet of a few
// megabytes, runs the program on it in a child process under a hard time
// limit, and checks the document. A quadratic step would blow the limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

constexpr std::size_t kTargetSize = 4 << 20;
constexpr double kTimeLimitSeconds = 60;

// Repeats unit(i) until the text reaches about kTargetSize.
std::string Repeat(const std::function<std::string(std::size_t)>& unit) {
  std::string text;
  for (std::size_t i = 0; text.size() < kTargetSize; ++i) text += unit(i);
  return text;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// For texts whose comments swallow everything but one last rule.
void ExpectOnlyTheRule(const std::string& document, std::string_view name,
                       std::string_view value) {
  EXPECT_EQ(Count(document, "<style>"), 1u);
  EXPECT_EQ(Count(document, "<property name=\"" + std::string(name) + "\">" +
                                std::string(value) + "</property>"),
            1u);
}

struct Pathology {
  std::string_view name;
  std::function<std::string()> generate;
  std::function<void(const std::string& document)> check;
};

std::string Units(std::size_t n, std::string_view unit) {
  std::string text;
  text.reserve(n * unit.size());
  for (std::size_t i = 0; i < n; ++i) text += unit;
  return text;
}

const Pathology kPathologies[] = {
    {"no comments",
     [] { return Repeat([](std::size_t) { return "a{b:c}\r\n"; }); },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), kTargetSize / 8);
     }},
    {"many distinct comments",
     [] {
       return Repeat([](std::size_t i) {
         return "/* c" + std::to_string(i) + " */a{b:c}";
       });
     },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>a</selector>"), Count(d, "<style>"));
     }},
    {"one comment repeated",
     [] { return Repeat([](std::size_t) { return "/* same */a{b:c}"; }); },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), kTargetSize / 16);
     }},
    {"comments nested in comments",
     [] {
       return Repeat([](std::size_t i) {
         return "/* a" + std::to_string(i) + " /* b */ x{y:z}";
       });
     },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>x</selector>"), Count(d, "<style>"));
     }},
    {"removals close up into new openers",
     [] {
       return Repeat([](std::size_t i) {
         return "a//*x*/*b" + std::to_string(i) + "*/{p:v}";
       });
     },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>a</selector>"), Count(d, "<style>"));
     }},
    {"comments repeated after a nested opener",
     [] {
       const std::string half = Repeat([](std::size_t i) {
                                  return "/*c" + std::to_string(i) + "*/a{b:c}";
                                }).substr(0, kTargetSize / 2);
       const std::string whole = half.substr(0, half.rfind("/*c"));
       return "/*/**/" + whole + whole;
     },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>a</selector>"), Count(d, "<style>"));
       EXPECT_EQ(Count(d, "c1"), 0u);
     }},
    {"copies removed inside a crowd of openers",
     [] {
       std::string comments;
       for (std::size_t i = 0; comments.size() < kTargetSize / 4; ++i) {
         comments += "/*c" + std::to_string(i) + "*/";
       }
       // Each copy removed inside the crowd's comment moves the closer of
       // every opener in the crowd.
       return comments + Units(kTargetSize / 8, "/* a") + comments + "*/a{b:c}";
     },
     [](const std::string& d) { ExpectOnlyTheRule(d, "b", "c"); }},
    {"crowds of openers left waiting",
     [] {
       // One comment's copies move the closers of many crowds, which then
       // wait while the distinct comments before them go one by one.
       std::string comments;
       for (std::size_t i = 0; comments.size() < kTargetSize / 2; ++i) {
         comments += "/*c" + std::to_string(i) + "*/";
       }
       const std::string crowd = Units(40, "/* a") + "/*A*/ x */";
       return "/*A*/" + comments +
              Units(kTargetSize / 2 / crowd.size(), crowd) + "p{q:r}";
     },
     [](const std::string& d) { ExpectOnlyTheRule(d, "q", "r"); }},
    {"crowds of openers hit again and again",
     [] {
       // Every 256th comment has a copy at the end of each crowd, so the
       // crowds keep changing while the comments between wait.
       std::string comments, copies;
       for (std::size_t i = 0; comments.size() < kTargetSize / 2; ++i) {
         const std::string comment =
             (i % 256 == 0 ? "/*x" : "/*w") + std::to_string(i) + "*/";
         comments += comment;
         if (i % 256 == 0) copies += comment;
       }
       const std::string crowd = Units(512, "/* a") + copies + " end */";
       return comments + Units(kTargetSize / 2 / crowd.size() + 1, crowd) +
              "p{q:r}";
     },
     [](const std::string& d) { ExpectOnlyTheRule(d, "q", "r"); }},
    {"crowds of openers joining one after another",
     [] {
       // Each removal moves the closer of one more crowd onto the next, so
       // the stretch of openers that lose their closer keeps growing.
       std::string comments, crowds;
       for (std::size_t i = 0; crowds.size() < kTargetSize / 2; ++i) {
         const std::string comment = "/*y" + std::to_string(i) + "*/";
         comments += comment;
         crowds += Units(40, "/* a") + comment;
       }
       return comments + crowds + " end */p{q:r}";
     },
     [](const std::string& d) { ExpectOnlyTheRule(d, "q", "r"); }},
    {"crowds of openers that end alike, looked in between hits",
     [] {
       // Generations of distinct comments that end like every crowd but
       // differ further in, each generation closed by the comment that the
       // crowds end in, whose copies change all the crowds at once.
       constexpr std::size_t kGenerations = 320;
       std::vector<std::string> ends;
       for (std::size_t g = 0; g <= kGenerations; ++g) {
         ends.push_back("/*y" + std::to_string(g) + "*/");
       }
       std::string text;
       for (std::size_t g = 0; g < kGenerations; ++g) {
         for (std::size_t k = 0; k + 2 < kGenerations; ++k) {
           text +=
               "/* b" + std::to_string(g * kGenerations + k) + "/* a" + ends[g];
         }
         text += ends[g];
       }
       std::string crowd = Units(kGenerations, "/* a");
       for (const std::string& end : ends) crowd += end;
       crowd += " end */";
       for (std::size_t r = 0; text.size() < kTargetSize; ++r) {
         text += "/* c" + std::to_string(r) + crowd;
       }
       return text + "p{q:r}";
     },
     [](const std::string& d) { ExpectOnlyTheRule(d, "q", "r"); }},
    {"runs of /*/ and */*",
     [] {
       return Repeat([](std::size_t) {
         return Units(500, "/*/") + Units(500, "*/*") + "a{b:c}";
       });
     },
     [](const std::string& d) { EXPECT_EQ(XmlDocumentErrors(d), ""); }},
    {"unclosed comment at the end",
     [] {
       return Repeat([](std::size_t) { return "a{b:c}"; }) + "/* open" +
              Units(10000, "x{y:z}");
     },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>x</selector>"), 0u);
     }},
    {"single huge rule",
     [] {
       return std::string(kTargetSize, 's') +
              "{b:" + std::string(kTargetSize, 'v') + "}";
     },
     [](const std::string& d) { EXPECT_EQ(Count(d, "<style>"), 1u); }},
    {"100,000 selectors",
     [] { return Units(100000, "h1 > a.link,") + "{b:c}"; },
     [](const std::string& d) { EXPECT_EQ(Count(d, "<selector>"), 100001u); }},
    {"100,000 declarations",
     [] { return "a{" + Units(100000, "color: red;") + "}"; },
     [](const std::string& d) {
       EXPECT_EQ(Count(d, "<property name=\"color\">red<"), 100000u);
     }},
    {"runs of CR and LF around CRLF",
     [] {
       return Repeat([](std::size_t) {
         return "a{b:" + std::string(300, '\r') + "\r\n" +
                std::string(300, '\n') + "c}";
       });
     },
     // the CRLF goes, and the CR and LF it leaves meet and become "; "
     [](const std::string& d) {
       EXPECT_EQ(Count(d, std::string(299, '\n') + "c\">"),
                 Count(d, "<style>"));
     }},
};

TEST(Pathological, EachFinishesWellWithinTheLimit) {
  for (const Pathology& p : kPathologies) {
    SCOPED_TRACE(std::string(p.name));
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "input.css", p.generate());
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = kTimeLimitSeconds;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run =
        RunProcess(KELVOGEN_PROGRAM, {"input.css"}, options);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    std::printf("%-40s %6.2f s\n", std::string(p.name).c_str(), took.count());
    ASSERT_FALSE(run.timedOut) << "ran past " << kTimeLimitSeconds << " s";
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    p.check(ReadFileBytes(folder.path() / "input.xml"));
  }
}

TEST(Pathological, TheTimeLimitFires) {
  ProcessOptions options;
  options.timeLimitSeconds = 0.2;
  const ProcessResult run = RunProcess("sleep", {"30"}, options);
  EXPECT_TRUE(run.timedOut);
}

}  // namespace
