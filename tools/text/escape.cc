// SPDX-License-Identifier: Apache-2.0
#include "text/escape.h"

#include <cstdio>

namespace grelm_tool {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

void append_hex(std::string* out, unsigned char byte) {
  // Four characters, such as \x1b, and the terminating NUL.
  char hex[5];
  snprintf(hex, sizeof hex, "\\x%02x", byte);
  *out += hex;
}

// The code point of a valid sequence of `length` bytes.
char32_t code_point(std::string_view bytes, size_t length) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  static constexpr unsigned char kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  char32_t point = at(0) & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) point = (point << 6) | (at(i) & 0x3f);
  return point;
}

// Unicode's format characters (general category Cf: zero-width ones,
// bidirectional controls, invisible operators and tags), and the line and
// paragraph separators: each prints as nothing, or moves or reorders what
// follows it, so a name holding one would not look like its bytes.
bool is_format(char32_t c) {
  static constexpr char32_t kRanges[][2] = {
      {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},
      {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},
      {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
      {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
      {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
      {0xe0020, 0xe007f},
  };
  for (const auto& range : kRanges) {
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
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
    // 0xed 0xa0 0x80 would be U+D800, a surrogate.
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The size is tested first, so at(1) never reads past a truncated sequence.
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
    bool hidden = c1 || (length >= 2 && is_format(code_point(bytes.substr(i), length)));
    if (length == 0 || hidden) {
      for (size_t end = i + (hidden ? length : 1); i < end; ++i) {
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
  // escaped() has already doubled the backslashes, so the one added before a quote stays distinct:
  // \" comes out as \\\".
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
  // Space and tab are the only blanks to look for: other control bytes come out as visible
  // escapes.
  if (name.empty() || name.find_first_of(" \t") != std::string_view::npos ||
      name.front() == '(' || name.front() == '"') {
    return quoted(name);
  }
  return escaped(name);
}

}  // namespace grelm_tool
