// The audit trail: each change to the group file logged through syslog(3)
// under the authpriv facility, as the shadow tools log theirs, naming what
// changed and who changed it. Every name in the record is quoted() and
// escaped, so that nothing in a name or a path can forge a record or drive
// whatever shows the log.
#ifndef GRELM_TOOLS_AUDIT_AUDIT_H
#define GRELM_TOOLS_AUDIT_AUDIT_H

#include <string>
#include <vector>

namespace grelm_tool {

struct ChangeRecord {
  std::string command;              // as typed: "add", "remove --all"
  std::string file;                 // the path the command was given
  std::vector<std::string> groups;  // whose lines changed
  std::vector<std::string> users;   // added, taken off or given a new answer
};

// Logs `change` at LOG_INFO, as "grelm-entry[PID]: TEXT", where TEXT is
// COMMAND file="PATH" groups="G",... users="U",... by="NAME" uid=N, and
// then sudo_user="NAME" sudo_uid=N where sudo ran the command. An empty
// list is left out, as is the name of a uid that has none. Where no log
// daemon listens, syslog(3) drops it, and the change stands.
void log_change(const ChangeRecord& change);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_AUDIT_AUDIT_H
