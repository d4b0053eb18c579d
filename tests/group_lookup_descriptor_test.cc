// The lookup's use of file descriptors: none left behind, none inherited.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the directory's own
}

TEST(GroupLookupDescriptors, NoneLeftOpenOnAnyPath) {
  SandboxRun run = run_sandboxed([] {
    int before = open_descriptors();
    for (int round = 0; round < 50; ++round) {
      unlink(kGroupFilePath);
      lookup("a");  // missing
      mkdir(kGroupFilePath, 0755);
      lookup("a");  // a directory
      rmdir(kGroupFilePath);
      write_group_file("");
      lookup("a");
      write_group_file("g1:a\ng2:a\ng3:a\ng4:a\ng5:a\n");
      lookup("a");  // too many groups
      lookup("b");  // in none
      write_group_file("g1:a\n");
      lookup("a");
      lookup("");
    }
    return std::to_string(before) + " " + std::to_string(open_descriptors());
  });
  GRELM_REQUIRE_SANDBOX(run);
  size_t space = run.output.find(' ');
  ASSERT_NE(space, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(0, space), run.output.substr(space + 1));
}

// Daemons close standard input, so the lookup's open() may well return 0:
// that is a descriptor like any other, to be used and then given back,
// whatever errno held when the lookup began (a caller's EINTR included).
TEST(GroupLookupDescriptors, DescriptorZeroIsUsedAndGivenBack) {
  SandboxRun run = run_sandboxed([] {
    if (!write_group_file("admins:alice,bob\nstaff:alice\n")) return std::string("write failed");
    close(STDIN_FILENO);
    std::string out;
    for (int stale_errno : {0, EINTR}) {
      for (const char* user : {"alice", "bob", "carol", "alice"}) {
        int before = open_descriptors();
        errno = stale_errno;
        out += describe(lookup(user));
        out += fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF ? " free" : " held";
        out += open_descriptors() == before ? "; " : " and another left open; ";
      }
    }
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  std::string each = "[\"admins\", \"staff\"] free; [\"admins\"] free; NULL free; "
                     "[\"admins\", \"staff\"] free; ";
  EXPECT_EQ(run.output, each + each);
}

// Descriptors of this process, other than `except`, open on `path`.
int descriptors_on(const char* path, int except) {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0 || fd == except) continue;
    target[n] = '\0';
    count += strcmp(target, path) == 0;
  }
  return count;
}

std::string output_of_program(const char* program, const char* arg) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execl(program, program, "-l", arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

// The group file is a FIFO here, so the lookup in the other thread holds
// it open, blocked in read(), for as long as the test likes. A program
// started meanwhile must not inherit that descriptor.
TEST(GroupLookupDescriptors, ProgramsStartedDuringALookupDoNotInheritTheFile) {
  SandboxRun run = run_sandboxed([] {
    if (mkfifo(kGroupFilePath, 0644) != 0) return std::string("mkfifo failed");
    Groups answer;
    std::thread reader([&] { answer = lookup("a"); });
    int writer = open(kGroupFilePath, O_WRONLY | O_CLOEXEC);
    int held = 0;
    for (int i = 0; i < 5000 && held == 0; ++i) {
      held = descriptors_on(kGroupFilePath, writer);
      if (held == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string listing = output_of_program("/bin/ls", "/proc/self/fd");
    (void)!write(writer, "g:a\n", 4);
    close(writer);
    reader.join();
    bool inherited = listing.find(kGroupFilePath) != std::string::npos;
    return "held " + std::to_string(held) + ", inherited " + std::to_string(inherited) +
           ", listing " + std::to_string(!listing.empty()) + ", answer " + describe(answer);
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "held 1, inherited 0, listing 1, answer [\"g\"]");
}

}  // namespace
}  // namespace grelm_test
