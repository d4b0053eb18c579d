// SPDX-License-Identifier: Apache-2.0
#include "workloads.h"

#include <random>

#include "group_file_sandbox.h"

namespace grelm_bench {
namespace {

// Login-like names: 4 to 10 lower-case letters, never the looked-up user.
std::string login_name(std::mt19937& random) {
  std::string name;
  // The remainder is 0 to 6, hence 4 to 10 letters. The standard fixes the engine's sequence but
  // not that of its distributions, so plain remainders keep the text the same across standard
  // libraries.
  size_t length = 4 + random() % 7;
  for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + random() % 26);
  return name == kLookupUser ? login_name(random) : name;
}

}  // namespace

std::string entry_lines(size_t lines) {
  std::string text;
  char line[128];
  for (size_t i = 0; i < lines; ++i) {
    if (i % 3 == 0) {
      // Widths are minimums that keep lines even: i = 3 gives user0000003, then 23757 padded to 20
      // digits, 54 bytes with the newline.
      snprintf(line, sizeof line, "user%07zu:$6$%020zu:/home/user%07zu\n", i, i * 7919, i);
    } else {
      snprintf(line, sizeof line, "user%07zu:value-%030zu\n", i, i * 104729);
    }
    text += line;
  }
  return text;
}

std::string group_lines(size_t lines) {
  std::string text;
  std::mt19937 random(7);
  for (size_t i = 0; i < lines; ++i) {
    text += "group" + std::to_string(i) + ":";
    for (int m = 0; m < 8; ++m) {
      if (m > 0) text += ',';
      text += login_name(random);
    }
    text += '\n';
  }
  return text;
}

std::string group_file(size_t lines) {
  std::string text;
  std::mt19937 random(11);
  // Makes lines - 1 filler lines, as the admins line is the last; written this way, 0 lines does
  // not wrap round and still yields that one.
  for (size_t i = 0; i + 1 < lines; ++i) {
    text += "group" + std::to_string(i) + ":";
    for (int m = 0; m < 8; ++m) {
      if (m > 0) text += ',';
      text += login_name(random);
    }
    text += '\n';
  }
  return text + "admins:root,operator," + kLookupUser + ",backup\n";
}

std::string long_lines_group_file(size_t lines, size_t line_bytes) {
  std::string text;
  std::mt19937 random(17);
  for (size_t i = 0; i + 1 < lines; ++i) {
    size_t start = text.size();
    text += "group" + std::to_string(i) + ":" + login_name(random);
    // The length is tested before a name is added, so a line overshoots by at most a comma and ten
    // letters.
    while (text.size() - start < line_bytes) {
      text += ',';
      text += login_name(random);
    }
    text += '\n';
  }
  return text + "admins:root,operator," + kLookupUser + ",backup\n";
}

const char* shape_name(NameShape shape) {
  switch (shape) {
    case NameShape::kRareFirstByte: return "rare_first_byte";
    case NameShape::kSharedHead: return "shared_head";
    case NameShape::kSharedTail: return "shared_tail";
    case NameShape::kPrefixOfMany: return "prefix_of_many";
    case NameShape::kLongSharedHead: return "long_shared_head";
    case NameShape::kFewLines: return "few_lines";
  }
  return "?";
}

const char* shape_user(NameShape shape) {
  switch (shape) {
    case NameShape::kSharedHead: return "user100000";
    case NameShape::kSharedTail: return "backup_adm";
    case NameShape::kPrefixOfMany: return "user00001";
    case NameShape::kLongSharedHead: return "svc-production-eu-west-1-424242";
    case NameShape::kRareFirstByte:
    case NameShape::kFewLines: return kLookupUser;
  }
  return kLookupUser;
}

namespace {

std::string digits(std::mt19937& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}

// One member of a file of the given shape, never the shape's own user.
std::string shaped_member(NameShape shape, std::mt19937& random) {
  std::string member;
  switch (shape) {
    case NameShape::kSharedHead: member = "user" + digits(random, 6); break;
    case NameShape::kSharedTail: member = login_name(random) + "_adm"; break;
    case NameShape::kPrefixOfMany:
      // One draw in eight puts a tenth character after the nine of user00001, so a match must also
      // check where the member ends.
      member = random() % 8 == 0 ? "user00001" + digits(random, 1) : "user" + digits(random, 6);
      break;
    case NameShape::kLongSharedHead: member = "svc-production-eu-west-1-" + digits(random, 6); break;
    case NameShape::kRareFirstByte:
    case NameShape::kFewLines: member = login_name(random); break;
  }
  // login_name() keeps out only kLookupUser; backup_adm, for one, could still be drawn here.
  return member == shape_user(shape) ? shaped_member(shape, random) : member;
}

}  // namespace

std::string shaped_group_file(NameShape shape, size_t lines) {
  if (shape == NameShape::kRareFirstByte) return group_file(lines);
  std::string text;
  std::mt19937 random(13);
  const std::string user = shape_user(shape);
  for (size_t i = 0; i + 1 < lines; ++i) {
    text += "group" + std::to_string(i) + ":";
    for (int m = 0; m < 8; ++m) {
      if (m > 0) text += ',';
      text += shaped_member(shape, random);
    }
    // For 40 lines this picks the 10th, 20th and 30th. Under 4 lines the divisor would be 0, which
    // the size test rules out first.
    if (shape == NameShape::kFewLines && lines >= 8 && (i + 1) % (lines / 4) == 0) text += "," + user;
    text += '\n';
  }
  return text + "admins:root,operator," + user + ",backup\n";
}

std::string long_entry_line(size_t bytes) {
  return "key:" + std::string(bytes, 'v') + "\n";
}

FILE* temporary_stream(const std::string& text) {
  FILE* f = tmpfile();
  if (f == nullptr) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  // A stream must be flushed or repositioned between writing and reading. The caller closes it,
  // which also deletes the file.
  fflush(f);
  rewind(f);
  return f;
}

std::string use_private_group_directory() { return grelm_test::enter_private_etc(); }

bool install_group_file(const std::string& contents) {
  return grelm_test::write_group_file(contents);
}

}  // namespace grelm_bench
