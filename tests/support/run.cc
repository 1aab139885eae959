/*
 * Starts a program in a forked child, collects its standard output and error through two pipes,
 * and turns the way it ended into a RunResult. RunTool puts the tool's path before the arguments
 * and then goes through RunProgram. The parent prepares descriptors, arguments and environment
 * before the fork; StartChild then sets streams, limits, user, directory and the caller's hook, in
 * that order, and executes. The parent reads both pipes to their end before it waits for the
 * child.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/unprivileged.h"

extern char** environ;

namespace testing_support {

namespace {

// The child's side, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const std::vector<char*>& cargs, char* const* envp,
                             const Launch& launch, int exeFd, int outFd, int errFd) {
  const int devnull = ::open("/dev/null", O_RDONLY);
  ::dup2(devnull, 0);
  ::dup2(outFd, 1);
  ::dup2(errFd, 2);
  // Nothing the test runner left open is inherited: the program starts
  // with standard input, output and error only, as from a shell.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // Limits come before the change of user, since raising a hard limit takes root's rights.
  for (const auto& [resource, value] : launch.limits) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) ::_exit(125);
  }
  if (exeFd >= 0 && !DropToNobody()) ::_exit(125);
  // By now the rights are the new user's, so that user must be able to search the directory.
  if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (launch.setup) launch.setup();
  if (exeFd >= 0) {
    ::fexecve(exeFd, cargs.data(), envp);
  } else {
    ::execve(cargs[0], cargs.data(), envp);
  }
  ::_exit(127);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const Launch& launch) {
  int outPipe[2], errPipe[2];
  // The pipe ends close at exec; the copies dup2 puts on 1 and 2 do not inherit the flag and stay
  // open.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int exeFd = -1;
  if (launch.unprivileged && RunningAsRoot()) {
    exeFd = ::open(argv[0].c_str(), O_PATH | O_CLOEXEC);
    if (exeFd < 0) throw std::runtime_error("cannot open " + argv[0]);
  }
  // The arrays point into strings owned by the caller and are built before the fork, because the
  // child must not allocate.
  std::vector<char*> cargs;
  for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
  cargs.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (const std::string& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) StartChild(cargs, envp.data(), launch, exeFd, outPipe[1], errPipe[1]);
  // The parent gives up its write ends too: while it held them, the pipes would never report end
  // of file.
  if (exeFd >= 0) ::close(exeFd);
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(launch.timeoutSeconds);
  bool killed = false;
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    int wait = -1;
    // With a limit of 2 seconds and 500 ms gone, poll waits 1500 ms; past the deadline the
    // negative rest becomes 0, as -1 would mean no limit.
    if (launch.timeoutSeconds > 0 && !killed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      // Later waits have no limit: they drain what is left until both pipes close.
      killed = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The time limit wins over the signal: SIGKILL from here gives 124, from elsewhere 128 + 9 =
  // 137.
  result.status = killed ? 124 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  return RunProgram(argv, Launch{.cwd = cwd});
}

RunResult RunTool(const std::vector<std::string>& args, const Launch& launch) {
  std::vector<std::string> argv{ANALYZE_REPO_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, launch);
}

RunResult RunTool(const std::vector<std::string>& args, const std::string& cwd) {
  return RunTool(args, Launch{.cwd = cwd});
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH element means the current directory, so "tool" becomes "./tool".
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  std::string fallback = "/usr/bin/" + name;
  return ::access(fallback.c_str(), X_OK) == 0 ? fallback : "";
}

}  // namespace testing_support
