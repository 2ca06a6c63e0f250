// Converts the stylesheet at the first path into the document at the
// second, through the C++ interface: the document is written as the sink is
// given it, and must be the one ConvertStylesheet returns whole.
#include <kelvogen/kelvogen.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

// A name the converter uses inside too: each side must keep its own.
std::string LowerCase(std::string_view text) { return std::string(text) + "!"; }

static int Fail(const char* what) {
  std::cerr << what << '\n';
  return 1;
}

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  if (kelvogen::Version() != KELVOGEN_VERSION_STRING) {
    return Fail("the library loaded is not the one of the headers");
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string css{std::istreambuf_iterator<char>(in), {}};
  const std::string whole = kelvogen::ConvertStylesheet(css);
  {
    std::ofstream out(argv[2], std::ios::binary);
    kelvogen::ConvertStylesheetInPieces(
        std::move(css), [&out](std::string_view piece) {
          out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
  }
  std::ifstream written(argv[2], std::ios::binary);
  if (std::string{std::istreambuf_iterator<char>(written), {}} != whole) {
    return Fail("the pieces differ from the whole document");
  }
  try {
    kelvogen::ConvertStylesheetInPieces("a { b: c }", [](std::string_view) {
      throw std::runtime_error("full");
    });
    return Fail("a sink could not stop the conversion");
  } catch (const std::runtime_error&) {
  }
  if (kelvogen::OutputPath("styles/Site.CSS") != "styles/site.xml") {
    return Fail("unexpected document name");
  }
  if (LowerCase("A") != "A!") {
    return Fail("the library's LowerCase took the place of this program's");
  }
  return 0;
}
