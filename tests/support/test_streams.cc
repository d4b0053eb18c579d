// SPDX-License-Identifier: Apache-2.0
#include "test_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace grelm_test {
namespace {

struct TextSource {
  std::string text;
  size_t pos = 0;
  Delivery delivery;
};

ssize_t read_text(void* cookie, char* buf, size_t size) {
  auto* src = static_cast<TextSource*>(cookie);
  if (src->pos >= src->delivery.fail_after) {
    errno = src->delivery.error;
    return -1;
  }
  size_t n = std::min({size, src->text.size() - src->pos, src->delivery.max_read,
                       src->delivery.fail_after - src->pos});
  memcpy(buf, src->text.data() + src->pos, n);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

template <typename Source>
int close_source(void* cookie) {
  delete static_cast<Source*>(cookie);
  return 0;
}

struct GeneratedSource {
  std::string head;
  char byte;
  size_t remaining;
  std::string tail;
  int end_error;
  size_t head_pos = 0;
  size_t tail_pos = 0;
};

ssize_t read_generated(void* cookie, char* buf, size_t size) {
  auto* src = static_cast<GeneratedSource*>(cookie);
  if (src->head_pos < src->head.size()) {
    size_t n = std::min(size, src->head.size() - src->head_pos);
    memcpy(buf, src->head.data() + src->head_pos, n);
    src->head_pos += n;
    return static_cast<ssize_t>(n);
  }
  if (src->remaining > 0) {
    size_t n = std::min(size, src->remaining);
    memset(buf, src->byte, n);
    src->remaining -= n;
    return static_cast<ssize_t>(n);
  }
  size_t n = std::min(size, src->tail.size() - src->tail_pos);
  if (n == 0 && src->end_error != 0) {
    errno = src->end_error;
    return -1;
  }
  memcpy(buf, src->tail.data() + src->tail_pos, n);
  src->tail_pos += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

StreamPtr stream_of(const std::string& text, Delivery delivery) {
  cookie_io_functions_t io = {read_text, nullptr, nullptr, close_source<TextSource>};
  return StreamPtr(fopencookie(new TextSource{text, 0, delivery}, "r", io));
}

StreamPtr file_of(const std::string& text) {
  FILE* f = tmpfile();
  if (f == nullptr) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return StreamPtr(f);
}

StreamPtr generated_stream(const std::string& head, char byte, size_t count,
                           const std::string& tail, int end_error) {
  cookie_io_functions_t io = {read_generated, nullptr, nullptr,
                              close_source<GeneratedSource>};
  return StreamPtr(fopencookie(new GeneratedSource{head, byte, count, tail, end_error}, "r", io));
}

StreamPtr open_stream(StreamKind kind, const std::string& text) {
  return kind == StreamKind::kFile ? file_of(text) : stream_of(text, {.max_read = 1});
}

const char* kind_name(StreamKind kind) {
  return kind == StreamKind::kFile ? "file" : "one byte per read";
}

std::string escaped(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace grelm_test
