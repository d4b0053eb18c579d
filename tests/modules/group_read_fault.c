/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Preloaded into a server under test: read() and pread() of the group
 * file fail with an errno of the test's choosing, so that the server's
 * answer to a read error, or to any errno the lookup passes on, can be
 * asked for without a failing disk.
 *
 * GRELM_READ_FAULT_PATH names the group file, GRELM_READ_FAULT_CONTROL a
 * file that holds the errno's number while a fault is wanted; with no such
 * file, or an empty one, reads are left alone. Both are read once, at
 * load: nginx clears the environment of its workers.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static char fault_path[4096];
static char fault_control[4096];

__attribute__((constructor)) static void read_fault_setup(void) {
  const char *path = getenv("GRELM_READ_FAULT_PATH");
  const char *control = getenv("GRELM_READ_FAULT_CONTROL");
  if (path != NULL && control != NULL) {
    snprintf(fault_path, sizeof fault_path, "%s", path);
    snprintf(fault_control, sizeof fault_control, "%s", control);
  }
}

static ssize_t (*real_read(void))(int, void *, size_t) {
  static ssize_t (*real)(int, void *, size_t);
  if (real == NULL) {
    /* POSIX's way to take a function from dlsym() without a cast. */
    *(void **) &real = dlsym(RTLD_NEXT, "read");
  }
  return real;
}

/* The errno wanted for a read of fd, or 0. */
static int fault_for(int fd) {
  char link[64], target[4096], number[16];
  ssize_t len;
  int control, wanted = 0;

  if (fault_path[0] == '\0') {
    return 0;
  }
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  len = readlink(link, target, sizeof target - 1);
  if (len <= 0) {
    return 0;
  }
  target[len] = '\0';
  if (strcmp(target, fault_path) != 0) {
    return 0;
  }
  control = open(fault_control, O_RDONLY | O_CLOEXEC);
  if (control < 0) {
    return 0;
  }
  len = real_read()(control, number, sizeof number - 1);
  close(control);
  if (len > 0) {
    number[len] = '\0';
    wanted = atoi(number);
  }
  return wanted;
}

ssize_t read(int fd, void *buf, size_t count) {
  int wanted = fault_for(fd);
  if (wanted != 0) {
    errno = wanted;
    return -1;
  }
  return real_read()(fd, buf, count);
}

static ssize_t pread_through(const char *name, int fd, void *buf, size_t count,
                             off_t offset) {
  ssize_t (*real)(int, void *, size_t, off_t);
  int wanted = fault_for(fd);
  if (wanted != 0) {
    errno = wanted;
    return -1;
  }
  *(void **) &real = dlsym(RTLD_NEXT, name);
  return real(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset) {
  return pread_through("pread", fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset) {
  return pread_through("pread64", fd, buf, count, offset);
}
