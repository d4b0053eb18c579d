#include "text/escape.h"

#include <cstdio>

namespace grelm_tool {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

void append_hex(std::string* out, unsigned char byte) {
  char hex[5];
  snprintf(hex, sizeof hex, "\\x%02x", byte);
  *out += hex;
}

}  // namespace

size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  // The lead byte's range and the first continuation's range together
  // rule out overlong forms, surrogates and code points past U+10FFFF.
  size_t length;
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  return length;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char c = bytes[i];
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
          if (byte >= 0x20 && byte < 0x7f) {
            out += c;
          } else {
            append_hex(&out, byte);
          }
      }
      ++i;
      continue;
    }
    size_t length = utf8_sequence_length(bytes.substr(i));
    // The C1 controls are U+0080..U+009F, 0xc2 then 0x80..0x9f: terminals
    // act on them as on the C0 ones.
    bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(bytes[i + 1]) < 0xa0;
    if (length == 0 || c1) {
      for (size_t end = i + (c1 ? 2 : 1); i < end; ++i) {
        append_hex(&out, static_cast<unsigned char>(bytes[i]));
      }
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : escaped(bytes)) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string quoted_prefix(std::string_view bytes, size_t most) {
  if (bytes.size() <= most) return quoted(bytes);
  size_t end = 0;
  while (end < most) {
    size_t length = utf8_sequence_length(bytes.substr(end));
    if (length == 0) length = 1;
    if (end + length > most) break;
    end += length;
  }
  return quoted(bytes.substr(0, end)) + "\u2026";
}

std::string listing_word(std::string_view name) {
  if (name.empty() || name.find_first_of(" \t") != std::string_view::npos ||
      name.front() == '(' || name.front() == '"') {
    return quoted(name);
  }
  return escaped(name);
}

}  // namespace grelm_tool
