/* SPDX-License-Identifier: Apache-2.0 */
/* Prints the entry records of a file, one per line: name, value, extra. */
#include <stdio.h>

#include "grelm_entry.h"

int main(int argc, char **argv) {
  FILE *f;
  GrelmEntry *entry;
  if (argc != 2) {
    fprintf(stderr, "usage: %s ENTRY-FILE\n", argv[0]);
    return 2;
  }
  f = fopen(argv[1], "r");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  /* NULL also stands for a line of the wrong shape: read on until the end. */
  while ((entry = grelm_entry_get(f)) != NULL || (!feof(f) && !ferror(f))) {
    if (entry == NULL) {
      printf("(refused line)\n");
      continue;
    }
    printf("name=%s value=%s extra=%s\n", entry->name, entry->value,
           entry->extra ? entry->extra : "(none)");
    grelm_entry_free(entry);
  }
  if (ferror(f)) perror(argv[1]);
  fclose(f);
  return 0;
}
