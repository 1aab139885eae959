// Standard streams that are closed or cannot take the output: the run must
// not mix its report into the files it writes, and must not end with status 0
// when the report was lost.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Launch;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// In the child: each of `fds` closed.
std::function<void()> Closed(std::vector<int> fds) {
  return [fds] {
    for (int fd : fds) ::close(fd);
  };
}

// In the child: standard output is /dev/full.
void OutputToFull() {
  const int fd = ::open("/dev/full", O_WRONLY);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
}

// In the child: standard output is a pipe nobody reads, with SIGPIPE as given.
std::function<void()> BrokenPipe(void (*onSigpipe)(int)) {
  return [onSigpipe] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(125);
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    ::signal(SIGPIPE, onSigpipe);
  };
}

// A checkout with two packages to generate and a plugin directory.
class OutputTest : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    tmp.Write("config.toml", "reposBaseDir = \"" + tmp / "repos" + "\"\n");
    tmp.Write("repos/vyr-repo/bar/vyr.sh",
              "version=2.0\nsources=(\"https://github.com/o/bar/archive/v${version}.tar.gz\")\n");
    tmp.Write("repos/vyr-repo/foo-bin/vyr.sh",
              "version=1.0\nsources=(\"https://github.com/o/foo/releases/download/v1.0/"
              "foo-1.0-linux.tar.gz\")\n");
    tmp.Mkdir("plugins");
    tmp.Mkdir("expected");
  }

  RunResult Run(std::vector<std::string> args, const std::function<void()>& setup,
                const std::string& plugins = "plugins", const std::string& cwd = "") {
    std::vector<std::string> argv = {ANALYZE_REPO_BIN, "-c", tmp / "config.toml", "-p",
                                     tmp / plugins};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, Launch{.cwd = cwd, .setup = setup});
  }

  // The plugins a run with ordinary standard streams writes.
  void ExpectPluginsOfAnOrdinaryRun() {
    RunResult ordinary = Run({"-g"}, {}, "expected");
    ASSERT_EQ(ordinary.status, 0) << ordinary.out;
    for (const char* name : {"bar.star", "foo-bin.star"}) {
      const std::string want = tmp.Read(std::string("expected/") + name);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(tmp.Read(std::string("plugins/") + name), want) << name;
    }
  }
};

const std::string kLostToClosed = "analyze-repo: write error: Bad file descriptor\n";
const std::string kLostToFull = "analyze-repo: write error: No space left on device\n";
const std::string kLostToPipe = "analyze-repo: write error: Broken pipe\n";
const std::string kUsageEnd = "Print the version and exit\n";  // the last line of the usage

// `analyze-repo -g <&- >&-`: the files the run opens must not take the closed
// numbers, and a report written into a closed descriptor is lost output.
TEST_F(OutputTest, ClosedStandardDescriptorsAreNeverReused) {
  const struct {
    const char* what;
    std::vector<int> closed;
    std::string err;
  } cases[] = {
      {"input and output closed", {0, 1}, kLostToClosed},
      {"all three closed", {0, 1, 2}, ""},  // the message has nowhere to go
      {"output closed", {1}, kLostToClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = Run({"-g"}, Closed(c.closed));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    ExpectPluginsOfAnOrdinaryRun();
  }
}

// A closed standard input reads as /dev/null, not as whatever the run opened.
TEST_F(OutputTest, ClosedInputIsEmpty) {
  RunResult ordinary = Run({}, {});
  ASSERT_EQ(ordinary.status, 0) << ordinary.out;
  // An empty configuration looks the checkout up in the working directory.
  RunResult r = RunProgram({ANALYZE_REPO_BIN, "-c", "/dev/stdin", "-p", tmp / "plugins"},
                           Launch{.cwd = tmp / "repos", .setup = Closed({0})});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, ordinary.out);
  EXPECT_EQ(r.err, "");
}

TEST_F(OutputTest, LostOutputEndsWithAWriteError) {
  const std::string usageStart = std::string("Usage of ") + ANALYZE_REPO_BIN + ":\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> setup;
    int status;
    std::string errEnd;
  } cases[] = {
      {"table to a full disk", {}, OutputToFull, 1, kLostToFull},
      {"JSON to a full disk", {"-f", "json"}, OutputToFull, 1, kLostToFull},
      {"generation to a full disk", {"-g"}, OutputToFull, 1, kLostToFull},
      {"fatal error to a full disk", {"-c", tmp / "missing.toml"}, OutputToFull, 1, kLostToFull},
      {"command-line error to a full disk", {"-x"}, OutputToFull, 2, kUsageEnd + kLostToFull},
      {"help to a full disk", {"-h"}, OutputToFull, 2, kUsageEnd + kLostToFull},
      {"broken pipe, SIGPIPE ignored", {"-g"}, BrokenPipe(SIG_IGN), 1, kLostToPipe},
      // The tool ignores it itself, so that no plugin is left unwritten.
      {"broken pipe, SIGPIPE at its default", {"-g"}, BrokenPipe(SIG_DFL), 1, kLostToPipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = Run(c.args, c.setup);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with(c.errEnd)) << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find(usageStart), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.errEnd);
    }
  }
  // The plugins are written whether the report arrives or not.
  ExpectPluginsOfAnOrdinaryRun();
}

}  // namespace
