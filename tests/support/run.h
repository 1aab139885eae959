#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the built analyze-repo with `args` (argv[0] is "analyze-repo"),
// in `cwd` when it is not empty, with no standard input, and waits for it.
RunResult RunTool(const std::vector<std::string>& args, const std::string& cwd = "");

// Runs any program; argv[0] is the program path.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs any program as RunProgram does, calling `setup` in the child right
// before the program starts, with its standard streams in place: to close or
// replace them, set a limit or a signal disposition. `setup` may only make
// system calls (the child of a fork).
RunResult RunProgramWith(const std::vector<std::string>& argv, const std::function<void()>& setup,
                         const std::string& cwd = "");

// The full path of a program found on PATH (or in /usr/bin); "" when absent.
std::string FindProgram(const std::string& name);

}  // namespace testing_support
