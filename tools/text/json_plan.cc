// SPDX-License-Identifier: Apache-2.0
#include "text/json_plan.h"

#include <json-glib/json-glib.h>

#include <cstdio>
#include <cstring>

namespace grelm_tool {
namespace {

// json-glib ends a string at an escaped NUL, so "bob\u0000x" would come
// back as "bob": such an escape is refused before it is read. Returns the
// offset of the first, or npos.
size_t escaped_nul(std::string_view text) {
  // Stopping one short of the end keeps text[i + 1] in bounds, and i + 2 is then at most the size,
  // which substr() accepts.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u' && text.substr(i + 2, 4) == "0000") return i;
    ++i;  // the escaped character, a backslash perhaps
  }
  return std::string_view::npos;
}

// json-glib names where it stopped as "<data>:LINE:COLUMN: ..."; the byte
// offset is worked out from that.
size_t offset_of(std::string_view text, const char* message) {
  // Falls back to offset 0 when the message holds no position that can be read.
  unsigned line = 0, column = 0;
  const char* at = strstr(message, ">:");
  if (at == nullptr || sscanf(at + 2, "%u:%u", &line, &column) != 2 || line == 0) return 0;
  size_t offset = 0;
  // Passes line - 1 line feeds and ends on the first byte of the line named. For 2:3 in "{\n  x"
  // the loop stops at offset 2, and column 3, counted from 1, adds 2 to give 4.
  for (unsigned seen = 1; seen < line && offset < text.size(); ++offset) {
    if (text[offset] == '\n') ++seen;
  }
  offset += column > 0 ? column - 1 : 0;
  return offset < text.size() ? offset : text.size();
}

PlanError operation_error(size_t index, std::string text) {
  PlanError error;
  error.text = std::move(text);
  error.at_operation = true;
  error.operation = index;
  return error;
}

// Appends as it goes, so on false `into` may already hold the strings before the bad element.
bool string_list(JsonNode* node, std::vector<std::string>* into) {
  if (!JSON_NODE_HOLDS_ARRAY(node)) return false;
  JsonArray* array = json_node_get_array(node);
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    JsonNode* element = json_array_get_element(array, i);
    // A JSON null is not a value node, so it is refused here along with numbers, booleans, objects
    // and arrays. The node kind is tested first because only a value node has a value type to ask
    // for.
    if (!JSON_NODE_HOLDS_VALUE(element) || json_node_get_value_type(element) != G_TYPE_STRING) {
      return false;
    }
    into->emplace_back(json_node_get_string(element));
  }
  return true;
}

PlanError read_operation(size_t index, JsonNode* node, PlannedOperation* operation) {
  if (!JSON_NODE_HOLDS_OBJECT(node)) return operation_error(index, "is not an object");
  JsonObject* object = json_node_get_object(node);
  GList* members = json_object_get_members(object);
  PlanError error;
  // An error ends the loop through its condition rather than by a return, so that the list of
  // members is still freed below.
  for (GList* at = members; at != nullptr && error.text.empty(); at = at->next) {
    const char* key = static_cast<const char*>(at->data);
    JsonNode* value = json_object_get_member(object, key);
    // Recorded before the value is judged. "all": false leaves the field as its default does, and
    // only `keys` shows that it was given.
    operation->keys.emplace_back(key);
    bool is_string = JSON_NODE_HOLDS_VALUE(value) &&
                     json_node_get_value_type(value) == G_TYPE_STRING;
    bool is_boolean = JSON_NODE_HOLDS_VALUE(value) &&
                      json_node_get_value_type(value) == G_TYPE_BOOLEAN;
    // The three tables share no key, so at most one of `text`, `list` and `flag` is set. A new key
    // needs an entry in just one of them; a key in none is refused in the last branch.
    std::string* text = strcmp(key, "op") == 0         ? &operation->op
                        : strcmp(key, "group") == 0    ? &operation->group
                        : strcmp(key, "new_name") == 0 ? &operation->new_name
                        : strcmp(key, "user") == 0     ? &operation->user
                                                       : nullptr;
    std::vector<std::string>* list = strcmp(key, "users") == 0    ? &operation->users
                                     : strcmp(key, "groups") == 0 ? &operation->groups
                                                                  : nullptr;
    bool* flag = strcmp(key, "all") == 0      ? &operation->all
                 : strcmp(key, "create") == 0 ? &operation->create
                 : strcmp(key, "merge") == 0  ? &operation->merge
                                              : nullptr;
    if (text != nullptr) {
      if (is_string) {
        *text = json_node_get_string(value);
      } else {
        error = operation_error(index, std::string("\"") + key + "\" is not a string");
      }
    } else if (list != nullptr) {
      if (!string_list(value, list)) {
        error = operation_error(index, std::string("\"") + key + "\" is not a list of strings");
      }
    } else if (flag != nullptr) {
      if (is_boolean) {
        *flag = json_node_get_boolean(value);
      } else {
        error = operation_error(index, std::string("\"") + key + "\" is not true or false");
      }
    } else {
      error = operation_error(index, std::string("no key \"") + key + "\" (a typo?)");
    }
  }
  // Frees the list alone: the key strings belong to the object.
  g_list_free(members);
  return error;
}

}  // namespace

PlanError read_json_plan(std::string_view text, std::vector<PlannedOperation>* operations) {
  PlanError error;
  // A plan of exactly 1048576 bytes still passes; one byte more does not.
  if (text.size() > kPlanByteLimit) {
    error.text = "the plan is longer than " + std::to_string(kPlanByteLimit) + " bytes";
    return error;
  }
  if (size_t nul = escaped_nul(text); nul != std::string_view::npos) {
    error.text = "\\u0000 in a string: no name holds a NUL byte";
    error.at_byte = true;
    error.byte = nul;
    return error;
  }
  JsonParser* parser = json_parser_new();
  GError* parse_error = nullptr;
  // The length is passed because a string_view need not end in a NUL.
  if (!json_parser_load_from_data(parser, text.data(), static_cast<gssize>(text.size()),
                                  &parse_error)) {
    // Its own "<data>:LINE:COLUMN: " is said as the offset instead.
    std::string_view said = parse_error->message;
    // The colons inside "<data>:3:5: " have no blank after them until the last, so the first ": "
    // found is the end of the position.
    if (size_t at = said.find(": "); said.starts_with("<data>:") && at != said.npos) {
      said.remove_prefix(at + 2);
    }
    // `said` points into the error's message, so it is copied, and the offset worked out, before
    // g_error_free() below.
    error.text = std::string(said);
    error.at_byte = true;
    error.byte = offset_of(text, parse_error->message);
    g_error_free(parse_error);
    g_object_unref(parser);
    return error;
  }
  JsonNode* root = json_parser_get_root(parser);
  JsonObject* object = root != nullptr && JSON_NODE_HOLDS_OBJECT(root)
                           ? json_node_get_object(root)
                           : nullptr;
  JsonNode* list = object != nullptr ? json_object_get_member(object, "operations") : nullptr;
  // With "operations" present, a size of 1 means that no other key stands beside it.
  if (list == nullptr || !JSON_NODE_HOLDS_ARRAY(list) || json_object_get_size(object) != 1) {
    error.text = "a plan is an object with one key, \"operations\", a list";
  } else if (json_array_get_length(json_node_get_array(list)) > kPlanOperationLimit) {
    error.text = "more than " + std::to_string(kPlanOperationLimit) + " operations";
  } else {
    JsonArray* array = json_node_get_array(list);
    // Stops at the first bad operation, which stays in `operations` partly filled, after the good
    // ones. The caller should use the list only when the error's text is empty. Operations are
    // numbered from 0 in the error.
    for (guint i = 0; i < json_array_get_length(array) && error.text.empty(); ++i) {
      operations->emplace_back();
      error = read_operation(i, json_array_get_element(array, i), &operations->back());
    }
  }
  // The nodes, arrays and objects above are borrowed from the parser, so it goes last. What the
  // caller gets are std::string copies.
  g_object_unref(parser);
  return error;
}

}  // namespace grelm_tool
