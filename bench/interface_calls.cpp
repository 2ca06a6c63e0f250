// Times the calls of the public library on one stylesheet in one process,
// for bench/run --interfaces: each round makes one call of every way named,
// in an order rotated from round to round, so that load on a shared machine
// and the caches hit every way alike. Before timing, every way's document is
// checked against the C++ call's. Prints a line a way: its name, then the
// seconds of its call in each round.
//
//     kelvogen_interface_calls IN ROUNDS WAY...
//
// The ways: copy (the floor: the stylesheet and a document-sized buffer
// copied once each), cxx-string (kelvogen::ConvertStylesheet), cxx-sink
// (kelvogen::ConvertStylesheetInPieces on a copy of the stylesheet, as a
// caller that keeps its text pays), c-buffer (kelvogen_convert) and c-sink
// (kelvogen_convert_to_sink). The sinks only count the bytes.
#include <kelvogen/kelvogen.h>
#include <kelvogen/kelvogen_c.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Buffers {
  std::string css;
  std::string cssCopy;
  std::string document;
  std::string documentCopy;
  std::size_t documentSize = 0;
};

int CountPiece(void* context, const char* /*piece*/, std::size_t size) {
  *static_cast<std::size_t*>(context) += size;
  return 0;
}

// The document a way gives, for the check; the sinks give only its size,
// so they are checked by a sink that keeps the pieces.
int KeepPiece(void* context, const char* piece, std::size_t size) {
  static_cast<std::string*>(context)->append(piece, size);
  return 0;
}

std::string DocumentOf(std::string_view way, const std::string& css) {
  std::string document;
  if (way == "cxx-string" || way == "copy")
    return kelvogen::ConvertStylesheet(css);
  if (way == "cxx-sink") {
    kelvogen::ConvertStylesheetInPieces(
        css, [&document](std::string_view piece) { document.append(piece); });
  } else if (way == "c-sink") {
    if (kelvogen_convert_to_sink(css.data(), css.size(), KeepPiece,
                                 &document) != KELVOGEN_OK) {
      document = "(failed)";
    }
  } else if (way == "c-buffer") {
    char* buffer = nullptr;
    std::size_t size = 0;
    if (kelvogen_convert(css.data(), css.size(), &buffer, &size) ==
        KELVOGEN_OK) {
      document.assign(buffer, size);
    }
    kelvogen_free(buffer);
  }
  return document;
}

// One call of way; returns false for a way it does not know or a failure.
bool Call(std::string_view way, Buffers& buffers) {
  const std::string& css = buffers.css;
  std::size_t bytes = 0;
  if (way == "copy") {
    std::memcpy(buffers.cssCopy.data(), css.data(), css.size());
    std::memcpy(buffers.documentCopy.data(), buffers.document.data(),
                buffers.documentSize);
    bytes = buffers.documentSize;
  } else if (way == "cxx-string") {
    bytes = kelvogen::ConvertStylesheet(css).size();
  } else if (way == "cxx-sink") {
    kelvogen::ConvertStylesheetInPieces(
        css, [&bytes](std::string_view piece) { bytes += piece.size(); });
  } else if (way == "c-buffer") {
    char* buffer = nullptr;
    if (kelvogen_convert(css.data(), css.size(), &buffer, &bytes) !=
        KELVOGEN_OK) {
      return false;
    }
    kelvogen_free(buffer);
  } else if (way == "c-sink") {
    if (kelvogen_convert_to_sink(css.data(), css.size(), CountPiece, &bytes) !=
        KELVOGEN_OK) {
      return false;
    }
  } else {
    return false;
  }
  return bytes == buffers.documentSize;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fputs("usage: kelvogen_interface_calls IN ROUNDS WAY...\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  Buffers buffers;
  buffers.css.assign(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const long rounds = std::strtol(argv[2], nullptr, 10);
  const std::vector<std::string_view> ways(argv + 3, argv + argc);
  buffers.document = kelvogen::ConvertStylesheet(buffers.css);
  buffers.documentSize = buffers.document.size();
  buffers.cssCopy.resize(buffers.css.size());
  buffers.documentCopy.resize(buffers.documentSize);
  for (const std::string_view way : ways) {
    if (DocumentOf(way, buffers.css) != buffers.document ||
        !Call(way, buffers)) {
      std::fprintf(stderr, "%.*s: unknown, failed or another document\n",
                   static_cast<int>(way.size()), way.data());
      return 1;
    }
  }
  std::vector<std::vector<double>> seconds(ways.size());
  for (long round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < ways.size(); ++turn) {
      const std::size_t way =
          (turn + static_cast<std::size_t>(round)) % ways.size();
      const auto start = std::chrono::steady_clock::now();
      const bool done = Call(ways[way], buffers);
      const std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      if (!done) return 1;
      seconds[way].push_back(took.count());
    }
  }
  for (std::size_t way = 0; way < ways.size(); ++way) {
    std::printf("%.*s", static_cast<int>(ways[way].size()), ways[way].data());
    for (const double s : seconds[way]) std::printf(" %.9f", s);
    std::printf("\n");
  }
  return 0;
}
