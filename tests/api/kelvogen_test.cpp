// The public library as its users call it, through the C++ and the C
// interface: the same bytes the program saves, and errors as codes.
#include "kelvogen/kelvogen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kelvogen/kelvogen_c.h"

namespace {

// While set, every allocation through operator new fails, as when memory
// runs out.
bool allocationsFail = false;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsFail) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

namespace {

namespace fs = std::filesystem;

// The document the program saves for css, which it must save.
std::string ProgramDocument(std::string_view css) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "in.css", css);
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 60;
  const ProcessResult run = RunProcess(KELVOGEN_PROGRAM, {"in.css"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return ReadFileBytes(folder.path() / "in.xml");
}

// kelvogen_convert's document, or "error N".
std::string CDocument(std::string_view css) {
  char* document = nullptr;
  size_t size = 0;
  const int status = kelvogen_convert(css.data(), css.size(), &document, &size);
  if (status != KELVOGEN_OK) return "error " + std::to_string(status);
  EXPECT_EQ(document[size], '\0');
  std::string result(document, size);
  kelvogen_free(document);
  return result;
}

TEST(Library, WorkedExampleIsByteExact) {
  const std::string css = ReadFileBytes(FixturePath("worked_example.css"));
  const std::string expected = ReadFileBytes(FixturePath("worked_example.xml"));
  EXPECT_EQ(kelvogen::ConvertStylesheet(css), expected);
  EXPECT_EQ(CDocument(css), expected);
}

// The text of the first fenced block of language in markdown, "" if none.
std::string FencedBlock(const std::string& markdown,
                        const std::string& language) {
  const std::string fence = "```" + language + "\n";
  const std::size_t start = markdown.find(fence);
  if (start == std::string::npos) return {};
  const std::size_t from = start + fence.size();
  return markdown.substr(from, markdown.find("```", from) - from);
}

// A newcomer copies the README's first example into a file, with the line
// breaks a copy gives (LF), and must get the document shown beside it, whose
// lines end in CR LF.
TEST(Library, ReadmeExampleGivesTheDocumentShown) {
  const std::string readme =
      ReadFileBytes(fs::path(KELVOGEN_SOURCE_DIR) / "README.md");
  const std::string css = FencedBlock(readme, "css");
  std::string expected;
  for (const char c : FencedBlock(readme, "xml")) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  ASSERT_FALSE(css.empty());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(kelvogen::ConvertStylesheet(css), expected);
  EXPECT_EQ(ProgramDocument(css), expected);
}

// What the program adds around the converter, decoding and the final line
// break, the library adds too.
TEST(Library, GivesTheBytesTheProgramSaves) {
  std::vector<std::string> stylesheets = {
      "",
      "caf\xE9 { content: \"\x80\" }",   // Windows-1252
      "caf\xC3\xA9 { a: b }",            // UTF-8
      std::string("a { b: c\0d }", 12),  // a NUL inside
      "/* open",
  };
  for (const auto& entry : fs::directory_iterator(FixturePath("realworld"))) {
    stylesheets.push_back(ReadFileBytes(entry.path()));
  }
  for (const std::string& css : stylesheets) {
    SCOPED_TRACE(::testing::PrintToString(css.substr(0, 40)));
    const std::string program = ProgramDocument(css);
    EXPECT_EQ(kelvogen::ConvertStylesheet(css), program);
    EXPECT_EQ(CDocument(css), program);
  }
}

TEST(Library, NamesTheDocumentAsTheProgramDoes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Site.CSS", "site.xml"},
      {"Styles/Main.Css.css", "Styles/main.xml.xml"},
      {"README", "readme.xml"},
      {"a\\B.css", "a\\b.xml"},  // "\" is part of a name here
      {"", ".xml"},
  };
  for (const auto& [input, output] : cases) {
    EXPECT_EQ(kelvogen::OutputPath(input), output) << input;
    char* path = nullptr;
    size_t size = 0;
    ASSERT_EQ(kelvogen_output_path(input.data(), input.size(), &path, &size),
              KELVOGEN_OK);
    EXPECT_EQ(std::string_view(path, size), output);
    kelvogen_free(path);
  }
}

// A stylesheet whose document is several of the converter's pieces long.
std::string LongStylesheet() {
  std::string css;
  for (int rule = 0; css.size() < (std::size_t{3} << 20); ++rule) {
    css += ".r" + std::to_string(rule) + ", p > a { color: red; margin: 0 }\n";
  }
  return css;
}

// Collects the pieces a C sink is given; stops with stopWith at piece
// stopAt.
struct Collected {
  std::vector<std::string> pieces;
  std::size_t stopAt = SIZE_MAX;
  int stopWith = 0;
};

int Collect(void* context, const char* piece, size_t size) {
  auto& collected = *static_cast<Collected*>(context);
  if (collected.pieces.size() == collected.stopAt) return collected.stopWith;
  collected.pieces.emplace_back(piece, size);
  return 0;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  return whole;
}

TEST(LibrarySink, PiecesJoinedAreTheDocument) {
  const std::string css = LongStylesheet();
  const std::string expected = kelvogen::ConvertStylesheet(css);
  const std::string stylesheets[] = {css, "", "caf\xE9 { a: b }", "/* open"};
  for (const std::string& stylesheet : stylesheets) {
    SCOPED_TRACE(stylesheet.substr(0, 20));
    const std::string whole = kelvogen::ConvertStylesheet(stylesheet);
    std::vector<std::string> cxxPieces;
    kelvogen::ConvertStylesheetInPieces(
        stylesheet,
        [&](std::string_view piece) { cxxPieces.emplace_back(piece); });
    EXPECT_EQ(Joined(cxxPieces), whole);
    Collected collected;
    ASSERT_EQ(kelvogen_convert_to_sink(stylesheet.data(), stylesheet.size(),
                                       Collect, &collected),
              KELVOGEN_OK);
    EXPECT_EQ(Joined(collected.pieces), whole);
    EXPECT_EQ(CDocument(stylesheet), whole);
  }
  // The long one really comes in pieces, none of them empty.
  Collected collected;
  kelvogen_convert_to_sink(css.data(), css.size(), Collect, &collected);
  EXPECT_GT(collected.pieces.size(), 2u);
  for (const std::string& piece : collected.pieces) EXPECT_FALSE(piece.empty());
  EXPECT_EQ(Joined(collected.pieces), expected);
}

// A sink that stops ends the call at once with its own error; what the
// conversion held is freed (the sanitizers' leak check sees to that).
TEST(LibrarySink, SinkThatStopsEndsTheCallWithItsError) {
  const std::string css = LongStylesheet();
  for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}}) {
    Collected collected;
    collected.stopAt = stopAt;
    collected.stopWith = -7;
    EXPECT_EQ(
        kelvogen_convert_to_sink(css.data(), css.size(), Collect, &collected),
        -7);
    EXPECT_EQ(collected.pieces.size(), stopAt);

    std::size_t calls = 0;
    EXPECT_THROW(kelvogen::ConvertStylesheetInPieces(
                     css,
                     [&](std::string_view /*piece*/) {
                       if (calls++ == stopAt) throw std::runtime_error("full");
                     }),
                 std::runtime_error);
    EXPECT_EQ(calls, stopAt + 1);
  }
}

TEST(LibrarySink, RejectsANullSinkOrStylesheet) {
  Collected collected;
  EXPECT_EQ(kelvogen_convert_to_sink("a", 1, nullptr, nullptr),
            KELVOGEN_INVALID_ARGUMENT);
  EXPECT_EQ(kelvogen_convert_to_sink(nullptr, 1, Collect, &collected),
            KELVOGEN_INVALID_ARGUMENT);
  EXPECT_TRUE(collected.pieces.empty());
}

TEST(Library, VersionOfTheLibraryIsThatOfTheHeaders) {
  const std::string parts = std::to_string(KELVOGEN_VERSION_MAJOR) + "." +
                            std::to_string(KELVOGEN_VERSION_MINOR) + "." +
                            std::to_string(KELVOGEN_VERSION_PATCH);
  EXPECT_EQ(parts, KELVOGEN_VERSION_STRING);
  EXPECT_EQ(std::string(kelvogen_version()), KELVOGEN_VERSION_STRING);
  EXPECT_EQ(kelvogen::Version(), KELVOGEN_VERSION_STRING);
}

TEST(LibraryC, EachStatusHasItsOwnWords) {
  const std::pair<int, std::string_view> cases[] = {
      {KELVOGEN_OK, "no error"},
      {KELVOGEN_OUT_OF_MEMORY, "the document does not fit in memory"},
      {KELVOGEN_INVALID_ARGUMENT, "a pointer that must not be null is null"},
      {-7,
       "not a status of kelvogen: a sink's own value that stopped the "
       "conversion"},
      {3,
       "not a status of kelvogen: a sink's own value that stopped the "
       "conversion"},
  };
  for (const auto& [status, words] : cases) {
    EXPECT_EQ(kelvogen_strerror(status), words) << status;
  }
}

TEST(LibraryC, RejectsNullPointersAndClearsTheResult) {
  char* document = reinterpret_cast<char*>(1);
  size_t size = 7;
  EXPECT_EQ(kelvogen_convert(nullptr, 1, &document, &size),
            KELVOGEN_INVALID_ARGUMENT);
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(kelvogen_convert("a", 1, nullptr, &size),
            KELVOGEN_INVALID_ARGUMENT);
  EXPECT_EQ(kelvogen_convert("a", 1, &document, nullptr),
            KELVOGEN_INVALID_ARGUMENT);
  EXPECT_EQ(kelvogen_output_path(nullptr, 3, &document, &size),
            KELVOGEN_INVALID_ARGUMENT);
  // No bytes may come as a null pointer.
  ASSERT_EQ(kelvogen_convert(nullptr, 0, &document, &size), KELVOGEN_OK);
  EXPECT_EQ(std::string(document, size), kelvogen::ConvertStylesheet(""));
  kelvogen_free(document);
  kelvogen_free(nullptr);
}

TEST(LibraryC, RunningOutOfMemoryIsAnErrorCode) {
  const std::string css(200, 'a');  // too long to fit in a string's own room
  char* document = reinterpret_cast<char*>(1);
  size_t size = 7;
  allocationsFail = true;
  const int status = kelvogen_convert(css.data(), css.size(), &document, &size);
  bool threw = false;
  try {
    kelvogen::ConvertStylesheet(css);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  allocationsFail = false;
  EXPECT_EQ(status, KELVOGEN_OUT_OF_MEMORY);
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(threw);
  // Nothing is left broken: the next conversion works.
  EXPECT_EQ(CDocument(css), kelvogen::ConvertStylesheet(css));
}

}  // namespace
