// The C interface: the C++ face behind it, with every exception turned into
// a code, since none may cross into C.
#include "kelvogen/kelvogen_c.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "kelvogen/kelvogen.h"

namespace {

// Hands text to C in a buffer of malloc, ended by a '\0'.
int HandOver(const std::string& text, char** buffer, std::size_t* size) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return KELVOGEN_OUT_OF_MEMORY;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  *buffer = copy;
  *size = text.size();
  return KELVOGEN_OK;
}

template <typename Procedure>
int Call(const char* data, std::size_t size, char** result,
         std::size_t* resultSize, Procedure procedure) {
  if (result == nullptr || resultSize == nullptr) {
    return KELVOGEN_INVALID_ARGUMENT;
  }
  *result = nullptr;
  *resultSize = 0;
  if (data == nullptr && size != 0) return KELVOGEN_INVALID_ARGUMENT;
  try {
    return HandOver(procedure(std::string_view(data, size)), result,
                    resultSize);
  } catch (const std::bad_alloc&) {
    return KELVOGEN_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return KELVOGEN_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" int kelvogen_convert(const char* data, size_t size, char** document,
                                size_t* documentSize) {
  return Call(data, size, document, documentSize, kelvogen::ConvertStylesheet);
}

extern "C" int kelvogen_output_path(const char* inputPath, size_t inputSize,
                                    char** path, size_t* pathSize) {
  return Call(inputPath, inputSize, path, pathSize, kelvogen::OutputPath);
}

extern "C" void kelvogen_free(char* buffer) { std::free(buffer); }
