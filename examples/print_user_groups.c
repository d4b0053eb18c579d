/* Prints the groups of the web server's group file that list a user. */
#include <stdio.h>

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
    /* No group lists the user, or /etc/apache2/group_auth cannot be read. */
    printf("%s: in no group\n", argv[1]);
    return 1;
  }
  for (group = groups; *group != NULL; group++) printf("%s\n", *group);
  grelm_entry_free_groups(groups);
  return 0;
}
