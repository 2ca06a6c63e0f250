// Converts the stylesheet at IN into the document at OUT through one way of
// the public library, so that bench/run can set each way's peak memory
// beside the program's: the stylesheet is read whole, as a caller holds it.
//
//     kelvogen_library_memory c-sink|c-buffer|cxx-sink|cxx-string IN OUT
#include <kelvogen/kelvogen.h>
#include <kelvogen/kelvogen_c.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

int WritePiece(void* file, const char* piece, std::size_t size) {
  return std::fwrite(piece, 1, size, static_cast<std::FILE*>(file)) == size
             ? 0
             : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fputs("usage: kelvogen_library_memory WAY IN OUT\n", stderr);
    return 2;
  }
  const std::string_view way = argv[1];
  // Read to its exact size, as the program reads it.
  std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
  std::string css(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(css.data(), static_cast<std::streamsize>(css.size()));
  in.close();
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  int status = KELVOGEN_OK;
  if (way == "c-sink") {
    status = kelvogen_convert_to_sink(css.data(), css.size(), WritePiece, out);
  } else if (way == "c-buffer") {
    char* document = nullptr;
    std::size_t size = 0;
    status = kelvogen_convert(css.data(), css.size(), &document, &size);
    if (status == KELVOGEN_OK) WritePiece(out, document, size);
    kelvogen_free(document);
  } else if (way == "cxx-sink") {
    kelvogen::ConvertStylesheetInPieces(
        std::move(css), [out](std::string_view piece) {
          WritePiece(out, piece.data(), piece.size());
        });
  } else if (way == "cxx-string") {
    const std::string document = kelvogen::ConvertStylesheet(css);
    WritePiece(out, document.data(), document.size());
  } else {
    std::fputs("unknown way\n", stderr);
    return 2;
  }
  if (std::fclose(out) != 0 || status != KELVOGEN_OK) {
    std::fputs(kelvogen_strerror(status), stderr);
    return 1;
  }
  return 0;
}
