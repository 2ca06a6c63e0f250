// Converts the stylesheet at the first path into the document at the
// second, in a program that gives names the converter uses inside meanings
// of its own: an inline text primitive that trims nothing, and a record of
// another shape. Had the library the same names, the linker would keep one
// copy of each inline function for both, and the document would change.
#include <kelvogen/kelvogen.h>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

inline std::string_view TrimSpaces(std::string_view text) { return text; }

struct StyleRule {
  StyleRule() : Selector("kept as given") {}
  std::string Selector;
  std::string Declarations[2];
};

// The comment removal's record of a text, in another shape: its inline
// Size() would stand for the library's when both are global.
struct RemovedText {
  std::size_t Size() const { return 7; }
};

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  // Taken by address, so that this program's own copy is emitted.
  std::string_view (*volatile trim)(std::string_view) = &TrimSpaces;
  const StyleRule rule;
  std::size_t (RemovedText::*volatile size)() const = &RemovedText::Size;
  const RemovedText removed;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string css{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(argv[2], std::ios::binary) << kelvogen::ConvertStylesheet(css);
  if (trim(" a ") != " a " || rule.Selector != "kept as given" ||
      (removed.*size)() != 7) {
    std::cerr << "the library's names took the place of this program's\n";
    return 1;
  }
  return 0;
}
