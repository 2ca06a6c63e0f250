/* Converts the stylesheet at the first path into the document at the
 * second, through the C interface. */
#include <kelvogen/kelvogen_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  char css[4096];
  const size_t size = fread(css, 1, sizeof css, in);
  fclose(in);

  char* document = NULL;
  size_t documentSize = 0;
  if (kelvogen_convert(css, size, &document, &documentSize) != KELVOGEN_OK) {
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  fwrite(document, 1, documentSize, out);
  fclose(out);
  kelvogen_free(document);

  char* path = NULL;
  size_t pathSize = 0;
  const char input[] = "styles/Site.CSS";
  if (kelvogen_output_path(input, strlen(input), &path, &pathSize) !=
          KELVOGEN_OK ||
      strcmp(path, "styles/site.xml") != 0) {
    fprintf(stderr, "unexpected document name\n");
    return 1;
  }
  kelvogen_free(path);
  return 0;
}
