// SPDX-License-Identifier: Apache-2.0
#include "cli_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"

namespace grelm_test {

// Runs the command inside the test process and handles the files it works on. The command writes
// to two memory streams, whose text is copied into the result before the buffers are freed.
// TempFile supplies an input path, with_path() puts that path into expected text, and file_bytes()
// reads back what a command left.
CliRun run_cli(std::vector<std::string> words) {
  words.insert(words.begin(), "grelm-entry");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  int status = grelm_tool::run(static_cast<int>(words.size()), argv.data(), out, err);
  // Closing settles the buffer pointers and sizes, so both streams are closed before the text is
  // copied.
  fclose(out);
  fclose(err);
  CliRun run{status, std::string(out_text, out_size), std::string(err_text, err_size)};
  free(out_text);
  free(err_text);
  return run;
}

TempFile::TempFile(const std::string& contents) {
  char name[] = "/tmp/grelm-cli-XXXXXX";
  int fd = mkstemp(name);
  path_ = name;
  if (fd < 0) return;
  size_t done = 0;
  // write() may take only part of the data, so the loop goes on from what is done.
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// The editing commands keep the version before an edit beside the file, as
// PATH-: it goes with the file.
TempFile::~TempFile() {
  unlink(path_.c_str());
  unlink((path_ + "-").c_str());
}

std::string with_path(std::string text, const std::string& path, char mark) {
  // The search resumes after the inserted path, so a mark within the path itself is not replaced
  // again.
  for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += path.size()) {
    text.replace(at, 1, path);
  }
  return text;
}

std::string file_bytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

}  // namespace grelm_test
