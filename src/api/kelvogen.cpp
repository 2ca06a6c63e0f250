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

}  // namespace

// The whole document is made by the converter's one-string path, which
// reserves the document's bound once; gathering the pieces into a string
// would copy it at every growth.
std::string ConvertStylesheet(std::string_view stylesheet) {
  // UTF-8 is read where it lies, as the caller keeps it.
  std::string document = impl::IsStrictUtf8(stylesheet)
                             ? impl::ConvertReadOnlyStylesheet(stylesheet)
                             : impl::ConvertStylesheet(impl::DecodeNarrowText(
                                   std::string(stylesheet)));
  document += "\r\n";
  return document;
}

void ConvertStylesheetInPieces(std::string stylesheet,
                               const DocumentSink& sink) {
  impl::ConvertStylesheetInPieces(impl::DecodeNarrowText(std::move(stylesheet)),
                                  sink, impl::kLibraryPieceSize);
  sink("\r\n");
}

std::string OutputPath(std::string_view inputPath) {
  return impl::OutputPath(inputPath, kFolderSeparators);
}

std::string_view Version() { return KELVOGEN_VERSION_STRING; }

}  // namespace kelvogen
