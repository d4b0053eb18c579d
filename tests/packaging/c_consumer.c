/* SPDX-License-Identifier: Apache-2.0 */
/* A plain C99 caller of the library: proves the header is C and that the
 * shared library links and works from C. Exits non-zero on any mismatch. */
#include <glib.h>
#include <stdio.h>
#include <string.h>

#include "grelm_entry.h"

/* Literal texts go into temporary streams, are read back through the library, and each field is
   compared with what its line should give. A mismatch is printed and counted, not fatal, so one
   run can show several, and main turns the count into the exit status. The stream's position links
   the calls, so they have to follow the order of the lines. */
static int failures = 0;

static void expect_str(const char *what, const char *got, const char *want) {
  /* The first test catches NULL against a string, so strcmp() is reached only with two strings;
     two NULLs match. */
  if ((got == NULL) != (want == NULL) || (got != NULL && strcmp(got, want) != 0)) {
    fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got ? got : "(null)",
            want ? want : "(null)");
    failures++;
  }
}

static FILE *stream_of(const char *text) {
  FILE *f = tmpfile();
  if (f == NULL) {
    perror("tmpfile");
    return NULL;
  }
  fputs(text, f);
  rewind(f);
  return f;
}

static void read_entries(void) {
  FILE *f = stream_of("alice:x:admin\n\nbob:y\nbad line\ncarol:z\n");
  GrelmEntry *e;
  if (f == NULL) {
    failures++;
    return;
  }
  e = grelm_entry_get(f);
  expect_str("1st name", e ? e->name : NULL, "alice");
  expect_str("1st extra", e ? e->extra : NULL, "admin");
  grelm_entry_free(e);
  e = grelm_entry_get(f);
  expect_str("2nd value", e ? e->value : NULL, "y");
  /* "unset" makes a missing entry fail here, where NULL would pass as the expected answer. */
  expect_str("2nd extra", e ? e->extra : "unset", NULL);
  grelm_entry_free(e);
  e = grelm_entry_get(f);
  expect_str("bad line", e ? e->name : NULL, NULL);
  grelm_entry_free(e);
  e = grelm_entry_get(f);
  expect_str("after the bad line", e ? e->name : NULL, "carol");
  grelm_entry_free(e);
  /* feof() is checked too, so that a NULL given before the end of the stream counts as a failure. */
  if (grelm_entry_get(f) != NULL || !feof(f)) {
    fprintf(stderr, "expected the end of the stream\n");
    failures++;
  }
  fclose(f);
}

static void read_groups(void) {
  FILE *f = stream_of("staff:alice,bob\n");
  GrelmEntryGroup *g;
  if (f == NULL) {
    failures++;
    return;
  }
  g = grelm_entry_get_group(f);
  if (g == NULL || g_strv_length(g->members) != 2) {
    fprintf(stderr, "expected a group of two members\n");
    failures++;
  } else {
    expect_str("group name", g->name, "staff");
    expect_str("2nd member", g->members[1], "bob");
  }
  grelm_entry_free_group(g);
  fclose(f);
}

int main(void) {
  read_entries();
  read_groups();
  if (failures == 0) printf("c_consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
