/* SPDX-License-Identifier: Apache-2.0 */
/* Prints the group records of a file: each group with its members. */
#include <stdio.h>

#include "grelm_entry.h"

int main(int argc, char **argv) {
  FILE *f;
  GrelmEntryGroup *group;
  if (argc != 2) {
    fprintf(stderr, "usage: %s GROUP-FILE\n", argv[0]);
    return 2;
  }
  f = fopen(argv[1], "r");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  /* NULL alone does not end the loop: a line without exactly one colon gives it too, so the
     stream's flags decide. */
  while ((group = grelm_entry_get_group(f)) != NULL || (!feof(f) && !ferror(f))) {
    char **member;
    if (group == NULL) {
      printf("(refused line)\n");
      continue;
    }
    printf("group %s:", group->name);
    /* Brackets keep empty names visible: "g:a,,b" prints "group g: [a] [] [b]". */
    for (member = group->members; *member != NULL; member++) printf(" [%s]", *member);
    printf("\n");
    /* Releases the name and members too, so printing comes first. */
    grelm_entry_free_group(group);
  }
  if (ferror(f)) perror(argv[1]);
  fclose(f);
  return 0;
}
