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

std::string ConvertStylesheet(std::string_view stylesheet) {
  std::string document =
      impl::ConvertStylesheet(impl::DecodeNarrowText(std::string(stylesheet)));
  document += "\r\n";
  return document;
}

std::string OutputPath(std::string_view inputPath) {
  return impl::OutputPath(inputPath, kFolderSeparators);
}

}  // namespace kelvogen
