// The C interface: the C++ face behind it, with every exception turned into
// a code, since none may cross into C.
#include "kelvogen/kelvogen_c.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "Charset.h"
#include "kelvogen/kelvogen.h"
#include "modMain.h"

namespace {

// Carries a sink's value out of the conversion it stops.
struct SinkStopped {
  int status;
};

// Runs work, turning what it throws into a code.
template <typename Work>
int Guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return KELVOGEN_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return KELVOGEN_OUT_OF_MEMORY;
  } catch (const SinkStopped& stopped) {
    return stopped.status;
  }
}

// The pieces of the one-buffer call, which go straight into its buffer: a
// small piece keeps the memory beside the stylesheet and the document small.
constexpr std::size_t kBufferPieceSize = std::size_t{64} << 10;

// Feeds the conversion of the size bytes at data to take, in pieces of about
// pieceSize bytes where the text is read where it lies.
int ConvertInto(const char* data, std::size_t size,
                const kelvogen::DocumentSink& take,
                std::size_t pieceSize = kelvogen::impl::kLibraryPieceSize) {
  if (data == nullptr && size != 0) return KELVOGEN_INVALID_ARGUMENT;
  return Guarded([&] {
    const std::string_view stylesheet(data, size);
    if (kelvogen::impl::IsStrictUtf8(stylesheet)) {
      // Read where it lies, as the caller keeps it.
      kelvogen::impl::ConvertReadOnlyStylesheetInPieces(stylesheet, take,
                                                        pieceSize);
      take("\r\n");
    } else {
      kelvogen::ConvertStylesheetInPieces(std::string(stylesheet), take);
    }
    return KELVOGEN_OK;
  });
}

// A buffer of malloc that grows as the pieces come, so that each byte of
// the document is written once. It grows by half and leaves the rest to
// the allocator: a large block is mapped by pages, which realloc moves
// without a copy, and a process that converts again gets back the heap's
// pages of its last document instead of faulting in fresh ones (a fixed
// 64 MiB room was mapped afresh every call and made the call 1.7 times the
// C++ one). Once it cannot grow it drops what comes, so
// that the conversion ends without an exception thrown across the pieces
// (the WebAssembly build cannot catch one).
struct GrowingBuffer {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t room = 0;
  bool full = false;

  GrowingBuffer() = default;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;
  ~GrowingBuffer() { std::free(bytes); }

  // Appends piece and keeps room for a '\0' after it.
  void Append(std::string_view piece) {
    if (full) return;
    if (piece.size() >= room - size) {
      std::size_t wanted = room + room / 2;
      if (wanted < size + piece.size() + 1) wanted = size + piece.size() + 1;
      char* grown = static_cast<char*>(std::realloc(bytes, wanted));
      if (grown == nullptr) {
        full = true;
        return;
      }
      bytes = grown;
      room = wanted;
    }
    if (piece.empty()) return;  // its data may be null
    std::memcpy(bytes + size, piece.data(), piece.size());
    size += piece.size();
  }

  // Hands the bytes, ended by a '\0', to the caller.
  int HandOver(char** buffer, std::size_t* bufferSize) {
    Append({});
    if (full) return KELVOGEN_OUT_OF_MEMORY;
    bytes[size] = '\0';
    // What the growth left unused goes back; failing to is no failure.
    if (char* fitted = static_cast<char*>(std::realloc(bytes, size + 1))) {
      bytes = fitted;
    }
    *buffer = bytes;
    *bufferSize = size;
    bytes = nullptr;
    return KELVOGEN_OK;
  }
};

int CheckResult(char** result, std::size_t* resultSize) {
  if (result == nullptr || resultSize == nullptr) {
    return KELVOGEN_INVALID_ARGUMENT;
  }
  *result = nullptr;
  *resultSize = 0;
  return KELVOGEN_OK;
}

}  // namespace

extern "C" int kelvogen_convert_to_sink(const char* data, size_t size,
                                        kelvogen_sink sink, void* context) {
  if (sink == nullptr) return KELVOGEN_INVALID_ARGUMENT;
  return ConvertInto(data, size, [sink, context](std::string_view piece) {
    const int status = sink(context, piece.data(), piece.size());
    if (status != 0) throw SinkStopped{status};
  });
}

extern "C" int kelvogen_convert(const char* data, size_t size, char** document,
                                size_t* documentSize) {
  if (const int status = CheckResult(document, documentSize)) return status;
  GrowingBuffer buffer;
  const int status = ConvertInto(
      data, size, [&buffer](std::string_view piece) { buffer.Append(piece); },
      kBufferPieceSize);
  if (status != KELVOGEN_OK) return status;
  return buffer.HandOver(document, documentSize);
}

extern "C" int kelvogen_output_path(const char* inputPath, size_t inputSize,
                                    char** path, size_t* pathSize) {
  if (const int status = CheckResult(path, pathSize)) return status;
  if (inputPath == nullptr && inputSize != 0) return KELVOGEN_INVALID_ARGUMENT;
  return Guarded([&] {
    GrowingBuffer buffer;
    buffer.Append(kelvogen::OutputPath(std::string_view(inputPath, inputSize)));
    return buffer.HandOver(path, pathSize);
  });
}

extern "C" void kelvogen_free(char* buffer) { std::free(buffer); }

extern "C" const char* kelvogen_version(void) {
  return KELVOGEN_VERSION_STRING;
}

extern "C" const char* kelvogen_strerror(int status) {
  switch (status) {
    case KELVOGEN_OK:
      return "no error";
    case KELVOGEN_OUT_OF_MEMORY:
      return "the document does not fit in memory";
    case KELVOGEN_INVALID_ARGUMENT:
      return "a pointer that must not be null is null";
    default:
      return "not a status of kelvogen: a sink's own value that stopped the "
             "conversion";
  }
}
