// Child processes on pipes.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

// Runs a program with two pipes as its standard input and output, and writes text to such a pipe
// in full. Both pipes are close-on-exec, so the started program keeps only the copies dup2 made.
// When a pipe or the fork fails, the result keeps -1 throughout; a failed exec shows only as exit
// code 127. Closing the two descriptors and waiting for pid is left to the caller.
ChildPipes StartWithPipes(std::string const& binary, std::vector<std::string> const& arguments,
                          std::string const& stderrPath, StderrFile mode) {
  ChildPipes child;
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return child;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return child;
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& argument : argv) raw.push_back(argument.data());
  raw.push_back(nullptr);

  child.pid = fork();
  if (child.pid == 0) {
    int const flags = O_WRONLY | O_CREAT | (mode == StderrFile::Append ? O_APPEND : O_TRUNC);
    int const err = open(stderrPath.c_str(), flags, 0644);
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(raw[0], raw.data());
    _exit(127);
  }
  // While this process still held the write end of fromChild, reading child.out would never reach
  // end of file.
  close(toChild[0]);
  close(fromChild[1]);
  if (child.pid < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return child;
  }
  child.in = toChild[1];
  child.out = fromChild[0];
  signal(SIGPIPE, SIG_IGN);
  return child;
}

bool WriteAll(int fd, std::string const& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t const n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}
