/* SPDX-License-Identifier: Apache-2.0 */
/* Prints the groups of the web server's group file that list a user. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "grelm_entry.h"

int main(int argc, char **argv) {
  char **groups;
  char **group;
  if (argc != 2) {
    fprintf(stderr, "usage: %s USER\n", argv[0]);
    return 2;
  }
  groups = grelm_entry_get_groups(argv[1]);
  if (groups == NULL) {
    /* errno 0: the whole file was read and lists the user nowhere. Any
       other value means the lookup could not tell, which an access check
       must never take for "not a member". */
    if (errno == 0) {
      printf("%s: in no group\n", argv[1]);
      return 1;
    }
    fprintf(stderr, "%s: could not tell: %s\n", argv[1], strerror(errno));
    return 3;
  }
  for (group = groups; *group != NULL; group++) printf("%s\n", *group);
  grelm_entry_free_groups(groups);
  return 0;
}
