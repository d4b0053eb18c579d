/* SPDX-License-Identifier: Apache-2.0 */
/*
 * grelm_entry.h: read colon-separated text records.
 *
 * Conventions every caller needs:
 *
 *  1. Ownership. Every record, string and string vector that a function
 *     returns was allocated during that call and belongs to the caller.
 *     Nothing returned points into memory the library keeps, and no two
 *     results share memory. Release each result with its matching release
 *     function (or, for a single field, with g_free()).
 *
 *  2. Allocation. All memory comes from GLib's allocator (g_malloc() and
 *     friends). Strings are released with g_free(), string vectors with
 *     g_strfreev(). GLib ends the process when memory runs out, so the
 *     stream readers report no allocation failure; the group lookup,
 *     whose allocations the file's contents size, gives NULL instead.
 *
 *  3. Failure. A NULL result is the failure signal; the library prints
 *     or logs nothing. From the stream readers it stands for "nothing
 *     found" and for every kind of failure alike, and feof() and ferror()
 *     on the stream tell end of stream and read errors apart from a
 *     refused line. After a NULL from the group lookup, errno tells "not
 *     listed" (0) from each reason it could not tell (see below).
 *
 *  4. Streams. The stream readers take a readable stdio stream that the
 *     caller opened. They only read it, one line per call, and never close,
 *     rewind or seek it. After any call, refused line or not, the stream
 *     stands at the start of the next line, except after a read error.
 *
 *  5. Lines. A line ends at a line feed, which is not part of any field.
 *     Every other byte, a carriage return included, is data. Empty lines
 *     are skipped. A line longer than 2^30 - 1 bytes, line feed included,
 *     or one that holds a NUL byte, is refused (NULL) and consumed whole
 *     without being held in memory. A last line with no line feed is read
 *     like any other; a read error in the middle of a line refuses it.
 *
 *  6. Threads. The library starts no thread, keeps no global state and
 *     takes no lock: every function is reentrant. Sharing one stream
 *     between threads is the caller's affair.
 */
#ifndef GRELM_ENTRY_H
#define GRELM_ENTRY_H

#include <stdio.h>

#if defined(GRELM_ENTRY_BUILDING) && defined(__GNUC__)
#define GRELM_ENTRY_API __attribute__((visibility("default")))
#else
#define GRELM_ENTRY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An entry line: name:value or name:value:extra. */
typedef struct GrelmEntry {
  char *name;  /* text before the first colon; may be empty */
  char *value; /* text after it, up to the second colon or the line's end */
  char *extra; /* text after the second colon, or NULL for a two-field line */
} GrelmEntry;

/* A group line: name:member,member,... */
typedef struct GrelmEntryGroup {
  char *name;     /* text before the colon; may be empty */
  char **members; /* NULL-terminated; empty (only the NULL) for "name:" */
} GrelmEntryGroup;

/*
 * Reads the next entry line of `stream`: exactly one or two colons, giving
 * two or three fields, each possibly empty. Returns a new record, or NULL at
 * the end of the stream, on a read error, or for a line of the wrong shape
 * (which is consumed, so the next call reads the line after it). Release
 * the record with grelm_entry_free().
 */
GRELM_ENTRY_API GrelmEntry *grelm_entry_get(FILE *stream);

/* Releases `entry` and its fields. NULL is accepted and ignored. */
GRELM_ENTRY_API void grelm_entry_free(GrelmEntry *entry);

/*
 * Reads the next group line of `stream`: exactly one colon, with the member
 * names after it separated by commas. Adjacent commas, or a comma at either
 * end, stand for empty member names. Returns a new record, or NULL at the
 * end of the stream, on a read error, or for a line with no colon or more
 * than one (which is consumed). Release it with grelm_entry_free_group().
 */
GRELM_ENTRY_API GrelmEntryGroup *grelm_entry_get_group(FILE *stream);

/* Releases `group`, its name and its member vector. NULL is ignored. */
GRELM_ENTRY_API void grelm_entry_free_group(GrelmEntryGroup *group);

/*
 * Lists the groups of the web server's group file, "/etc/apache2/group_auth",
 * whose member lists hold `user`. Only a regular file is read (a FIFO, a
 * socket, a device or a directory there gives NULL at once). It is read
 * anew at every call, to its real end (a short read ends it only at the
 * size fstat() gave; EINTR is retried a few times; any other read error
 * gives NULL), in bounded chunks, so memory grows neither with the file
 * nor with its lines; it is never written, locked or cached. Its lines are
 * name:member,member,...; only the first colon separates, so member names
 * may hold colons, and members are compared byte for byte (case counts,
 * nothing is trimmed).
 *
 * Returns a NULL-terminated vector of one to four copies of group names, in
 * file order and not merged, to release with grelm_entry_free_groups() (or
 * g_strfreev()). Returns NULL when the file cannot be read, when no line
 * lists the user, when five or more lines do, and for a NULL or empty
 * `user`: an empty member name (a stray comma) grants nothing. Lines that
 * hold a NUL byte never match.
 *
 * After a NULL result errno says why, as getgrnam() does for its own:
 *
 *   0        the whole file was read and lists `user` in no group that
 *            counts (the empty user name included);
 *   ENOENT, EACCES, ELOOP, EIO, ...
 *            open(), fstat() or read() failed with it: the file could not
 *            be opened or read;
 *   EISDIR   a directory is at the path;
 *   EINVAL   something else that is not a regular file is there (a FIFO,
 *            a socket, a device), or `user` is NULL;
 *   ENOMEM   memory could not be had;
 *   ESTALE   the file changed while it was read, at every reading;
 *   ERANGE   more than four lines list `user` (the library does not say
 *            which; `grelm-entry groups NAME` does).
 *
 * Only 0 means "not a member": every other value means the lookup could
 * not tell, and an access check must not read it as "not listed". After a
 * list errno is unspecified. A caller that looks only at NULL sees no
 * change.
 */
GRELM_ENTRY_API char **grelm_entry_get_groups(const char *user);

/* Releases a list from grelm_entry_get_groups(). NULL is ignored. */
GRELM_ENTRY_API void grelm_entry_free_groups(char **groups);

#ifdef __cplusplus
}
#endif

#endif /* GRELM_ENTRY_H */
