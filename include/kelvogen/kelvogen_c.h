/* kelvogen for C and any language with a C foreign function interface: a CSS
 * stylesheet in, the kelvo XML document for it out. */
#ifndef KELVOGEN_KELVOGEN_C_H
#define KELVOGEN_KELVOGEN_C_H

#include <stddef.h>

#if defined(_WIN32) && defined(KELVOGEN_SHARED)
#ifdef KELVOGEN_BUILDING
#define KELVOGEN_C_API __declspec(dllexport)
#else
#define KELVOGEN_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KELVOGEN_C_API __attribute__((visibility("default")))
#else
#define KELVOGEN_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call returns. */
enum {
  KELVOGEN_OK = 0,
  /* The result, or the work on the way to it, did not fit in memory. */
  KELVOGEN_OUT_OF_MEMORY = 1,
  /* A pointer that must not be null was null. */
  KELVOGEN_INVALID_ARGUMENT = 2
};

/* Converts the size bytes at data (which may be null when size is 0) and
 * sets *document to a new buffer holding the document's *documentSize bytes:
 * exactly the bytes the kelvogen program saves, the final line break
 * included, followed by a '\0' that *documentSize does not count. Bytes
 * that are not strict UTF-8 are read as Windows-1252. On failure sets
 * *document to null and *documentSize to 0. Free the buffer with
 * kelvogen_free. */
KELVOGEN_C_API int kelvogen_convert(const char* data, size_t size,
                                    char** document, size_t* documentSize);

/* Sets *path to a new buffer holding the *pathSize bytes of the path the
 * kelvogen program saves the document for the stylesheet at the inputSize
 * bytes of inputPath to, followed by a '\0'. Free it with kelvogen_free. */
KELVOGEN_C_API int kelvogen_output_path(const char* inputPath, size_t inputSize,
                                        char** path, size_t* pathSize);

/* Frees a buffer that kelvogen_convert or kelvogen_output_path made; null is
 * allowed and does nothing. */
KELVOGEN_C_API void kelvogen_free(char* buffer);

#ifdef __cplusplus
}
#endif

#endif
