// The public face of the converter: the procedures inside stay as they are,
// and this adds what the program adds around them, decoding and the final
// line break.
#include "kelvogen/kelvogen.h"

#include "Charset.h"
#include "modMain.h"

namespace kelvogen {

namespace {

#ifdef _WIN32
constexpr std::string_view kFolderSeparators = "\\/";
#else
constexpr std::string_view kFolderSeparators = "/";
#endif

// A quarter of the program's pieces: the calls to a caller's sink still cost
// nothing measurable at this size, and the piece being made is held beside
// whatever the caller holds.
constexpr std::size_t kLibraryPieceSize = std::size_t{1} << 20;

}  // namespace

// The whole document is made by the converter's one-string path, which
// reserves the document's bound once; gathering the pieces into a string
// would copy it at every growth.
std::string ConvertStylesheet(std::string_view stylesheet) {
  std::string document =
      impl::ConvertStylesheet(impl::DecodeNarrowText(std::string(stylesheet)));
  document += "\r\n";
  return document;
}

void ConvertStylesheetInPieces(std::string stylesheet,
                               const DocumentSink& sink) {
  impl::ConvertStylesheetInPieces(impl::DecodeNarrowText(std::move(stylesheet)),
                                  sink, kLibraryPieceSize);
  sink("\r\n");
}

std::string OutputPath(std::string_view inputPath) {
  return impl::OutputPath(inputPath, kFolderSeparators);
}

std::string_view Version() { return KELVOGEN_VERSION_STRING; }

}  // namespace kelvogen
