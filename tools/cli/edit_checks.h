// SPDX-License-Identifier: Apache-2.0
// The checks that every line edit passes before it is written, shared by
// the single edits and by the sequences of `apply` and `assign`: each
// speaks through the voice and returns the status to end with.
#ifndef GRELM_TOOLS_CLI_EDIT_CHECKS_H
#define GRELM_TOOLS_CLI_EDIT_CHECKS_H

#include <string>

#include "cli/line_edit_commands.h"
#include "edit/edit.h"
#include "replace/replace.h"

namespace grelm_tool {

// The names, refused before anything is read; duplicates taken out.
bool names_accepted(EditRequest* request, Voice& voice);
// Whether the request may make its group (and the file).
bool may_create(const EditRequest& request);
// A missing file: nothing to change with --absent-ok, else a fault.
// `create` names what makes the group, for the hint of add and set ("--create",
// or empty for no hint).
int missing_file(Voice& voice, const EditRequest& request, const EditOptions& options,
                 const std::string& create = "--create");
// A group that the file has no line for, named with the closest names.
int no_such_group_line(Voice& voice, int fd, const EditRequest& request,
                       const EditOptions& options, const std::string& create = "--create");
// What the road is told of the options that every line edit shares.
ReplaceOptions replace_options(const EditOptions& options);
// remove --all given a group's name for a user: 1 where refused.
int group_taken_for_user(Voice& voice, int fd, const EditRequest& request, const EditPlan& plan);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_EDIT_CHECKS_H
