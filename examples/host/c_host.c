/* A C host of libzel90000: concludes the closing document named on the command line and prints
 * the library's answer. It sees nothing of the library but the C interface, zel/zel.h.
 *
 *   c_host examples/table_order.json
 *
 * The database is the library's default (ZEL_DATABASE, else dados/zel.db under ZEL_HOME). */
#include <stdio.h>
#include <stdlib.h>

#include <zel/zel.h>

static char* read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  size_t size = 0, capacity = 4096;
  char* text = malloc(capacity);
  while (text) {
    size += fread(text + size, 1, capacity - size - 1, file);
    if (size < capacity - 1) break;
    capacity *= 2;
    char* larger = realloc(text, capacity);
    if (!larger) free(text);
    text = larger;
  }
  fclose(file);
  if (text) text[size] = '\0';
  return text;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CLOSING.json\n", argv[0]);
    return 2;
  }
  char* document = read_file(argv[1]);
  if (!document) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  char* answer = zel_close(document);
  free(document);
  if (!answer) return 1;
  printf("%s\n", answer);
  zel_free(answer);
  return 0;
}
