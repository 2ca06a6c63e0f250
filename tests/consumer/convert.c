/* Converts the stylesheet at the first path into the document at the
 * second, through the C interface: the document is written as the sink is
 * given it, and must be the one kelvogen_convert returns whole. */
#include <kelvogen/kelvogen_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int WritePiece(void* file, const char* piece, size_t size) {
  return fwrite(piece, 1, size, (FILE*)file) == size ? 0 : -1;
}

/* Stops at once with its own value. */
static int Refuse(void* context, const char* piece, size_t size) {
  (void)context;
  (void)piece;
  (void)size;
  return -5;
}

static int Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  return 1;
}

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  if (strcmp(kelvogen_version(), KELVOGEN_VERSION_STRING) != 0) {
    return Fail("the library loaded is not the one of the headers");
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  char css[4096];
  const size_t size = fread(css, 1, sizeof css, in);
  fclose(in);

  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  const int status = kelvogen_convert_to_sink(css, size, WritePiece, out);
  if (fclose(out) != 0 || status != KELVOGEN_OK) {
    return Fail(kelvogen_strerror(status));
  }
  if (kelvogen_convert_to_sink(css, size, Refuse, NULL) != -5) {
    return Fail("a sink could not stop the conversion");
  }

  char* document = NULL;
  size_t documentSize = 0;
  if (kelvogen_convert(css, size, &document, &documentSize) != KELVOGEN_OK) {
    return 1;
  }
  out = fopen(argv[2], "rb");
  if (out == NULL) return 1;
  char* written = malloc(documentSize + 1);
  const size_t writtenSize =
      written == NULL ? 0 : fread(written, 1, documentSize + 1, out);
  fclose(out);
  const int same = writtenSize == documentSize &&
                   memcmp(written, document, documentSize) == 0;
  free(written);
  kelvogen_free(document);
  if (!same) return Fail("the pieces differ from the whole document");

  char* path = NULL;
  size_t pathSize = 0;
  const char input[] = "styles/Site.CSS";
  if (kelvogen_output_path(input, strlen(input), &path, &pathSize) !=
          KELVOGEN_OK ||
      strcmp(path, "styles/site.xml") != 0) {
    return Fail("unexpected document name");
  }
  kelvogen_free(path);
  return 0;
}
