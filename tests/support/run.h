#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal; 124 when killed at the time limit
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a program is started.
struct Launch {
  std::string cwd{};  // "" for the test's own
  // Killed after this many seconds (a hang shows as status 124); 0: no limit.
  int timeoutSeconds = 0;
  // Resource limits (RLIMIT_NOFILE, RLIMIT_AS, ...) set in the child, soft and
  // hard alike, before the program starts.
  std::vector<std::pair<int, rlim_t>> limits{};
  // When the tests run as root, run the program as the unprivileged user (see
  // unprivileged.h), so that file permissions hold for it. It is executed
  // through a descriptor opened before, as that user may not reach it by path.
  bool unprivileged = false;
  // Called in the child right before the program starts, with its standard
  // streams in place: to close or replace them, or set a signal disposition.
  // It may only make system calls (the child of a fork).
  std::function<void()> setup{};
  // "NAME=VALUE" entries added to the environment the program inherits.
  std::vector<std::string> env{};
};

// Runs any program; argv[0] is the program path. No standard input.
RunResult RunProgram(const std::vector<std::string>& argv, const Launch& launch);
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs the built analyze-repo with `args` (argv[0] is its path).
RunResult RunTool(const std::vector<std::string>& args, const Launch& launch);
RunResult RunTool(const std::vector<std::string>& args, const std::string& cwd = "");

// The full path of a program found on PATH (or in /usr/bin); "" when absent.
std::string FindProgram(const std::string& name);

}  // namespace testing_support
