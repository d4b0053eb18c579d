// SPDX-License-Identifier: Apache-2.0
#include "whole/htgroup_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "check/check.h"
#include "io/retry_interrupted.h"
#include "lookup/group_file_source.h"
#include "lookup/group_line.h"
#include "replace/replace.h"
#include "text/error_codes.h"
#include "text/escape.h"
#include "text/names.h"
#include "whole/file_lines.h"
#include "whole/htgroup.h"

namespace grelm_tool {
namespace {

// The source may be any file that a mistyped path names, a secret among
// them: a message quotes at most this much of any word read from it.
constexpr size_t kShownBytes = 32;

// What a first pass over the source, a chunk at a time, finds before it
// is read whole: where it holds a NUL byte or a line that the web server
// does not read, it is refused in memory that does not grow with it.
struct Scan {
  int error = 0;        // an errno, or grelm::not_regular_file() of what is there
  bool has_nul = false;
  size_t long_line = 0;  // the first line longer than the server reads, or 0
};

Scan scan_source(int fd) {
  Scan scan;
  char chunk[65536];
  HtgroupLineMeter meter;
  for (;;) {
    ssize_t n = grelm::retry_interrupted([&] { return read(fd, chunk, sizeof chunk); });
    if (n < 0) {
      scan.error = errno;
      return scan;
    }
    if (n == 0) {
      meter.finish();
      scan.long_line = meter.first_too_long();
      return scan;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] == '\0') {
        scan.has_nul = true;
        return scan;
      }
      meter.add(chunk[i]);
    }
  }
}

// The whole file at `path`, a regular file with no NUL byte, read only
// once the first pass found it so; `scan` says what that pass found.
Scan read_source(const char* path, std::string* bytes) {
  Scan scan;
  int fd = grelm::retry_interrupted(
      [&] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) {
    scan.error = errno;
    return scan;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    scan.error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    scan.error = grelm::not_regular_file(status.st_mode);
  } else {
    scan = scan_source(fd);
    if (scan.error == 0 && !scan.has_nul && scan.long_line == 0) {
      if (lseek(fd, 0, SEEK_SET) != 0) {
        scan.error = errno;
      } else {
        scan.error = read_whole(fd, bytes);
      }
    }
  }
  close(fd);
  return scan;
}

// Why the groups cannot be written in this format as they stand, one
// refusal each (line 0: the file as a whole), or none.
struct SourceRefusal {
  size_t line;
  std::string text;
};

std::vector<SourceRefusal> refusals(const std::vector<HtgroupGroup>& groups) {
  std::vector<SourceRefusal> out;
  std::map<std::string, std::vector<std::string>, std::less<>> groups_of;
  std::vector<std::string> users;
  for (const HtgroupGroup& group : groups) {
    if (group.members.empty()) continue;
    if (std::string why = group_name_refusal(group.name, kShownBytes); !why.empty()) {
      out.push_back({group.line, "refused: " + why});
    }
    for (const std::string& user : group.members) {
      if (std::string refused = user_name_refusal(user, kShownBytes); !refused.empty()) {
        out.push_back({group.line, "refused: " + refused});
      }
      auto [entry, fresh] = groups_of.try_emplace(user);
      if (fresh) users.push_back(user);
      entry->second.push_back(group.name);
    }
  }
  for (const std::string& user : users) {
    const std::vector<std::string>& names = groups_of[user];
    if (names.size() <= grelm::kMaxGroups) continue;
    std::string list;
    for (const std::string& name : names) {
      list += (list.empty() ? "" : ", ") +
              (name.size() <= kShownBytes ? listing_word(name) : quoted_prefix(name, kShownBytes));
    }
    out.push_back({0, "refused: user " + quoted_prefix(user, kShownBytes) + " would be in " +
                          std::to_string(names.size()) + " groups (" + list +
                          "); a user on more than " + std::to_string(grelm::kMaxGroups) +
                          " lines gets no groups at all"});
  }
  return out;
}

}  // namespace

int read_htgroup_source(Voice& voice, std::string* converted) {
  const char* from = voice.file();
  std::string source;
  Scan scan = read_source(from, &source);
  if (scan.error != 0) {
    if (!voice.json()) return cannot_read(voice.err(), from, scan.error);
    const char* code = scan.error == ENOENT                   ? error_code::kMissingFile
                       : grelm::is_not_regular_file(scan.error) ? error_code::kNotRegular
                                                               : error_code::kIoError;
    return voice.error(code, cannot_read_text(scan.error), 2);
  }
  // Checked again once read whole: the file may have changed between.
  if (scan.has_nul || source.find('\0') != std::string::npos) {
    return voice.error(error_code::kBadSource,
                       "refused: it holds a NUL byte, so it is no text file", 1);
  }
  if (size_t line = scan.long_line != 0 ? scan.long_line : first_line_too_long(source);
      line != 0) {
    // Converted, its groups and all after it would give what the server
    // never gave.
    return voice.error_at(error_code::kBadSource, line,
                          "refused: the line is longer than the web server reads (" +
                              std::to_string(kHtgroupLongestLine) +
                              " bytes with its line feed), so it stops reading the file there",
                          1);
  }
  std::vector<HtgroupGroup> groups = read_htgroup(source);
  if (std::vector<SourceRefusal> refused = refusals(groups); !refused.empty()) {
    for (const SourceRefusal& why : refused) {
      voice.error_at(error_code::kBadSource, why.line, why.text, 1);
    }
    return 1;
  }
  // Nothing to write but an empty file: no group file, or no file of
  // this format either (a key, a password file), is taken for one.
  if (std::none_of(groups.begin(), groups.end(),
                   [](const HtgroupGroup& group) { return !group.members.empty(); })) {
    return voice.error(error_code::kBadSource,
                       "refused: it lists no group with a member, so there is nothing to import",
                       1);
  }
  // A few named, then counted: a file that is no group file at all (a
  // key, say) would otherwise be shown a line at a time.
  constexpr size_t kNamedNotes = 3;
  size_t memberless = 0;
  for (const HtgroupGroup& group : groups) {
    if (!group.members.empty()) continue;
    if (++memberless <= kNamedNotes) {
      voice.finding(group.line, "note",
                    "group " + quoted_prefix(group.name, kShownBytes) +
                        " lists nobody, so it is left out");
    }
  }
  if (memberless > kNamedNotes) {
    voice.finding(0, "note",
                  std::to_string(memberless - kNamedNotes) +
                      " more groups list nobody, so they are left out");
  }
  *converted = as_group_file(groups);
  return -1;
}

}  // namespace grelm_tool
