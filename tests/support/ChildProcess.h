// Starting a program with its standard input and output on pipes, for tests
// that drive clustrel-host as a separate process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildPipes {
  pid_t pid = -1;   // -1 when the process could not be started
  int in = -1;      // the child's standard input, for writing
  int out = -1;     // the child's standard output, for reading
};

enum class StderrFile { Append, Truncate };

// Starts binary with arguments; its standard error goes to stderrPath. Also
// ignores SIGPIPE, so that a child that died cannot end the test through a write.
ChildPipes StartWithPipes(std::string const& binary, std::vector<std::string> const& arguments,
                          std::string const& stderrPath, StderrFile mode);

// Writes all of text, retrying on interrupts; false when the pipe broke.
bool WriteAll(int fd, std::string const& text);
