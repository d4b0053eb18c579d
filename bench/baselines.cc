// SPDX-License-Identifier: Apache-2.0
#include "baselines.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lookup/member_search/member_search.h"

namespace grelm_bench {
namespace {

constexpr char kGroupFile[] = "/etc/apache2/group_auth";

// A heap buffer of 256 bytes doubled until the line fits; empty lines skipped.
char* naive_read_line(FILE* stream) {
  size_t capacity = 256;
  auto* line = static_cast<char*>(g_malloc(capacity));
  for (;;) {
    if (fgets(line, static_cast<int>(capacity), stream) == nullptr) {
      g_free(line);
      return nullptr;
    }
    size_t length = strlen(line);
    while (length > 0 && line[length - 1] != '\n') {
      capacity *= 2;
      line = static_cast<char*>(g_realloc(line, capacity));
      if (fgets(line + length, static_cast<int>(capacity - length), stream) == nullptr) break;
      length += strlen(line + length);
    }
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 0) return line;
  }
}

char* copy(const char* begin, const char* end) {
  auto* out = static_cast<char*>(g_malloc(end - begin + 1));
  memcpy(out, begin, end - begin);
  out[end - begin] = '\0';
  return out;
}

// fgets() into a stack buffer; the line's text without its line feed.
bool floor_read_line(FILE* stream, char* buf, int size, const char** end) {
  for (;;) {
    if (fgets(buf, size, stream) == nullptr) return false;
    size_t length = strlen(buf);
    if (length > 0 && buf[length - 1] == '\n') --length;
    if (length > 0) {
      *end = buf + length;
      return true;
    }
  }
}

}  // namespace

GrelmEntry* naive_entry(FILE* stream) {
  char* line = naive_read_line(stream);
  if (line == nullptr) return nullptr;
  char** pieces = g_strsplit(line, ":", 4);
  g_free(line);
  guint count = g_strv_length(pieces);
  if (count != 2 && count != 3) {
    g_strfreev(pieces);
    return nullptr;
  }
  auto* entry = g_new(GrelmEntry, 1);
  entry->name = pieces[0];
  entry->value = pieces[1];
  entry->extra = count == 3 ? pieces[2] : nullptr;
  g_free(pieces);
  return entry;
}

GrelmEntry* floor_entry(FILE* stream) {
  char buf[4096];
  const char* end;
  if (!floor_read_line(stream, buf, sizeof buf, &end)) return nullptr;
  auto* first = static_cast<const char*>(memchr(buf, ':', end - buf));
  if (first == nullptr) return nullptr;
  auto* second = static_cast<const char*>(memchr(first + 1, ':', end - first - 1));
  if (second != nullptr && memchr(second + 1, ':', end - second - 1) != nullptr) return nullptr;
  auto* entry = g_new(GrelmEntry, 1);
  entry->name = copy(buf, first);
  entry->value = copy(first + 1, second ? second : end);
  entry->extra = second ? copy(second + 1, end) : nullptr;
  return entry;
}

GrelmEntryGroup* naive_group(FILE* stream) {
  char* line = naive_read_line(stream);
  if (line == nullptr) return nullptr;
  char** pieces = g_strsplit(line, ":", 3);
  g_free(line);
  if (g_strv_length(pieces) != 2) {
    g_strfreev(pieces);
    return nullptr;
  }
  auto* group = g_new(GrelmEntryGroup, 1);
  group->name = pieces[0];
  group->members = g_strsplit(pieces[1], ",", -1);
  g_free(pieces[1]);
  g_free(pieces);
  return group;
}

GrelmEntryGroup* floor_group_strsplit(FILE* stream) {
  char buf[4096];
  const char* end;
  if (!floor_read_line(stream, buf, sizeof buf, &end)) return nullptr;
  auto* colon = static_cast<char*>(memchr(buf, ':', end - buf));
  if (colon == nullptr || memchr(colon + 1, ':', end - colon - 1) != nullptr) return nullptr;
  auto* group = g_new(GrelmEntryGroup, 1);
  group->name = copy(buf, colon);
  *const_cast<char*>(end) = '\0';
  group->members = g_strsplit(colon + 1, ",", -1);
  return group;
}

char** naive_lookup(const char* user) {
  char* contents;
  if (!g_file_get_contents(kGroupFile, &contents, nullptr, nullptr)) return nullptr;
  char** lines = g_strsplit(contents, "\n", -1);
  auto** answer = g_new0(char*, 5);
  size_t found = 0;
  bool too_many = false;
  for (char** line = lines; *line != nullptr && !too_many; ++line) {
    if (**line == '\0') continue;
    char** pieces = g_strsplit(*line, ":", 2);
    if (pieces[0] != nullptr && pieces[1] != nullptr && *pieces[1] != '\0') {
      char** members = g_strsplit(pieces[1], ",", -1);
      for (char** m = members; *m != nullptr; ++m) {
        if (strcmp(*m, user) != 0) continue;
        if (found == 4) {
          too_many = true;
        } else {
          answer[found++] = g_strdup(pieces[0]);
        }
        break;
      }
      g_strfreev(members);
    }
    g_strfreev(pieces);
  }
  g_strfreev(lines);
  g_free(contents);
  if (found == 0 || too_many) {
    g_strfreev(answer);
    return nullptr;
  }
  return answer;
}

namespace {

// Whether a pass over one chunk turned something up; null: no pass at all.
using ChunkPass = bool (*)(const char* chunk, size_t size);

// The group file in read() calls of `buffer_size` bytes, each chunk given to
// `pass` if there is one; the bytes read, or 0 when a pass turned up
// something that a group file never holds.
size_t read_in_chunks(char* buffer, size_t buffer_size, ChunkPass pass) {
  int fd = open(kGroupFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer, buffer_size)) > 0) {
    if (pass != nullptr && pass(buffer, static_cast<size_t>(n))) break;
    total += static_cast<size_t>(n);
  }
  close(fd);
  return total;
}

bool holds_nul(const char* chunk, size_t size) { return memchr(chunk, '\0', size) != nullptr; }

#if defined(__x86_64__)
// The library's own AVX2 search, for a name of nine NUL bytes, which a
// group file never holds: at its first places, the first byte and the
// last, nothing passes, so what runs is the filter's loop with nothing let
// through. OpenerEverywhere, it starts out testing the byte before at
// every position too (three compares a byte), else only the places (two).
grelm::FindMember avx2_search() {
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t i = 0; i < searches.count; ++i) {
    if (strcmp(searches.each[i].name, "avx2") == 0) return searches.each[i].find;
  }
  return nullptr;
}

template <bool OpenerEverywhere>
bool filter_pass(const char* chunk, size_t size) {
  static const grelm::FindMember search = avx2_search();
  static constexpr char kNever[9] = {};
  grelm::MemberFilter filter;
  filter.opener.everywhere = OpenerEverywhere;
  return search(chunk + 1, chunk + size, kNever, sizeof kNever, &filter) != nullptr;
}
#endif

}  // namespace

size_t copy_limit(char* buffer, size_t buffer_size) {
  return read_in_chunks(buffer, buffer_size, nullptr);
}

size_t one_compare_limit(char* buffer, size_t buffer_size) {
  return read_in_chunks(buffer, buffer_size, holds_nul);
}

bool can_run_filter_limits() {
#if defined(__x86_64__)
  return avx2_search() != nullptr;
#else
  return false;
#endif
}

#if defined(__x86_64__)
size_t two_compare_limit(char* buffer, size_t buffer_size) {
  return read_in_chunks(buffer, buffer_size, filter_pass<false>);
}

size_t three_compare_limit(char* buffer, size_t buffer_size) {
  return read_in_chunks(buffer, buffer_size, filter_pass<true>);
}
#endif

size_t system_calls_floor(char* buffer, size_t buffer_size) {
  int fd = open(kGroupFile, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat opened, after;
  ssize_t n = -1;
  if (fstat(fd, &opened) == 0) {
    size_t wanted = std::min(static_cast<size_t>(opened.st_size) + 1, buffer_size);
    n = read(fd, buffer, wanted);
    if (fstat(fd, &after) != 0) n = -1;
  }
  close(fd);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

char** floor_lookup(const char* user) {
  int fd = open(kGroupFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  fstat(fd, &st);
  size_t size = static_cast<size_t>(st.st_size);
  auto* contents = static_cast<char*>(g_malloc(size + 1));
  ssize_t n = read(fd, contents, size + 1);
  close(fd);
  size = n > 0 ? static_cast<size_t>(n) : 0;
  // One pass over every byte: the file holds no NUL, so memchr() reads it all.
  bool whole = memchr(contents, '\0', size) == nullptr && size > 0 && *user != '\0';
  char** answer = nullptr;
  if (whole) {
    const char* end = contents + size - 1;  // the last line feed
    auto* last = static_cast<const char*>(memrchr(contents, '\n', end - contents));
    const char* begin = last ? last + 1 : contents;
    answer = g_new0(char*, 5);
    answer[0] = copy(begin, static_cast<const char*>(memchr(begin, ':', end - begin)));
  }
  g_free(contents);
  return answer;
}

}  // namespace grelm_bench
