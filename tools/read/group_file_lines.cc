// SPDX-License-Identifier: Apache-2.0
#include "read/group_file_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/retry_interrupted.h"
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
  ssize_t n = grelm::retry_interrupted(
      [&] { return pread(source->fd, into, capacity, static_cast<off_t>(source->offset)); });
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

const char* find_line_start(const char* data, const char* from, const char* end,
                            std::string_view head) {
  if (head.empty()) return from;
  if (from == data) {
    if (static_cast<size_t>(end - data) >= head.size() &&
        memcmp(data, head.data(), head.size()) == 0) {
      return data;
    }
    if (data == end) return nullptr;
    ++from;
  }
  // Any later line starts after a line feed. Plain loops again, which the
  // compiler turns into vector compares: a block is compared whole only
  // where the line feed before a position and the head's first and last
  // bytes all agree, which in a group file is rare. memmem() finds the
  // same line starts at a fraction of the speed.
  constexpr size_t kBlock = 64;
  const char first = head.front(), last = head.back();
  const size_t tail = head.size() - 1;
  auto starts_here = [&](const char* at) {
    return at[-1] == grelm::kLineEnd && static_cast<size_t>(end - at) >= head.size() &&
           memcmp(at, head.data(), head.size()) == 0;
  };
  for (; static_cast<size_t>(end - from) >= kBlock + tail; from += kBlock) {
    unsigned char hits = 0;
    for (size_t i = 0; i < kBlock; ++i) {
      hits |= (from[i - 1] == grelm::kLineEnd) & (from[i] == first) & (from[i + tail] == last);
    }
    if (hits == 0) continue;
    for (size_t i = 0; i < kBlock; ++i) {
      if (starts_here(from + i)) return from + i;
    }
  }
  for (; from < end; ++from) {
    if (starts_here(from)) return from;
  }
  return nullptr;
}

size_t count_line_feeds(const char* begin, const char* end) {
  // Plain loops that the compiler turns into vector compares: a block's
  // bytes are counted in byte-wide lanes, summed before they can overflow.
  // A memchr() for each line costs a call for every line of a large file.
  constexpr size_t kBlock = 64;
  size_t count = 0;
  while (static_cast<size_t>(end - begin) >= kBlock) {
    size_t blocks = std::min<size_t>(255, static_cast<size_t>(end - begin) / kBlock);
    unsigned char lanes[kBlock] = {};
    for (size_t block = 0; block < blocks; ++block, begin += kBlock) {
      for (size_t i = 0; i < kBlock; ++i) {
        lanes[i] = static_cast<unsigned char>(lanes[i] + (begin[i] == grelm::kLineEnd));
      }
    }
    for (unsigned char lane : lanes) count += lane;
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
    if (grelm::is_member_at(line.members_begin(), line.end, at, user.size())) return true;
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
