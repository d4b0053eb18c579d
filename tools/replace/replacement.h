// SPDX-License-Identifier: Apache-2.0
// The one road that every command which writes the group file takes, from
// the resolved path to the audit record: the path's links followed, the
// file locked (with the same note while it waits, and the same end to the
// wait, for every command), read and planned by the command, the refusal
// of a file with other hard links, the command's last word (a question,
// say), the new file written beside the old one, checked, the old one kept
// as its backup, the two swapped, the directory flushed, the change logged
// to the audit trail, and every fault reported in the same words.
#ifndef GRELM_TOOLS_REPLACE_REPLACEMENT_H
#define GRELM_TOOLS_REPLACE_REPLACEMENT_H

#include <string>

#include "audit/audit.h"
#include "replace/fault.h"
#include "replace/replace_options.h"
#include "replace/voice.h"

namespace grelm_tool {

// The file as the replacement holds it while the command plans.
struct FileToReplace {
  int fd;                   // open on it and locked; -1 where it is missing
  const std::string& base;  // its name in its directory, the path's links followed
};

// What a command hands the replacement: its part of the road.
class Replacement {
 public:
  // plan()'s answer for "write it".
  static constexpr int kWrite = -1;

  // Reads the locked file and works out the new one. Returns kWrite, or
  // the exit status to end with, nothing written (the command has said
  // why, or shown what it would write).
  virtual int plan(const FileToReplace& file) = 0;
  // agreed()'s answer for "nothing to write after all": exit status 0.
  static constexpr int kNothingToWrite = -2;

  // Once the file is found fit to replace: 0 to write, or the exit status
  // to end with (or kNothingToWrite), nothing written.
  virtual int agreed() { return 0; }
  // Writes the new file to `to`; `from` is the old one's descriptor, as
  // plan() had it.
  virtual Fault write(int from, int to) = 0;
  // What the audit trail is told of the change.
  virtual ChangeRecord record() const = 0;
  // The new file is in place; `complete` where no step after that failed.
  // Told after the change is logged, before any fault is reported.
  virtual void replaced(bool complete) { (void)complete; }
  // Where the old file was kept, told before replaced(); not told where
  // there was no old file or no backup could be kept.
  virtual void kept_backup(const std::string& path) { (void)path; }
  // Whether a missing file that someone else created meanwhile is planned
  // again, over that file: where not, it is reported as a fault.
  virtual bool plans_again() const { return false; }

 protected:
  ~Replacement() = default;
};

// Takes `job` along the road for the group file at `file`. Returns the
// exit status: plan()'s or agreed()'s where they end it, 1 for a file with
// other hard links, 2 where a step failed with the old file in place, 3
// where the new file is in place but a later step failed (the reason
// told through `voice` in each case), else 0. The road's words go through
// `voice`.
int replace_group_file(const char* file, Replacement* job, const ReplaceOptions& options,
                       Voice& voice);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_REPLACEMENT_H
