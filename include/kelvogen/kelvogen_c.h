/* kelvogen for C and any language with a C foreign function interface: a CSS
 * stylesheet in, the kelvo XML document for it out.
 *
 * Every function may be called from any number of threads at once: the
 * library keeps no state between calls, and a sink is called only on the
 * thread that called the conversion. */
#ifndef KELVOGEN_KELVOGEN_C_H
#define KELVOGEN_KELVOGEN_C_H

#include <stddef.h>

#include "kelvogen/kelvogen_export.h"
#include "kelvogen/kelvogen_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a call returns. A sink's own value that stops a conversion is
 * returned as it is, so a sink should use values outside these (negative
 * ones, say). */
enum {
  KELVOGEN_OK = 0,
  /* The result, or the work on the way to it, did not fit in memory. */
  KELVOGEN_OUT_OF_MEMORY = 1,
  /* A pointer that must not be null was null. */
  KELVOGEN_INVALID_ARGUMENT = 2
};

/* Takes the next size bytes of the document at piece, which stay valid only
 * during the call. Returns 0 to go on, or any other value to stop the
 * conversion, which then returns that value. */
typedef int (*kelvogen_sink)(void* context, const char* piece, size_t size);

/* Converts the size bytes at data (which may be null when size is 0) and
 * hands the document to sink in order, a piece at a time (about a megabyte,
 * more only where one line is longer), so that it need never be held whole:
 * exactly the bytes the kelvogen program saves, the final line break
 * included. context is passed to sink as it is. Bytes that are not strict
 * UTF-8 are read as Windows-1252. Returns KELVOGEN_OK, a failure code, or
 * the value with which sink stopped the conversion. */
KELVOGEN_API int kelvogen_convert_to_sink(const char* data, size_t size,
                                          kelvogen_sink sink, void* context);

/* Converts as kelvogen_convert_to_sink does and sets *document to a new
 * buffer holding the document's *documentSize bytes, followed by a '\0'
 * that *documentSize does not count. On failure sets *document to null and
 * *documentSize to 0. Free the buffer with kelvogen_free. */
KELVOGEN_API int kelvogen_convert(const char* data, size_t size,
                                  char** document, size_t* documentSize);

/* Sets *path to a new buffer holding the *pathSize bytes of the path the
 * kelvogen program saves the document for the stylesheet at the inputSize
 * bytes of inputPath to, followed by a '\0'. Free it with kelvogen_free. */
KELVOGEN_API int kelvogen_output_path(const char* inputPath, size_t inputSize,
                                      char** path, size_t* pathSize);

/* Frees a buffer that kelvogen_convert or kelvogen_output_path made; null is
 * allowed and does nothing. */
KELVOGEN_API void kelvogen_free(char* buffer);

/* Returns the version of the library loaded, as "MAJOR.MINOR.PATCH"; it may
 * differ from KELVOGEN_VERSION_STRING, the version of the headers. */
KELVOGEN_API const char* kelvogen_version(void);

/* Returns a sentence in English that says what a status means; never null,
 * and valid for as long as the library is loaded. */
KELVOGEN_API const char* kelvogen_strerror(int status);

#ifdef __cplusplus
}
#endif

#endif
