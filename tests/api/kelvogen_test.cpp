// The public library as its users call it, through the C++ and the C
// interface: the same bytes the program saves, and errors as codes.
#include "kelvogen/kelvogen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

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
