// libFuzzer harness: for every input, comment removal, normalisation and the
// whole conversion (by the one pass and by the marking pass, with each scan)
// must equal the literal reference. Built with the
// invariant checks of the comment removal on. A crash or difference
// input is replayed by passing its file as an argument.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Reference.h"
#include "comments/modComments.h"
#include "modDocument.h"
#include "modMain.h"
#include "modMarking.h"
#include "modOnePass.h"
#include "modShortLines.h"

using namespace kelvogen::impl;

namespace {

void ExpectSame(const char* step, const std::string& got,
                const std::string& expected) {
  if (got == expected) return;
  std::fprintf(stderr, "%s differs from the reference\n", step);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string css(reinterpret_cast<const char*>(data), size);
  const std::string stripped = reference::StripComments(css);
  ExpectSame("StripComments", StripComments(css), stripped);
  // The general removal also on texts the single pass would do, and under
  // tunings that reach in small texts what crowded, unlucky or huge ones
  // meet: shared runs as small as possible, hashes under which texts often
  // or always collide, and wide positions.
  struct Tuned {
    const char* step;
    CommentRemovalTuning tuning;
  };
  static const Tuned kTunings[] = {
      {"StripCommentsRepeatedly", {}},
      {"StripCommentsRepeatedly with runs of 1", {1, kMersenneModulus, false}},
      {"StripCommentsRepeatedly with runs of 3, modulus 7", {3, 7, false}},
      {"StripCommentsRepeatedly with runs of 2, all hashes alike",
       {2, 1, false}},
      {"StripCommentsRepeatedly with runs of 1, modulus 13, wide positions",
       {1, 13, true}},
  };
  for (const Tuned& tuned : kTunings) {
    ExpectSame(tuned.step, StripCommentsRepeatedly(css, tuned.tuning),
               stripped);
  }
  ExpectSame("NormalizeStylesheet", NormalizeStylesheet(css),
             reference::NormalizeStylesheet(css));
  const std::string document = reference::ConvertStylesheet(css);
  // The one pass where it takes the text, and the marking pass on every
  // text, each with both scans.
  ExpectSame("ConvertStylesheet", ConvertStylesheet(css), document);
  ExpectSame("ConvertStylesheet byte by byte",
             ConvertStylesheet(css, ByteScan::Scalar), document);
  ExpectSame("ConvertReadOnlyStylesheet", ConvertReadOnlyStylesheet(css),
             document);
  ExpectSame("ConvertStylesheetByMarking", ConvertStylesheetByMarking(css),
             document);
  ExpectSame("ConvertStylesheetByMarking byte by byte",
             ConvertStylesheetByMarking(css, ByteScan::Scalar), document);
  // Handed out in pieces as the program writes it, small enough that most
  // lines end one.
  std::string joined;
  ConvertStylesheetInPieces(
      css, [&joined](std::string_view piece) { joined += piece; }, size % 97);
  ExpectSame("ConvertStylesheetInPieces", joined, document);
  joined.clear();
  ConvertReadOnlyStylesheetInPieces(
      css, [&joined](std::string_view piece) { joined += piece; }, size % 89,
      ByteScan::Scalar);
  ExpectSame("ConvertReadOnlyStylesheetInPieces byte by byte", joined,
             document);
  // Whether the one pass takes the text, as a whole document's survey and
  // the check before pieces (at each width) answer it, with each scan.
  const bool takes = GoesInOnePass(css, ByteScan::Scalar);
  for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
    bool alike = true;
    for (const WindowWidth width : {WindowWidth::Sse2, WindowWidth::Avx2}) {
      if (!MachineHas(width)) continue;
      const OnePassSurvey survey = SurveyForOnePass(css, scan, width);
      const bool surveyed = !survey.LoneReturn && CommentsGoInOnePass(css);
      alike = alike && surveyed == takes &&
              survey.SizeBound == OnePassSizeBound(css, ByteScan::Scalar) &&
              GoesInOnePass(css, scan, width) == takes;
    }
    if (!alike) {
      std::fprintf(stderr, "the one pass's survey and check disagree\n");
      std::abort();
    }
  }
  if (takes) {
    if (OnePassSizeBound(css, ByteScan::Scalar) < document.size()) {
      std::fprintf(stderr, "one-pass bound is below the document\n");
      std::abort();
    }
    // Each width of the one pass's windows that the processor has.
    for (const WindowWidth width : {WindowWidth::Sse2, WindowWidth::Avx2}) {
      if (!MachineHas(width)) continue;
      DocumentBuffer written;
      WriteInOnePass(css, written, ByteScan::Vector, width);
      written.Text.resize(written.Used);
      ExpectSame("WriteInOnePass at each width", written.Text, document);
    }
  }
  // The short line writers against the general ones on the input's first
  // bytes, as a selector text and as a declaration; told that the text is
  // plain where the one pass's windows would find no byte to look at.
  const std::string head =
      css.substr(0, std::min(css.size(), kLongestShortText)) +
      std::string(kSlack, ',');
  const std::string_view text =
      std::string_view(head).substr(0, head.size() - kSlack);
  const bool mayLook = std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n') || u >= 0x80 || c == '&' ||
           c == '<' || c == '>' || c == '"';
  });
  for (const bool selectors : {true, false}) {
    DocumentBuffer general;
    if (selectors) {
      PutSelectorLines(general, text, ByteScan::Scalar);
    } else {
      PutPropertyLine(general, text, ByteScan::Scalar);
    }
    for (const bool plain : {false, !mayLook}) {
      DocumentBuffer shortly;
      if (selectors) {
        PutShortSelectorLines(shortly, text, plain);
      } else {
        PutShortPropertyLine(shortly, text, plain);
      }
      ExpectSame("the short line writers", shortly.Text.substr(0, shortly.Used),
                 general.Text.substr(0, general.Used));
    }
  }
  // The one pass over the comment-free text, and the document bound it
  // counts: never below the document, never far above it.
  const std::string marked = MarkBraces(NormalizeStylesheet(css), RuleMarker);
  for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
    const MarkedStylesheet pass = MarkStylesheet(css, scan);
    ExpectSame("MarkStylesheet", pass.Text, marked);
    const std::size_t bound = DocumentSizeBound(pass.Counts);
    if (bound < document.size() || bound > document.size() + 6 * css.size()) {
      std::fprintf(stderr, "document bound %zu is off for %zu bytes\n", bound,
                   document.size());
      std::abort();
    }
  }
  return 0;
}
