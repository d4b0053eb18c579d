#include "read/group_file_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lookup/group_file_source.h"

namespace grelm_tool {
namespace {

struct Walk {
  const std::function<void(const PlacedLine&)>* each;
  size_t number = 0;
  uint64_t offset = 0;  // of the next stretch: stretches follow each other
};

bool walk_stretch(void* context, const char* data, size_t size) {
  auto* walk = static_cast<Walk*>(context);
  const char* end = data + size;
  for (const char* begin = data; begin < end;) {
    auto* lf = static_cast<const char*>(memchr(begin, grelm::kLineEnd, end - begin));
    const char* line_end = lf ? lf : end;
    PlacedLine placed{++walk->number, walk->offset + static_cast<uint64_t>(begin - data),
                      grelm::group_line(begin, line_end), lf != nullptr};
    (*walk->each)(placed);
    begin = line_end + 1;
  }
  walk->offset += size;
  return true;
}

struct PositionedSource {
  int fd;
  uint64_t offset = 0;
};

ssize_t pread_chunk(void* opaque, char* into, size_t capacity) {
  auto* source = static_cast<PositionedSource*>(opaque);
  ssize_t n;
  do {
    n = pread(source->fd, into, capacity, static_cast<off_t>(source->offset));
  } while (n < 0 && errno == EINTR);
  if (n > 0) source->offset += static_cast<uint64_t>(n);
  return n;
}

}  // namespace

int for_each_line(const char* path,
                  const std::function<void(size_t, const grelm::GroupLine&)>& each) {
  std::function<void(const PlacedLine&)> placed = [&](const PlacedLine& p) {
    each(p.number, p.line);
  };
  Walk walk{&placed};
  grelm::ReadOutcome outcome = grelm::read_group_file(path, walk_stretch, &walk);
  return outcome.status == grelm::ReadStatus::kFault ? outcome.error : 0;
}

int for_each_stretch(int fd,
                     const std::function<void(const char*, size_t, uint64_t)>& each) {
  struct Stretches {
    const std::function<void(const char*, size_t, uint64_t)>* each;
    uint64_t offset = 0;
  } stretches{&each};
  auto consume = [](void* context, const char* data, size_t size) {
    auto* s = static_cast<Stretches*>(context);
    (*s->each)(data, size, s->offset);
    s->offset += size;
    return true;
  };
  PositionedSource source{fd};
  grelm::ReadOutcome outcome =
      grelm::read_whole_lines(pread_chunk, &source, grelm::kReadChunkSize, consume, &stretches);
  return outcome.status == grelm::ReadStatus::kFault ? outcome.error : 0;
}

int for_each_placed_line(int fd, const std::function<void(const PlacedLine&)>& each) {
  Walk walk{&each};
  return for_each_stretch(fd, [&](const char* data, size_t size, uint64_t) {
    walk_stretch(&walk, data, size);
  });
}

namespace {

// Sixteen bytes a step, in the compiler's portable vectors.
using Bytes = unsigned char __attribute__((vector_size(16)));

Bytes load(const char* at) {
  Bytes bytes;
  memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

Bytes all(char c) { return Bytes{} + static_cast<unsigned char>(c); }

bool any(Bytes lanes) {
  uint64_t halves[2];
  memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

bool starts_with(const char* at, const char* end, std::string_view head) {
  return static_cast<size_t>(end - at) >= head.size() && memcmp(at, head.data(), head.size()) == 0;
}

}  // namespace

const char* find_line_start(const char* data, const char* from, const char* end,
                            std::string_view head) {
  if (head.empty()) return from;
  if (from == data) {
    if (starts_with(data, end, head)) return data;
    if (data == end) return nullptr;
    ++from;
  }
  // A line starts after a line feed; the filter tests that byte and the
  // head's first and last at each of sixteen positions, and only where all
  // three agree compares the whole head.
  const Bytes line_feeds = all(grelm::kLineEnd), first = all(head.front()), last = all(head.back());
  auto hits_at = [&](const char* at) {
    return (Bytes)(load(at - 1) == line_feeds) & (Bytes)(load(at) == first) &
           (Bytes)(load(at + head.size() - 1) == last);
  };
  // Two vectors a step, tested together: hits are rare.
  const size_t span = head.size() - 1 + 2 * sizeof(Bytes);
  for (; static_cast<size_t>(end - from) >= span; from += 2 * sizeof(Bytes)) {
    Bytes hits[2] = {hits_at(from), hits_at(from + sizeof(Bytes))};
    if (!any(hits[0] | hits[1])) continue;
    for (size_t i = 0; i < 2 * sizeof(Bytes); ++i) {
      if (hits[i / sizeof(Bytes)][i % sizeof(Bytes)] && starts_with(from + i, end, head)) {
        return from + i;
      }
    }
  }
  for (; from < end; ++from) {
    if (from[-1] == grelm::kLineEnd && starts_with(from, end, head)) return from;
  }
  return nullptr;
}

size_t count_line_feeds(const char* begin, const char* end) {
  // A lane that matches is all ones, -1: subtracting it counts. Four
  // vectors a step keep the loads going; lane counts are summed before
  // they can overflow.
  const Bytes line_feeds = all(grelm::kLineEnd);
  size_t count = 0;
  while (end - begin >= 64) {
    size_t steps = std::min<size_t>(255, static_cast<size_t>(end - begin) / 64);
    Bytes lanes[4] = {};
    for (size_t step = 0; step < steps; ++step, begin += 64) {
      for (int v = 0; v < 4; ++v) lanes[v] -= (Bytes)(load(begin + 16 * v) == line_feeds);
    }
    for (const Bytes& v : lanes) {
      for (int i = 0; i < 16; ++i) count += v[i];
    }
  }
  for (; begin < end; ++begin) count += *begin == grelm::kLineEnd;
  return count;
}

void for_each_member(const grelm::GroupLine& line,
                     const std::function<void(std::string_view)>& each) {
  if (line.lists_members()) for_each_piece(line.members_begin(), line.end, each);
}

void for_each_piece(const char* begin, const char* end,
                    const std::function<void(std::string_view)>& each) {
  for (;;) {
    const char* piece_end = grelm::member_end(begin, end);
    each(std::string_view(begin, static_cast<size_t>(piece_end - begin)));
    if (piece_end == end) return;
    begin = piece_end + 1;
  }
}

bool lists(const grelm::GroupLine& line, std::string_view user) {
  grelm::MemberFilter filter;
  return lists(line, user, &filter);
}

bool lists(const grelm::GroupLine& line, std::string_view user, grelm::MemberFilter* filter) {
  if (!grelm::can_be_member(user.data(), user.size()) || !line.lists_members()) return false;
  // The search starts after the colon, which it may read as the byte
  // before; a later colon opens no member.
  for (const char* from = line.members_begin(); from < line.end;) {
    const char* at = grelm::find_member(from, line.end, user.data(), user.size(), filter);
    if (at == nullptr) return false;
    if (at[-1] == grelm::kMemberSeparator || at - 1 == line.colon) return true;
    from = at + 1;
  }
  return false;
}

std::string line_list(const std::vector<size_t>& lines) {
  std::string out;
  for (size_t line : lines) out += (out.empty() ? "" : ", ") + std::to_string(line);
  return out;
}

}  // namespace grelm_tool
