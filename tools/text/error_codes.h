// SPDX-License-Identifier: Apache-2.0
// The stable codes of --json's error objects, one place for all of them:
// a program tells one refusal or fault from another by these, never by
// the words, which may change. grelm-entry(1) lists each.
#ifndef GRELM_TOOLS_TEXT_ERROR_CODES_H
#define GRELM_TOOLS_TEXT_ERROR_CODES_H

namespace grelm_tool::error_code {

// Refusals: nothing written.
inline constexpr char kBadName[] = "bad-name";        // a name that cannot be written
inline constexpr char kNoGroup[] = "no-group";        // no line for the group
inline constexpr char kFifthLine[] = "fifth-line";    // a user would be on a fifth line
inline constexpr char kOverListed[] = "over-listed";  // a user on more lines than count already
inline constexpr char kMoreAccess[] = "more-access";  // taking a line off would give groups
inline constexpr char kExists[] = "exists";           // rename onto a group with lines
inline constexpr char kGroupForUser[] = "group-for-user";  // remove --all given a group's name
inline constexpr char kHardLinks[] = "hard-links";    // the file has other names
inline constexpr char kBadSource[] = "bad-source";    // import's FILE cannot be converted
inline constexpr char kNoBackup[] = "no-backup";  // restore: no backup beside the file
inline constexpr char kUnsafeBackup[] = "unsafe-backup";  // restore: one not to be trusted
inline constexpr char kNotWritten[] = "not-written";  // the question answered no, or no terminal
inline constexpr char kBadPlan[] = "bad-plan";        // apply's plan cannot be read or is no plan
// Faults: the old file stays.
inline constexpr char kMissingFile[] = "missing-file";
inline constexpr char kNotRegular[] = "not-regular";
inline constexpr char kUnsafeLink[] = "unsafe-link";  // a symbolic link that is not followed
inline constexpr char kLockTimeout[] = "lock-timeout";
inline constexpr char kChangedMeanwhile[] = "changed-meanwhile";
inline constexpr char kNoBackupRoom[] = "no-backup-room";
inline constexpr char kPermission[] = "permission";  // the system said EACCES or EPERM
inline constexpr char kIoError[] = "io-error";       // any other fault of a system call
// Faults after the new file is in place (exit status 3).
inline constexpr char kNotFlushed[] = "not-flushed";
inline constexpr char kNotLogged[] = "not-logged";  // the audit record was not sent
inline constexpr char kIncomplete[] = "incomplete";  // another step after the rename

// Every code, for the manual page's test.
inline constexpr const char* kAll[] = {
    kBadName,      kNoGroup,     kFifthLine,    kOverListed,       kMoreAccess,
    kExists,       kHardLinks,   kBadSource,    kNotWritten,       kMissingFile,
    kNotRegular,   kUnsafeLink,  kLockTimeout,  kChangedMeanwhile, kNoBackupRoom,
    kPermission,   kIoError,     kNotFlushed,   kNotLogged,        kIncomplete,
    kGroupForUser,
    kNoBackup,
    kUnsafeBackup,
    kBadPlan,
};

}  // namespace grelm_tool::error_code

#endif  // GRELM_TOOLS_TEXT_ERROR_CODES_H
