// Writes the shared cases out for the tools that are not C++ tests:
//
//   kelvogen_generate FAMILY SIZE   the family's text at SIZE bytes, on
//                                   standard output (bench/run)
//   kelvogen_generate --families    the family names, one a line
//   kelvogen_generate --seeds DIR   every conversion case and every family
//                                   at a few kilobytes as DIR/NAME.css
//                                   (fuzz/run)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ConversionCases.h"
#include "PathologicalFamilies.h"

namespace {

namespace fs = std::filesystem;

// Seeds stay under the fuzzer's longest input, so none is cut short.
constexpr std::size_t kSeedSize = 3000;

int Usage() {
  std::fputs(
      "Usage: kelvogen_generate FAMILY SIZE | --families | --seeds DIR\n",
      stderr);
  return 2;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A case's name as a file name: letters and digits, the rest "-".
std::string FileName(std::string_view name) {
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9');
    file += plain ? c : '-';
  }
  return file + ".css";
}

void WriteSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (const ConversionCase& c : ConversionCases()) {
    WriteFile(folder / ("case-" + FileName(c.name)), c.css);
  }
  for (const PathologicalFamily& family : PathologicalFamilies()) {
    WriteFile(folder / ("family-" + FileName(family.name)),
              family.generate(kSeedSize));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--families") {
      for (const PathologicalFamily& family : PathologicalFamilies()) {
        std::printf("%.*s\n", static_cast<int>(family.name.size()),
                    family.name.data());
      }
      return 0;
    }
    if (argc == 3 && first == "--seeds") {
      WriteSeeds(argv[2]);
      return 0;
    }
    if (argc != 3 || first.starts_with("-")) return Usage();
    const std::string_view sizeText = argv[2];
    if (sizeText.empty() || sizeText.size() > 15 ||
        sizeText.find_first_not_of("0123456789") != std::string_view::npos) {
      return Usage();
    }
    const std::size_t size = std::stoull(std::string(sizeText));
    if (FindPathologicalFamily(first) == nullptr) {
      std::fprintf(stderr, "kelvogen_generate: no family called %s\n", argv[1]);
      return 2;
    }
    const std::string text = GenerateFamily(first, size);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      std::perror("kelvogen_generate: standard output");
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvogen_generate: %s\n", e.what());
    return 1;
  }
}
