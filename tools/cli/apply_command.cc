// SPDX-License-Identifier: Apache-2.0
#include "cli/apply_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/edit_sequence.h"
#include "cli/group_file_path.h"
#include "replace/replace.h"
#include "text/error_codes.h"
#include "text/escape.h"
#include "text/json_plan.h"

namespace grelm_tool {
namespace {

// Reads at most one byte more than a plan may hold; 0 or the errno.
int read_bounded(FILE* from, std::string* text) {
  char buffer[65536];
  // A result of 0 covers two endings, the end of the input and a text grown past kPlanByteLimit,
  // so whoever parses the text has to judge its length. A short fread means either the end or a
  // failure, and ferror tells which. EIO stands in where errno is 0, because 0 would read as
  // success.
  while (text->size() <= kPlanByteLimit) {
    size_t got = fread(buffer, 1, sizeof buffer, from);
    text->append(buffer, got);
    if (got < sizeof buffer) return ferror(from) ? (errno != 0 ? errno : EIO) : 0;
  }
  return 0;
}

// The keys each operation takes besides "op".
struct OperationShape {
  const char* op;
  EditKind kind;
  std::vector<const char*> keys;
  std::vector<const char*> needed;
};

// `needed` holds only the keys that an operation requires whatever the other keys say. Whether
// remove needs "group" depends on "all", so to_operation checks that by hand.
const OperationShape kShapes[] = {
    {"add", EditKind::kAdd, {"group", "users", "create"}, {"group", "users"}},
    {"remove", EditKind::kRemove, {"group", "users", "all"}, {"users"}},
    {"set", EditKind::kSet, {"group", "users", "create"}, {"group"}},
    {"delete", EditKind::kDelete, {"group"}, {"group"}},
    {"rename", EditKind::kRename, {"group", "new_name", "merge"}, {"group", "new_name"}},
    {"assign", EditKind::kAdd, {"user", "groups"}, {"user", "groups"}},
};

bool given(const PlannedOperation& planned, const char* key) {
  return std::find(planned.keys.begin(), planned.keys.end(), key) != planned.keys.end();
}

// The operation that `planned` names; a text saying why not where it is
// none.
std::string to_operation(const PlannedOperation& planned, Operation* operation) {
  const OperationShape* shape = nullptr;
  for (const OperationShape& one : kShapes) {
    if (planned.op == one.op) shape = &one;
  }
  if (shape == nullptr) {
    // An entry without "op" and one with an unknown name both end here with no shape; the list of
    // keys tells them apart.
    return given(planned, "op") ? "no operation " + quoted(planned.op) +
                                      " (add, remove, set, delete, rename, assign)"
                                : "no \"op\"";
  }
  for (const std::string& key : planned.keys) {
    if (key == "op") continue;
    if (std::none_of(shape->keys.begin(), shape->keys.end(),
                     [&](const char* one) { return key == one; })) {
      return planned.op + " takes no \"" + key + "\"";
    }
  }
  // "all" counts by its value, not by being there: {"op":"remove","users":["bob"],"all":false}
  // leaves this false, has the one needed key, and is then refused for want of a group.
  bool all = shape->kind == EditKind::kRemove && planned.all;
  for (const char* key : shape->needed) {
    if (!given(planned, key)) return planned.op + " needs \"" + key + "\"";
  }
  if (all && given(planned, "group")) return "remove with \"all\" takes no \"group\"";
  if (!all && shape->kind == EditKind::kRemove && !given(planned, "group")) {
    return "remove needs \"group\", or \"all\": true";
  }
  // A set with an empty list passes, as does an assign. The shape of assign borrows kAdd, but its
  // names are in `user` and `groups`, so it has to be excepted by name.
  if ((shape->kind == EditKind::kAdd || shape->kind == EditKind::kRemove) &&
      planned.users.empty() && planned.op != "assign") {
    return planned.op + " needs at least one user";
  }
  // Leaves before the borrowed kAdd could reach a request: an assign is carried by its own fields.
  if (planned.op == "assign") {
    operation->assign = true;
    operation->user = planned.user;
    operation->groups = planned.groups;
    return "";
  }
  EditRequest& request = operation->request;
  request.kind = all ? EditKind::kRemoveAll : shape->kind;
  request.group = planned.group;
  request.users = planned.users;
  request.new_name = planned.new_name;
  request.create = planned.create;
  request.merge = planned.merge;
  return "";
}

}  // namespace

int assign_command(const char* path, const std::string& user,
                   const std::vector<std::string>& groups, const EditOptions& options, FILE* out,
                   FILE* err) {
  Operation operation;
  // The same Operation that to_operation makes of an "assign" entry, sent as a sequence of one.
  operation.assign = true;
  operation.user = user;
  operation.groups = groups;
  return edit_sequence_command(path, {operation}, "assign", false, options, out, err);
}

int apply_command(const char* path, const char* plan, FILE* in, const EditOptions& options,
                  FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  Voice voice(file, out, err, options.json);
  std::string text;
  // The "e" mode closes the plan on exec, so a program started later does not inherit it.
  FILE* from = plan != nullptr ? fopen(plan, "re") : in;
  if (from == nullptr) {
    return voice.error(error_code::kBadPlan,
                       "cannot read the plan " + quoted(plan) + ": " + strerror(errno), 2);
  }
  int error = read_bounded(from, &text);
  // Only a stream opened here is closed; `in` stays the caller's. The read's error is already
  // saved, as fclose may change errno.
  if (plan != nullptr) fclose(from);
  if (error != 0) {
    return voice.error(error_code::kBadPlan, std::string("cannot read the plan: ") +
                                                 strerror(error), 2);
  }
  std::vector<PlannedOperation> planned;
  PlanError bad = read_json_plan(text, &planned);
  // An error from the parser keeps its own text; this one is for a plan that parses but asks for
  // nothing.
  if (bad.text.empty() && planned.empty()) bad.text = "the plan has no operation";
  std::vector<Operation> operations(planned.size());
  // Stops at the first entry refused, and does not start when the parse failed. Both vectors have
  // one size, so `i` is also the index to report.
  for (size_t i = 0; i < planned.size() && bad.text.empty(); ++i) {
    if (std::string why = to_operation(planned[i], &operations[i]); !why.empty()) {
      bad.text = why;
      bad.at_operation = true;
      bad.operation = i;
    }
  }
  if (!bad.text.empty()) {
    // The operation's index goes where every refusal of one puts it.
    if (bad.at_operation) voice.set_operation(bad.operation);
    std::string where = bad.at_byte ? "near byte " + std::to_string(bad.byte) + ": " : "";
    return voice.error(error_code::kBadPlan, "refused plan: " + where + escaped(bad.text), 2);
  }
  // Reached only when every entry became an operation, so one bad entry keeps the whole plan from
  // running.
  return edit_sequence_command(path, std::move(operations), "apply", true, options, out, err);
}

}  // namespace grelm_tool
