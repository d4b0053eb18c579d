#include "text/escape.h"

#include <cstdio>

namespace grelm_tool {

std::string escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte >= 0x20 && byte < 0x7f) {
          out += c;
        } else {
          char hex[5];
          snprintf(hex, sizeof hex, "\\x%02x", byte);
          out += hex;
        }
    }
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

std::string listing_word(std::string_view name) {
  if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return quoted(name);
  return escaped(name);
}

}  // namespace grelm_tool
