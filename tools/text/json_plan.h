// SPDX-License-Identifier: Apache-2.0
// apply's plan, read by json-glib: {"operations":[{"op":...}, ...]}, each
// operation an object of strings, lists of strings and booleans. Only the
// shape is judged here; which keys an operation takes, the command judges.
#ifndef GRELM_TOOLS_TEXT_JSON_PLAN_H
#define GRELM_TOOLS_TEXT_JSON_PLAN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

// A plan longer than this is refused unread, as are more operations.
inline constexpr size_t kPlanByteLimit = 1 << 20;
inline constexpr size_t kPlanOperationLimit = 1000;

struct PlannedOperation {
  std::string op;
  std::string group, new_name, user;
  std::vector<std::string> users, groups;
  bool all = false, create = false, merge = false;
  std::vector<std::string> keys;  // every key given, "op" too
};

struct PlanError {
  std::string text;     // empty: none
  bool at_byte = false;  // the JSON itself is bad, near `byte`
  size_t byte = 0;
  bool at_operation = false;  // an operation is, the one at `operation`
  size_t operation = 0;
};

// Reads `text` into `operations`. Returns the first error, or one with an
// empty text.
PlanError read_json_plan(std::string_view text, std::vector<PlannedOperation>* operations);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_JSON_PLAN_H
