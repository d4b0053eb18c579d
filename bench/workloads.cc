#include "workloads.h"

#include <random>

#include "group_file_sandbox.h"

namespace grelm_bench {
namespace {

// Login-like names: 4 to 10 lower-case letters, never the looked-up user.
std::string login_name(std::mt19937& random) {
  std::string name;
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

std::string long_entry_line(size_t bytes) {
  return "key:" + std::string(bytes, 'v') + "\n";
}

FILE* temporary_stream(const std::string& text) {
  FILE* f = tmpfile();
  if (f == nullptr) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  fflush(f);
  rewind(f);
  return f;
}

std::string use_private_group_directory() { return grelm_test::enter_private_etc(); }

bool install_group_file(const std::string& contents) {
  return grelm_test::write_group_file(contents);
}

}  // namespace grelm_bench
