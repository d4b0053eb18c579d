// SPDX-License-Identifier: Apache-2.0
#include "edit/edit_diff.h"

#include <algorithm>
#include <string>
#include <vector>

#include "read/group_file_lines.h"
#include "text/unified_diff.h"

namespace grelm_tool {
namespace {

// A run of old lines replaced by new ones: `old_count` lines from `first`
// (none: an insertion before `first`).
struct Span {
  size_t first, old_count, new_count;
};

struct Hunk {
  size_t old_start, old_end;  // context included; old_end < old_start when empty
  size_t new_start, new_count;
};

// Turns the plan into spans in file order: a rewritten line is one for one, a dropped line one for
// none. The planners set `appends` only when they record no edit, so the span for an unfinished
// last line cannot meet an edit of that same line.
std::vector<Span> spans(const EditPlan& plan) {
  std::vector<Span> out;
  for (const LineEdit& e : plan.edits) out.push_back({e.number, 1, e.dropped ? 0u : 1u});
  if (plan.appends) {
    // A last line without a line feed gains one before the new line.
    if (plan.lines > 0 && !plan.ends_in_line_feed) out.push_back({plan.lines, 1, 1});
    out.push_back({plan.lines + 1, 0, 1});
  }
  return out;
}

std::vector<Hunk> hunks(const std::vector<Span>& spans, size_t lines) {
  std::vector<Hunk> out;
  long delta = 0;  // new lines less old ones, before the hunk
  for (size_t i = 0; i < spans.size();) {
    size_t j = i;
    long inside = 0;
    for (;; ++j) {
      inside += static_cast<long>(spans[j].new_count) - static_cast<long>(spans[j].old_count);
      size_t end = spans[j].first + spans[j].old_count;  // first old line after it
      if (j + 1 == spans.size() || spans[j + 1].first > end + 2 * kDiffContext) break;
    }
    size_t start = spans[i].first > kDiffContext ? spans[i].first - kDiffContext : 1;
    size_t end = std::min(lines, spans[j].first + spans[j].old_count - 1 + kDiffContext);
    size_t old_count = end >= start ? end - start + 1 : 0;
    out.push_back({start, end, static_cast<size_t>(static_cast<long>(start) + delta),
                   static_cast<size_t>(static_cast<long>(old_count) + inside)});
    delta += inside;
    i = j + 1;
  }
  return out;
}

class DiffWriter {
 public:
  explicit DiffWriter(FILE* out) : out_(out) {}
  void line(char mark, std::string_view text, bool ends_in_line_feed) {
    write_diff_line(out_, mark, text, ends_in_line_feed);
  }
  void header(const Hunk& h) {
    size_t old_count = h.old_end >= h.old_start ? h.old_end - h.old_start + 1 : 0;
    write_hunk_header(out_, h.old_start, old_count, h.new_start, h.new_count);
  }

 private:
  FILE* out_;
};

}  // namespace

int write_edit_diff(int fd, const char* path, const EditPlan& plan, const EditRequest& request,
                    FILE* out) {
  std::vector<Hunk> all = hunks(spans(plan), plan.lines);
  write_diff_names(out, fd >= 0 ? path : "/dev/null", path);
  DiffWriter diff(out);
  size_t hunk = 0, edit = 0;
  bool header_shown = false;
  int error = 0;
  if (fd >= 0) {
    std::string old;
    error = for_each_placed_line(fd, [&](const PlacedLine& p) {
      while (hunk < all.size() && all[hunk].old_end < p.number) {
        ++hunk;
        header_shown = false;
      }
      if (hunk == all.size() || p.number < all[hunk].old_start) return;
      if (!header_shown) diff.header(all[hunk]);
      header_shown = true;
      std::string_view text(p.line.begin, static_cast<size_t>(p.line.end - p.line.begin));
      // The edits are in file order and each lies inside a hunk, so one cursor keeps step with the
      // lines read.
      if (edit < plan.edits.size() && plan.edits[edit].number == p.number) {
        const LineEdit& e = plan.edits[edit++];
        diff.line('-', text, p.ends_in_line_feed);
        if (!e.dropped) diff.line('+', edited_line(text, e, request), p.ends_in_line_feed);
      } else if (plan.appends && !p.ends_in_line_feed) {
        diff.line('-', text, false);
        diff.line('+', text, true);
      } else {
        diff.line(' ', text, p.ends_in_line_feed);
      }
    });
  }
  if (error == 0 && plan.appends) {
    // The header is still due when no old line was there to bring it out, as for an empty or
    // missing file. The appended line is the last span, so its hunk is the last one.
    if (!header_shown) diff.header(all.back());
    diff.line('+', appended_line(plan, request), true);
  }
  return error;
}

}  // namespace grelm_tool
