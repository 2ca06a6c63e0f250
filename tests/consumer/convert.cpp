// Converts the stylesheet at the first path into the document at the
// second, through the C++ interface.
#include <kelvogen/kelvogen.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

// A name the converter uses inside too: each side must keep its own.
std::string LowerCase(std::string_view text) { return std::string(text) + "!"; }

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string css{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(argv[2], std::ios::binary) << kelvogen::ConvertStylesheet(css);
  if (kelvogen::OutputPath("styles/Site.CSS") != "styles/site.xml") {
    std::cerr << "unexpected document name\n";
    return 1;
  }
  if (LowerCase("A") != "A!") {
    std::cerr << "the library's LowerCase took the place of this program's\n";
    return 1;
  }
  return 0;
}
