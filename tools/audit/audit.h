// SPDX-License-Identifier: Apache-2.0
// The audit trail: each change to the group file logged through syslog(3)
// under the authpriv facility, as the shadow tools log theirs, naming what
// changed and who changed it. Every name in the record is quoted() and
// escaped, so that nothing in a name or a path can forge a record or drive
// whatever shows the log.
#ifndef GRELM_TOOLS_AUDIT_AUDIT_H
#define GRELM_TOOLS_AUDIT_AUDIT_H

#include <cstddef>
#include <string>
#include <vector>

namespace grelm_tool {

struct ChangeRecord {
  std::string command;              // as typed: "add", "remove --all"
  std::string file;                 // the path the command was given
  std::vector<std::string> groups;  // whose lines changed
  std::vector<std::string> users;   // added, taken off or given a new answer
  std::string note;                 // the caller's words for why (a ticket); "" for none
};

// Logs `change` at LOG_INFO under LOG_AUTHPRIV, as syslog(3) would send
// it to /dev/log, "<86>TIME grelm-entry[PID]: TEXT", where TEXT is
// COMMAND file="PATH" groups="G",... users="U",... note="TEXT" by="NAME"
// uid=N, and then sudo_user="NAME" sudo_uid=N where sudo ran the command.
// An empty list or note is left out, as is the name of a uid that has
// none.
//
// The record fits in one datagram that any log daemon takes whole
// (kRecordLimit bytes, and no more than the socket may send): a name
// longer than kNameLimit bytes (the path: four times that, the note
// twice) is cut, its
// length given, as "NAME..."(N bytes), and a list that does not fit ends
// "and N more".
//
// Returns 0 once the record is sent, or where this machine has no log
// socket at all; else the errno of the send, which the command reports,
// as the change stands without its record.
inline constexpr size_t kRecordLimit = 8192;
inline constexpr size_t kNameLimit = 256;
int log_change(const ChangeRecord& change);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_AUDIT_AUDIT_H
