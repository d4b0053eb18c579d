// SPDX-License-Identifier: Apache-2.0
// What the stream readers hand back, in a form tests can compare and print.
#ifndef GRELM_TEST_RECORDS_H
#define GRELM_TEST_RECORDS_H

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace grelm_test {

struct Entry {
  std::string name, value;
  std::optional<std::string> extra;
  bool operator==(const Entry&) const = default;
};

struct Group {
  std::string name;
  std::vector<std::string> members;
  bool operator==(const Group&) const = default;
};

// One call's result: a record, or nullopt for a NULL.
using EntryResult = std::optional<Entry>;
using GroupResult = std::optional<Group>;
inline constexpr std::nullopt_t kRefused = std::nullopt;

// Calls the reader once and takes over (and releases) what it returned.
EntryResult next_entry(FILE* stream);
GroupResult next_group(FILE* stream);

std::ostream& operator<<(std::ostream& os, const Entry& entry);
std::ostream& operator<<(std::ostream& os, const Group& group);

}  // namespace grelm_test

#endif  // GRELM_TEST_RECORDS_H
