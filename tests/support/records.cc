// SPDX-License-Identifier: Apache-2.0
#include "records.h"

#include "grelm_entry.h"
#include "test_streams.h"

namespace grelm_test {

EntryResult next_entry(FILE* stream) {
  GrelmEntry* raw = grelm_entry_get(stream);
  if (raw == nullptr) return std::nullopt;
  Entry entry{raw->name, raw->value, std::nullopt};
  if (raw->extra != nullptr) entry.extra = raw->extra;
  grelm_entry_free(raw);
  return entry;
}

GroupResult next_group(FILE* stream) {
  GrelmEntryGroup* raw = grelm_entry_get_group(stream);
  if (raw == nullptr) return std::nullopt;
  Group group{raw->name, {}};
  for (char** m = raw->members; *m != nullptr; ++m) group.members.emplace_back(*m);
  grelm_entry_free_group(raw);
  return group;
}

std::ostream& operator<<(std::ostream& os, const Entry& entry) {
  os << "{" << escaped(entry.name) << ", " << escaped(entry.value) << ", ";
  return os << (entry.extra ? escaped(*entry.extra) : "NULL") << "}";
}

std::ostream& operator<<(std::ostream& os, const Group& group) {
  os << "{" << escaped(group.name) << ", [";
  for (size_t i = 0; i < group.members.size(); ++i) {
    os << (i ? ", " : "") << escaped(group.members[i]);
  }
  return os << "]}";
}

}  // namespace grelm_test
