// SPDX-License-Identifier: Apache-2.0
#include "edit/edit_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "io/retry_interrupted.h"

namespace grelm_tool {
namespace {

constexpr size_t kCopyChunk = 256 * 1024;

int write_all(int fd, const std::string& text) {
  return grelm::write_full(fd, text.data(), text.size());
}

// `to` for copy_through(): wherever read() meets the file's end.
constexpr uint64_t kToTheEnd = UINT64_MAX;

// Copies [from, to) of `in` to `out` through `buffer`. Short of `to`, the
// file's end means that it shrank, unless `to` is kToTheEnd.
CopyOutcome copy_through(int in, int out, uint64_t from, uint64_t to, std::string* buffer) {
  while (from < to) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(to - from, buffer->size()));
    grelm::FullRead got = grelm::pread_full(in, buffer->data(), want, from);
    if (got.error != 0) return CopyOutcome::of_errno(got.error);
    if (got.size == 0) return to == kToTheEnd ? CopyOutcome() : CopyOutcome::shrunk();
    if (int error = grelm::write_full(out, buffer->data(), got.size); error != 0) {
      return CopyOutcome::of_errno(error);
    }
    from += got.size;
  }
  return {};
}

// Copies [from, to) of `in` to `out`: in the kernel where the file
// system can, else through `buffer`.
CopyOutcome copy_range(int in, int out, uint64_t from, uint64_t to, std::string* buffer) {
  while (from < to) {
    auto start = static_cast<off_t>(from);
    ssize_t n = grelm::retry_interrupted([&] {
      return copy_file_range(in, &start, out, nullptr, static_cast<size_t>(to - from), 0);
    });
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                  errno == EBADF)) {
      break;  // not here: the plain copy below
    }
    if (n < 0) return CopyOutcome::of_errno(errno);
    if (n == 0) return CopyOutcome::shrunk();
    from += static_cast<uint64_t>(n);
  }
  return copy_through(in, out, from, to, buffer);
}

// Fills `into` with the `size` bytes at `offset` of `fd`: an edited line.
CopyOutcome read_exactly(int fd, uint64_t offset, uint64_t size, std::string* into) {
  into->resize(static_cast<size_t>(size));
  grelm::FullRead got = grelm::pread_full(fd, into->data(), into->size(), offset);
  if (got.error != 0) return CopyOutcome::of_errno(got.error);
  if (got.size < into->size()) return CopyOutcome::shrunk();
  return {};
}

}  // namespace

CopyOutcome write_edited_file(int in, int out, const EditPlan& plan, const EditRequest& request) {
  std::string buffer(kCopyChunk, '\0');
  std::string old;
  uint64_t at = 0;
  for (const LineEdit& edit : plan.edits) {
    if (CopyOutcome o = copy_range(in, out, at, edit.offset, &buffer); !o.done()) return o;
    if (CopyOutcome o = read_exactly(in, edit.offset, edit.length, &old); !o.done()) return o;
    at = edit.offset + edit.length + (edit.ends_in_line_feed ? 1 : 0);
    if (edit.dropped) continue;
    std::string line = edited_line(old, edit, request);
    if (edit.ends_in_line_feed) line += '\n';
    if (int error = write_all(out, line); error != 0) return CopyOutcome::of_errno(error);
  }
  if (in >= 0) {
    // The rest of the file, to its real end: the plan's walk saw where
    // that was, and a file that grew since is caught before the rename.
    struct stat st;
    if (fstat(in, &st) != 0) return CopyOutcome::of_errno(errno);
    if (static_cast<uint64_t>(st.st_size) > at) {
      if (CopyOutcome o = copy_range(in, out, at, static_cast<uint64_t>(st.st_size), &buffer);
          !o.done()) {
        return o;
      }
      at = static_cast<uint64_t>(st.st_size);
    }
    if (CopyOutcome o = copy_through(in, out, at, kToTheEnd, &buffer); !o.done()) return o;
  }
  if (plan.appends) {
    std::string line = plan.lines > 0 && !plan.ends_in_line_feed ? "\n" : "";
    line += appended_line(plan, request) + "\n";
    if (int error = write_all(out, line); error != 0) return CopyOutcome::of_errno(error);
  }
  return {};
}

}  // namespace grelm_tool
