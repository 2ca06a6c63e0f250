// In-memory speed of the converter and the primitives it spends its time
// in, on generated stylesheets: no file system, no process start-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Charset.h"
#include "PathologicalFamilies.h"
#include "comments/modComments.h"
#include "modMain.h"
#include "modMarking.h"
#include "modText.h"

using namespace kelvogen::impl;

namespace {

constexpr std::size_t kSize = 4 << 20;

// The texts are the families of tests/cases, the same that bench/run and the
// pathological test use.

// A bundle of the kind build tools concatenate: CRLF, a comment per
// component, nested blocks, many short declarations.
const std::string& Bundle() {
  static const std::string text = GenerateFamily("real-world-bundle", kSize);
  return text;
}

// The bundle included twice, after a comment holding an opener: every
// comment has a copy, and the one-pass removal cannot be used.
const std::string& BundleTwice() {
  static const std::string text = GenerateFamily("bundle-twice", kSize);
  return text;
}

const std::string& NestedComments() {
  static const std::string text = GenerateFamily("nested-comments", kSize);
  return text;
}

const std::string& ClosingUp() {
  static const std::string text = GenerateFamily("closing-up", kSize);
  return text;
}

const std::string& Windows1252() {
  static const std::string text = GenerateFamily("windows-1252", kSize);
  return text;
}

template <typename Operation>
void Run(benchmark::State& state, const std::string& input,
         Operation operation) {
  for (auto _ : state) benchmark::DoNotOptimize(operation(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void ConvertBundle(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
// The families of small rules, long texts and line breaks, whose cost is
// mostly the writing of the document.
void ConvertFamily(benchmark::State& state, const char* family) {
  const std::string text = GenerateFamily(family, kSize);
  Run(state, text,
      [](const std::string& input) { return ConvertStylesheet(input); });
}
void ConvertNestedComments(benchmark::State& state) {
  Run(state, NestedComments(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
void ConvertClosingUp(benchmark::State& state) {
  Run(state, ClosingUp(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
// The floor that ConvertBundle is measured against: copying the bundle and
// a text of its document's size, as ConvertStylesheet at least reads the
// one and writes the other.
void CopyFloorBundle(benchmark::State& state) {
  const std::string document = ConvertStylesheet(Bundle());
  Run(state, Bundle(), [&document](const std::string& text) {
    std::string input = text;
    std::string output = document;
    benchmark::DoNotOptimize(input.data());
    return output;
  });
}
// The bound of the document writing: the bundle's document written from
// its selectors, names and values already found and needing no escape (the
// bundle's need none), with only the copies of markup and texts left: the
// markup copied with its length known, the texts sixteen bytes at a time
// into slack, into a buffer that is not zero-filled first.
enum class FloorKind { StyleStart, Selector, Property, StyleEnd };

struct FloorLine {
  FloorKind Kind;
  std::string_view Text;  // selector or name
  std::string_view Value;
};

std::vector<FloorLine> LinesOf(std::string_view marked) {
  std::vector<FloorLine> lines;
  const std::vector<std::string_view> pieces = SplitText(marked, RuleMarker);
  for (std::size_t i = 0; i + 2 < pieces.size(); i += 2) {
    lines.push_back({FloorKind::StyleStart, {}, {}});
    ForEachPiece(pieces[i], ',', [&](std::string_view selector) {
      lines.push_back({FloorKind::Selector, TrimSpaces(selector), {}});
    });
    ForEachPiece(pieces[i + 1], ';', [&](std::string_view declaration) {
      const std::size_t colon = declaration.find(':');
      if (colon == std::string_view::npos) {
        if (declaration.find_first_not_of(" \t\r\n\f") !=
            std::string_view::npos) {
          lines.push_back({FloorKind::Property, TrimSpaces(declaration), {}});
        }
        return;
      }
      const std::string_view rest = declaration.substr(colon + 1);
      lines.push_back({FloorKind::Property,
                       TrimSpaces(declaration.substr(0, colon)),
                       TrimSpaces(rest.substr(0, rest.find(':')))});
    });
    lines.push_back({FloorKind::StyleEnd, {}, {}});
  }
  return lines;
}

template <std::size_t N>
char* PutMarkup(char* out, const char (&markup)[N]) {
  std::memcpy(out, markup, N - 1);
  return out + N - 1;
}

// Reads and writes up to 15 bytes beyond text.
char* PutChunks(char* out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i += 16) {
    std::memcpy(out + i, text.data() + i, 16);
  }
  return out + text.size();
}

void WriteBundleFloor(benchmark::State& state) {
  const std::string document = ConvertStylesheet(Bundle());
  // The marked text with slack after it for the sixteen-byte copies.
  const std::string marked =
      MarkStylesheet(Bundle(), ByteScan::Vector).Text + std::string(16, ' ');
  const std::vector<FloorLine> lines =
      LinesOf(std::string_view(marked).substr(0, marked.size() - 16));
  const std::string header = document.substr(0, document.find("<style>"));
  const auto write = [&](char* out) {
    out = PutChunks(out, header);
    for (const FloorLine& line : lines) {
      switch (line.Kind) {
        case FloorKind::StyleStart:
          out = PutMarkup(out, "<style>\r\n");
          break;
        case FloorKind::Selector:
          out = PutMarkup(out, "    <selector>");
          out = PutChunks(out, line.Text);
          out = PutMarkup(out, "</selector>\r\n");
          break;
        case FloorKind::Property:
          out = PutMarkup(out, "    <property name=\"");
          out = PutChunks(out, line.Text);
          out = PutMarkup(out, "\">");
          out = PutChunks(out, line.Value);
          out = PutMarkup(out, "</property>\r\n");
          break;
        case FloorKind::StyleEnd:
          out = PutMarkup(out, "</style>\r\n\r\n");
          break;
      }
    }
    return PutMarkup(out, "</kelvo>");
  };
  const std::size_t room = document.size() + 16;
  {
    const std::unique_ptr<char[]> buffer(new char[room]);
    const char* const end = write(buffer.get());
    if (std::string_view(buffer.get(), static_cast<std::size_t>(
                                           end - buffer.get())) != document) {
      state.SkipWithError("the floor writes another document");
      return;
    }
  }
  for (auto _ : state) {
    const std::unique_ptr<char[]> buffer(new char[room]);
    benchmark::DoNotOptimize(write(buffer.get()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Bundle().size()));
}
// Byte by byte instead of sixteen bytes at a time.
// The bundle by the marking pass, the way for the texts the one pass does
// not take, and by the one pass read where it lies, as the calls that take
// const bytes convert it (ConvertBundle copies it in first).
void ConvertBundleByMarking(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return ConvertStylesheetByMarking(text); });
}
void ConvertReadOnlyBundle(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return ConvertReadOnlyStylesheet(text); });
}
// The program's way: the document handed out in pieces of the program's size
// as it is built, here to a taker that only counts them (the program copies
// them to its writing thread).
void ConvertBundleInPieces(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    std::size_t bytes = 0;
    ConvertReadOnlyStylesheetInPieces(
        text, [&bytes](std::string_view piece) { bytes += piece.size(); });
    return bytes;
  });
}
void ConvertBundleScalar(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return ConvertStylesheet(text, ByteScan::Scalar);
  });
}
void MarkBundle(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return MarkStylesheet(text, ByteScan::Vector).Text;
  });
}
void StripCommentsBundle(benchmark::State& state) {
  Run(state, Bundle(), StripComments);
}
// The general removal on a text the one pass could do, for comparison.
void StripCommentsRepeatedlyBundle(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return StripCommentsRepeatedly(text); });
}
void StripCommentsBundleTwice(benchmark::State& state) {
  Run(state, BundleTwice(), StripComments);
}
void NormalizeBundle(benchmark::State& state) {
  Run(state, Bundle(), NormalizeStylesheet);
}
void ReplaceAllLineBreaks(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return ReplaceAll(text, "\r\n", "", CompareMode::BinaryCompare);
  });
}
void ReplaceAllInPlaceLineBreaks(benchmark::State& state) {
  Run(state, Bundle(), [](std::string text) {
    ReplaceAllInPlace(text, "\r\n", "");
    return text;
  });
}
void SplitTextAtSemicolons(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return SplitText(text, ';'); });
}
void CheckUtf8(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return IsStrictUtf8(text); });
}
void DecodeWindows1252(benchmark::State& state) {
  Run(state, Windows1252(), DecodeNarrowText);
}

}  // namespace

BENCHMARK(ConvertBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFloorBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBundleFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBundleByMarking)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertReadOnlyBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBundleInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBundleScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkBundle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, ManySelectors, "many-selectors")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, ManyDeclarations, "many-declarations")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, TinyRules, "unclosed-at-end")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, DistinctComments, "distinct-comments")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, HugeRule, "huge-rule")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, CrLfRuns, "cr-lf-runs")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertNestedComments)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertClosingUp)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsRepeatedlyBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsBundleTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(NormalizeBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllInPlaceLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitTextAtSemicolons)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWindows1252)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
