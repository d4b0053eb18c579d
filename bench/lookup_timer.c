/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Preloaded into a server (LD_PRELOAD) to time the library's lookups where
 * they really run, between the server's own work: wraps
 * grelm_entry_get_groups() and, when the process exits, appends
 * "PID LOOKUPS NANOSECONDS" to the file that GRELM_LOOKUP_TIMES named when
 * the process started (servers clear their environment later on).
 *
 * With GRELM_LOOKUP_STUB=GROUP it answers GROUP alone without looking:
 * what the caller adds around the lookup. With GRELM_LOOKUP_STUB_READS=1
 * as well, it first reads the group file in 64 KiB read() calls to its
 * end and nothing else, the copy limit of a lookup, where the server runs
 * it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <glib.h>

static char out_path[4096];
static char stub_group[256];
static int stub_reads;
static unsigned long long lookups, nanoseconds;

static unsigned long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (unsigned long long) t.tv_sec * 1000000000ull + (unsigned long long) t.tv_nsec;
}

__attribute__((constructor)) static void remember_path(void) {
  const char *path = getenv("GRELM_LOOKUP_TIMES");
  const char *stub = getenv("GRELM_LOOKUP_STUB");
  if (path != NULL && strlen(path) < sizeof out_path) strcpy(out_path, path);
  if (stub != NULL && strlen(stub) < sizeof stub_group) strcpy(stub_group, stub);
  stub_reads = getenv("GRELM_LOOKUP_STUB_READS") != NULL;
}

static void read_group_file(void) {
  static char buffer[65536];
  int fd = open("/etc/apache2/group_auth", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

__attribute__((destructor)) static void report(void) {
  FILE *out;
  if (out_path[0] == '\0' || lookups == 0) return;
  out = fopen(out_path, "a");
  if (out == NULL) return;
  fprintf(out, "%ld %llu %llu\n", (long) getpid(), lookups, nanoseconds);
  fclose(out);
}

char **grelm_entry_get_groups(const char *user) {
  static char **(*real)(const char *);
  unsigned long long started;
  char **groups;
  if (real == NULL) {
    /* POSIX's way to take a function from dlsym() without a cast. */
    *(void **) &real = dlsym(RTLD_NEXT, "grelm_entry_get_groups");
    if (real == NULL) abort();
  }
  started = now_ns();
  if (stub_group[0] != '\0') {
    if (stub_reads) read_group_file();
    groups = g_new0(char *, 2);
    groups[0] = g_strdup(stub_group);
  } else {
    groups = real(user);
  }
  nanoseconds += now_ns() - started;
  lookups++;
  return groups;
}
