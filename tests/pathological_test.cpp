// Inputs built to be slow: each family is its own test, which generates the
// family's stylesheet, runs the program on it in a child process under a hard
// limit on processor time, and checks the document. The limit is a multiple
// of the processor time the program takes on the family without comments at
// the same size, measured in the same test: a slower build moves both alike,
// a busy machine hardly either (it stretches the wall clock instead), and a
// quadratic step blows through it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "PathologicalFamilies.h"
#include "TestSupport.h"

namespace {

// The sanitizer build runs the program some ten times slower, and checks
// the same code paths at a quarter of the size.
#ifndef KELVOGEN_PATHOLOGICAL_MB
#define KELVOGEN_PATHOLOGICAL_MB 4
#endif
constexpr std::size_t kSize = std::size_t{KELVOGEN_PATHOLOGICAL_MB} << 20;

// Every family costs a small multiple of the linear one at the same size (at
// most about 4 times, under the sanitizers too); a quadratic step at this
// size costs hundreds of times.
constexpr double kLimitTimesLinear = 40;
// Below this the processor time is mostly start-up, and too coarse to scale.
constexpr double kLeastLimitSeconds = 10;
// A child that waits instead of computing uses no processor time, so the
// wall clock stops it too, far beyond what any load stretches a run to.
constexpr double kWallTimesLimit = 20;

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

// What the document of each family must hold, from the stylesheet's text.
using Check =
    std::function<void(const std::string& css, const std::string& document)>;

Check EveryRuleKept(std::string_view rule, std::string_view selector) {
  return [rule, selector](const std::string& css, const std::string& d) {
    EXPECT_EQ(Count(d, "<style>"), Count(css, rule));
    EXPECT_EQ(Count(d, "<selector>" + std::string(selector) + "</selector>"),
              Count(css, rule));
  };
}

void ExpectBundle(const std::string& css, const std::string& d) {
  EXPECT_EQ(Count(d, "component"), 0u);
  EXPECT_EQ(Count(d, "<property name=\"color\">#"), Count(css, "color: #"));
}

const std::map<std::string_view, Check> kChecks = {
    {"no-comments", EveryRuleKept("a{b:c}", "a")},
    {"distinct-comments", EveryRuleKept("a{b:c}", "a")},
    {"repeated-comment", EveryRuleKept("a{b:c}", "a")},
    {"nested-comments", EveryRuleKept("x{y:z}", "x")},
    {"closing-up", EveryRuleKept("{p:v}", "a")},
    {"opener-runs",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    {"unclosed-at-end",
     [](const std::string& css, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), Count(css, "a{b:c}"));
       EXPECT_EQ(Count(d, "<selector>x</selector>"), 0u);
     }},
    {"huge-rule",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), 1u);
       EXPECT_EQ(Count(d, std::string(kSize / 2, 'v')), 1u);
     }},
    {"many-selectors",
     [](const std::string& css, const std::string& d) {
       EXPECT_EQ(Count(d, "<selector>"), Count(css, ",") + 1);
     }},
    {"many-declarations",
     [](const std::string& css, const std::string& d) {
       EXPECT_EQ(Count(d, "<property name=\"color\">red<"),
                 Count(css, "color: red;"));
     }},
    // the CRLF goes, and the CR and LF it leaves meet and become "; "
    {"cr-lf-runs",
     [](const std::string& css, const std::string& d) {
       EXPECT_EQ(Count(d, std::string(299, '\n') + "c\">"), Count(css, "c}"));
     }},
    {"real-world-bundle",
     [](const std::string& css, const std::string& d) {
       ExpectBundle(css, d);
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    {"distinct-repeated",
     [](const std::string& css, const std::string& d) {
       EveryRuleKept("a{b:c}", "a")(css, d);
       EXPECT_EQ(Count(d, "c1"), 0u);
     }},
    {"copied-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "b", "c");
     }},
    {"waiting-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"hit-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"joining-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"alike-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"alike-fronts",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"alike-long-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"alike-long-members",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"alike-crowds-in-pairs",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"appending-crowds",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"openers-alike",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "y", "z");
     }},
    {"dissolving-runs",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "y", "z");
     }},
    {"growing-remnants",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    {"descending-joins",
     [](const std::string&, const std::string& d) {
       ExpectOnlyTheRule(d, "q", "r");
     }},
    // every opener's comment runs to the end of the text
    {"descending-joins-twice",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), 0u);
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    {"slash-opener-crowds",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), 0u);
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    // it holds no rule
    {"slash-rows-before-joins",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), 0u);
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    // the one rule is left open by the "/*/" in it, and no rule stays
    {"slashes-after-joins",
     [](const std::string&, const std::string& d) {
       EXPECT_EQ(Count(d, "<style>"), 0u);
       EXPECT_EQ(XmlDocumentErrors(d), "");
     }},
    {"bundle-twice", ExpectBundle},
    {"windows-1252",
     [](const std::string& css, const std::string& d) {
       EXPECT_EQ(Count(d, "caf\xC3\xA9"), Count(css, "caf\xE9"));
     }},
};

// Runs the program on css in folder and returns its document.
ProcessResult Convert(const TemporaryFolder& folder, const std::string& css,
                      double cpuLimit) {
  WriteFileBytes(folder.path() / "input.css", css);
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.cpuTimeLimitSeconds = cpuLimit;
  options.timeLimitSeconds = cpuLimit * kWallTimesLimit;
  return RunProcess(KELVOGEN_PROGRAM, {"input.css"}, options);
}

}  // namespace

// Names the row's family where a failure prints its parameter.
void PrintTo(const PathologicalFamily& family, std::ostream* out) {
  *out << family.name;
}

namespace {

class Pathological : public testing::TestWithParam<PathologicalFamily> {};

TEST_P(Pathological, FinishesWellWithinTheLimit) {
  const PathologicalFamily& family = GetParam();
  const auto check = kChecks.find(family.name);
  ASSERT_NE(check, kChecks.end()) << "no check for this family";
  TemporaryFolder folder;

  const ProcessResult linear =
      Convert(folder, GenerateFamily("no-comments", kSize), 120);
  ASSERT_FALSE(linear.timedOut);
  ASSERT_EQ(linear.exitStatus, 0) << linear.err;
  const double limit =
      std::max(kLeastLimitSeconds, kLimitTimesLinear * linear.cpuSeconds);

  const std::string css = family.generate(kSize);
  const ProcessResult run = Convert(folder, css, limit);
  std::printf(
      "%-22s %7.2f s of processor time, %5.2f times no-comments "
      "(%.2f s); limit %.0f s\n",
      std::string(family.name).c_str(), run.cpuSeconds,
      run.cpuSeconds / std::max(linear.cpuSeconds, 1e-3), linear.cpuSeconds,
      limit);
  ASSERT_FALSE(run.timedOut)
      << "stopped at its limit of " << limit << " s of processor time";
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  check->second(css, ReadFileBytes(folder.path() / "input.xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Families, Pathological, testing::ValuesIn(PathologicalFamilies()),
    [](const testing::TestParamInfo<PathologicalFamily>& info) {
      std::string name(info.param.name);
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// The limits the rows rely on: a child that computes forever is stopped by
// its processor time, however long the wall clock says it ran; one that only
// waits is stopped by the wall clock.
TEST(PathologicalLimits, StopAChildThatNeverEnds) {
  struct Case {
    std::string name;
    std::vector<std::string> command;
    double cpuLimit, wallLimit;
    int signal;
  };
  const Case cases[] = {
      {"computing", {"sh", "-c", "while :; do :; done"}, 1, 600, SIGXCPU},
      {"waiting", {"sleep", "600"}, 1, 0.2, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options;
    options.cpuTimeLimitSeconds = c.cpuLimit;
    options.timeLimitSeconds = c.wallLimit;
    const ProcessResult run = RunProcess(
        c.command[0], {c.command.begin() + 1, c.command.end()}, options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.signal, c.signal);
  }
}

}  // namespace
