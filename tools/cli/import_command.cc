/*
 * Converts a htgroup file and has it replace the group file. All checks of the source come first,
 * each returning before a job exists, so a refused source never reaches replace_whole_file. The
 * order matters: NUL bytes and overlong lines are ruled out before the text is parsed, and names
 * and group counts are checked on the parsed groups. Only then are the groups converted, and make
 * merely hands over the finished text.
 */
#include "cli/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "cli/messages.h"
#include "io/retry_interrupted.h"
#include "lookup/group_file_source.h"
#include "lookup/group_line.h"
#include "text/escape.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

// The whole file at `path`, a regular file: 0, an errno, or
// grelm::not_regular_file() of what is there.
int read_source(const char* path, std::string* bytes) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = grelm::retry_interrupted(
      [&] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return errno;
  struct stat status;
  // The type is checked on the open descriptor, so it is that of the very file then read. The
  // error is saved before close, which may change errno.
  int error = fstat(fd, &status) != 0    ? errno
              : !S_ISREG(status.st_mode) ? grelm::not_regular_file(status.st_mode)
                                         : read_whole(fd, bytes);
  close(fd);
  return error;
}

// Why the groups cannot be written in this format as they stand, one
// refusal a line, or none.
std::vector<std::string> refusals(const std::vector<HtgroupGroup>& groups,
                                  const std::string& shown) {
  std::vector<std::string> out;
  std::map<std::string, std::vector<std::string>, std::less<>> groups_of;
  // Each user once, in order of first appearance, as the map would give them sorted by name.
  std::vector<std::string> users;
  for (const HtgroupGroup& group : groups) {
    std::string at = "grelm-entry: " + shown + ":" + std::to_string(group.line) + ": refused: ";
    // A group with no members is left out of the result, so its name cannot be a reason to refuse.
    if (group.members.empty()) continue;
    if (std::string why = group_name_refusal(group.name); !why.empty()) out.push_back(at + why);
    for (const std::string& user : group.members) {
      if (std::string refused = user_name_refusal(user); !refused.empty()) {
        out.push_back(at + refused);
      }
      auto [entry, fresh] = groups_of.try_emplace(user);
      if (fresh) users.push_back(user);
      entry->second.push_back(group.name);
    }
  }
  for (const std::string& user : users) {
    const std::vector<std::string>& names = groups_of[user];
    // The limit itself is still allowed: with a limit of four, a user in four groups passes and
    // one in five is refused.
    if (names.size() <= grelm::kMaxGroups) continue;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + listing_word(name);
    out.push_back("grelm-entry: " + shown + ": refused: user " + quoted(user) + " would be in " +
                  std::to_string(names.size()) + " groups (" + list + "); a user on more than " +
                  std::to_string(grelm::kMaxGroups) + " lines gets no groups at all");
  }
  return out;
}

}  // namespace

int import_command(const char* path, const char* from, const WholeFileOptions& options, FILE* out,
                   FILE* err) {
  std::string source;
  if (int error = read_source(from, &source); error != 0) return cannot_read(err, from, error);
  std::string shown = escaped(from);
  if (source.find('\0') != std::string::npos) {
    fprintf(err, "grelm-entry: %s: refused: it holds a NUL byte, so it is no text file\n",
            shown.c_str());
    return 1;
  }
  // Lines count from 1, so 0 means that none is too long.
  if (size_t line = first_line_too_long(source); line != 0) {
    // Converted, its groups and all after it would give what the server
    // never gave.
    fprintf(err,
            "grelm-entry: %s:%zu: refused: the line is longer than the web server reads (%zu "
            "bytes with its line feed), so it stops reading the file there\n",
            shown.c_str(), line, kHtgroupLongestLine);
    return 1;
  }
  std::vector<HtgroupGroup> groups = read_htgroup(source);
  // Every refusal is gathered before any is printed, so one run shows all that has to be changed.
  if (std::vector<std::string> refused = refusals(groups, shown); !refused.empty()) {
    for (const std::string& why : refused) fprintf(err, "%s\n", why.c_str());
    return 1;
  }
  for (const HtgroupGroup& group : groups) {
    if (group.members.empty()) {
      fprintf(err, "%s:%zu: note: group %s lists nobody, so it is left out\n", shown.c_str(),
              group.line, quoted(group.name).c_str());
    }
  }
  WholeFileJob job;
  job.command = "import";
  job.path = path;
  job.needs_file = false;
  job.unchanged = "the file already holds these groups";
  std::string converted = as_group_file(groups);
  // The old contents are ignored, since nothing of them is merged in.
  job.make = [&](const EditTarget&, const std::string&, NewFile* made) {
    made->bytes = converted;
    return -1;
  };
  return replace_whole_file(job, options, out, err).status;
}

}  // namespace grelm_tool
