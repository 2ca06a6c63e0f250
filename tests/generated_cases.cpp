// Writes generated stylesheets and the native library's document for each
// to one file, for the WebAssembly build to be checked against: per case a
// 32-bit little-endian size and the stylesheet, then the same for the
// document. Usage: kelvogen_generated_cases FILE COUNT
#include <kelvogen/kelvogen.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "GeneratedStylesheets.h"

namespace {

void WriteSized(std::ofstream& out, std::string_view bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const char sizeBytes[4] = {
      static_cast<char>(size), static_cast<char>(size >> 8),
      static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  out.write(sizeBytes, 4);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: kelvogen_generated_cases FILE COUNT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  std::mt19937 random(20261223);
  for (long n = std::atol(argv[2]); n > 0; --n) {
    const std::string css = GeneratedStylesheet(random);
    WriteSized(out, css);
    WriteSized(out, kelvogen::ConvertStylesheet(css));
  }
  out.close();
  return out ? 0 : 1;
}
