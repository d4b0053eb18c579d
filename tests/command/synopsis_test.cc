// SPDX-License-Identifier: Apache-2.0
// Every option that a command takes is in its usage lines, in help
// COMMAND and in grelm-entry(1)'s SYNOPSIS alike, so that a reader of
// either learns of it there.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli_runner.h"

namespace grelm_test {
namespace {

// The names of the commands that help lists, as "  NAME ..." lines after
// "Commands:".
std::vector<std::string> command_names() {
  std::string out = run_cli({"help"}).out;
  std::vector<std::string> names;
  std::istringstream lines(out.substr(out.find("\nCommands:\n")));
  for (std::string line; std::getline(lines, line) && line.rfind("Options:", 0) != 0;) {
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

// The long options named at the start of each line of help's Options.
std::set<std::string> options_taken(const std::string& help) {
  std::set<std::string> options;
  std::istringstream lines(help.substr(help.find("\nOptions:\n")));
  std::regex option(R"(^  (-., )?(--[a-z-]+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, option)) options.insert(match[2]);
  }
  options.erase("--help");
  options.erase("--version");
  return options;
}

// The SYNOPSIS entries of `name` in the page, each from its
// ".B grelm-entry NAME" to the next ".br", with "\-" read as "-".
std::string man_synopsis(const std::string& page, const std::string& name) {
  std::string synopsis = page.substr(0, page.find("\n.SH DESCRIPTION"));
  std::string found;
  std::string start = "\n.B grelm-entry " + name + "\n";
  for (size_t at = synopsis.find(start); at != std::string::npos;
       at = synopsis.find(start, at + 1)) {
    found += synopsis.substr(at, synopsis.find("\n.br", at) - at);
  }
  return std::regex_replace(found, std::regex(R"(\\-)"), "-");
}

TEST(GrelmEntryCommand, EveryOptionIsInTheUsageAndTheSynopsis) {
  std::ifstream file(GRELM_SOURCE_DIR "/man/grelm-entry.1.in");
  std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  std::vector<std::string> names = command_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "import"), names.end());
  for (const std::string& name : names) {
    if (name == "help") continue;  // no option of its own
    SCOPED_TRACE(name);
    CliRun help = run_cli({"help", name});
    ASSERT_EQ(help.status, 0);
    std::string usage = help.out.substr(0, help.out.find("\n\n"));
    std::string synopsis = man_synopsis(page, name);
    EXPECT_NE(synopsis, "");
    for (const std::string& option : options_taken(help.out)) {
      std::regex word(option + "([^a-z-]|$)");
      EXPECT_TRUE(std::regex_search(usage, word)) << option << " not in\n" << usage;
      EXPECT_TRUE(std::regex_search(synopsis, word)) << option << " not in\n" << synopsis;
    }
  }
}

}  // namespace
}  // namespace grelm_test
