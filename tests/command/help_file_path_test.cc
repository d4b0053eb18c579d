// SPDX-License-Identifier: Apache-2.0
// The help names the group file that the build was given, the one that
// the commands read and edit without --file.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "lookup/group_file_source.h"

namespace grelm_test {
namespace {

TEST(GrelmEntryHelp, NamesTheGroupFileTheBuildWasGiven) {
  const std::string line =
      "  -f, --file=PATH  use PATH instead of " + std::string(grelm::kGroupFilePath) + "\n";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"help", "add"}, {"check", "--help"}}) {
    SCOPED_TRACE(words[0]);
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace grelm_test
