#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// A base directory of checkouts, a plugin directory and a configuration
// naming the base directory.
class ScanE2ETest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Members are built in declaration order, so this has to stay below tmp.
  std::string base = tmp / "repos";

  void SetUp() override {
    tmp.Mkdir("repos");
    tmp.Mkdir("plugins");
    tmp.Write("config.toml", "reposBaseDir = \"" + base + "\"\n");
  }

  RunResult Run(const std::string& repo, std::vector<std::string> extra = {},
                const testing_support::Launch& launch = {}) {
    // The checkout goes in by name and the tool joins it to reposBaseDir, so "missing" is reported
    // as base + "/missing".
    std::vector<std::string> args = {"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", repo};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args, launch);
  }

  // A run as the unprivileged user, for whom permissions hold, of the
  // fixture as it is now.
  RunResult RunUnprivileged(const std::string& repo, std::vector<std::string> extra = {}) {
    testing_support::HandOver(tmp);
    return Run(repo, std::move(extra), {.unprivileged = true});
  }

  // A run with the file system faults of tests/support/fs_faults.c.
  RunResult RunWithFaults(std::vector<std::string> faults, const std::string& repo,
                          std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {
        ANALYZE_REPO_LIMITS_BIN, "-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", repo};
    argv.insert(argv.end(), extra.begin(), extra.end());
    faults.push_back(std::string("LD_PRELOAD=") + FS_FAULTS_LIB);
    return testing_support::RunProgram(argv, testing_support::Launch{.env = std::move(faults)});
  }

  // Every entry of the plugin directory, in byte order.
  std::vector<std::string> PluginDirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "plugins")) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

const std::string kHeading = "📊 Анализ репозитория\n";

// A recipe whose only source is a GitHub archive of o/NAME.
std::string GitHubRecipe(const std::string& name) {
  return "version=1.0\nsource=(\"https://github.com/o/" + name + "/archive/v${version}.tar.gz\")\n";
}

// Five packages, two of them with a plugin.
class PluginDirE2ETest : public ScanE2ETest {
 protected:
  void SetUp() override {
    ScanE2ETest::SetUp();
    for (const char* p : {"a", "b", "c", "d", "e"}) {
      tmp.Write(std::string("repos/repo/") + p + "/vyr.sh", GitHubRecipe(p));
    }
    tmp.Write("plugins/b.star", "# b\n");
    tmp.Write("plugins/d.star", "# d\n");
  }

  std::string Counts(int with, int without) const {
    return "📦 Всего пакетов: 5\n✅ С плагинами: " + std::to_string(with) +
           "\n❌ Без плагинов: " + std::to_string(without) + "\n";
  }
};

// A plugin directory whose listing fails, whatever the cause, ends the run
// before the report: a listing that lacked a plugin would report it missing
// and, with --generate, write it anew.
TEST_F(PluginDirE2ETest, ADirectoryThatCannotBeListedEndsTheRun) {
  const std::string plugins = tmp / "plugins";
  RunResult ok = Run("repo");
  ASSERT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find(Counts(2, 3)), std::string::npos) << ok.out;

  const std::string fail = "Error reading plugin directory: open " + plugins + ": ";
  const struct {
    std::string fault;
    std::string cause;
  } cases[] = {
      {"FS_FAULT_LIST=5:" + plugins, "Input/output error"},
      {"FS_FAULT_LIST=4:" + plugins, "Interrupted system call"},
      {"FS_FAULT_OPEN=24:" + plugins, "Too many open files"},
  };
  for (const auto& c : cases) {
    for (const char* format : {"table", "json"}) {
      SCOPED_TRACE(c.fault + " " + format);
      RunResult r = RunWithFaults({c.fault}, "repo", {"-f", format, "-g"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, fail + c.cause + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(PluginDirEntries(), (std::vector<std::string>{"b.star", "d.star"}));
    }
  }

  // Searchable, not listable, by another user: the run as the unprivileged
  // user of a directory that root owns (that user's own, where the tests do
  // not run as root).
  testing_support::HandOver(tmp);
  if (testing_support::RunningAsRoot()) {
    ASSERT_EQ(::lchown(plugins.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(plugins.c_str(), 0711), 0);
  } else {
    ASSERT_EQ(::chmod(plugins.c_str(), 0100), 0);
  }
  RunResult r = Run("repo", {"-g"}, {.unprivileged = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, fail + "Permission denied\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(::chmod(plugins.c_str(), 0755), 0);
  EXPECT_EQ(PluginDirEntries(), (std::vector<std::string>{"b.star", "d.star"}));
}

// Only a plugin directory that is not there holds no plugins, a link to
// nothing in its place too.
TEST_F(PluginDirE2ETest, ADirectoryThatDoesNotExistHoldsNoPlugins) {
  tmp.Symlink("nowhere", "dangling");
  for (const char* dir : {"missing", "dangling"}) {
    RunResult r = RunTool({"-c", tmp / "config.toml", "-p", tmp / dir, "-r", "repo"});
    EXPECT_EQ(r.status, 0) << dir << ": " << r.out;
    EXPECT_TRUE(r.out.starts_with(kHeading)) << r.out;
    EXPECT_NE(r.out.find(Counts(0, 5)), std::string::npos) << dir << ": " << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// The checkout may be a link to where it is kept: it is followed, and
// messages name it as given.
TEST_F(ScanE2ETest, ACheckoutThatIsALinkIsFollowed) {
  tmp.Write("elsewhere/vyr-repo/foo/vyr.sh", GitHubRecipe("foo"));
  tmp.Write("elsewhere/vyr-repo/has/vyr.sh", GitHubRecipe("has"));
  tmp.Mkdir("elsewhere/vyr-repo/bad/vyr.sh");
  tmp.Write("plugins/has.star", "");
  tmp.Symlink(tmp / "elsewhere/vyr-repo", "repos/link");
  RunResult r = Run("link", {"-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string warning =
      "Warning: failed to analyze package bad: read " + base + "/link/bad/vyr.sh: Is a directory\n";
  EXPECT_TRUE(r.out.starts_with(warning + "[\n  {\n    \"package_name\": \"foo\",")) << r.out;
  EXPECT_NE(r.out.find("\"package_name\": \"has\",\n    \"version\": \"1.0\","), std::string::npos)
      << r.out;

  r = Run("link", {"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("✅ Generated plugin: " + tmp / "plugins/foo.star" +
                              "\n✅ Plugin generation completed!\n"))
      << r.out;
  EXPECT_TRUE(tmp.Read("plugins/foo.star").starts_with("# Repository: link\n"));
}

// A checkout that is not a directory, or a link that cannot be followed, is
// an error of the scan; a link to nothing is a checkout that is not there.
TEST_F(ScanE2ETest, ACheckoutThatIsNoDirectory) {
  tmp.Write("repos/file", "not a directory\n");
  tmp.Symlink("loop", "repos/loop");
  tmp.Symlink("nowhere", "repos/dangling");
  const struct {
    const char* repo;
    std::string error;
  } cases[] = {
      {"file", "open " + base + "/file: Not a directory"},
      {"loop", "open " + base + "/loop: Too many levels of symbolic links"},
      {"dangling", "repository directory not found: " + base + "/dangling"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.repo);
    EXPECT_EQ(r.status, 1) << c.repo;
    EXPECT_EQ(r.out, "Error scanning repository: " + c.error + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ScanE2ETest, MissingCheckoutIsFatal) {
  RunResult r = Run("missing");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Error scanning repository: repository directory not found: " + base + "/missing\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ScanE2ETest, UnlistableDirectoryIsFatal) {
  tmp.Write("repos/repo/a/vyr.sh", "version=1\n");
  tmp.Write("repos/repo/b/vyr.sh", "version=1\n");
  // Root passes over mode bits, hence the unprivileged run. Package a is readable, yet the exact
  // comparison allows nothing on stdout except the error.
  ASSERT_EQ(::chmod((base + "/repo/b").c_str(), 0), 0);
  RunResult r = RunUnprivileged("repo");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error scanning repository: open " + base + "/repo/b: Permission denied\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ScanE2ETest, UnreadableRecipesWarnFirstAndTheRunSucceeds) {
  const std::string repo = base + "/repo";
  // A directory in the recipe's place fails when it is read, whoever runs the tool, so this test
  // needs no unprivileged run.
  tmp.Mkdir("repos/repo/a/vyr.sh");
  tmp.Mkdir("repos/repo/b");
  ASSERT_EQ(::mkfifo((repo + "/b/vyr.sh").c_str(), 0644), 0);  // must not block the run
  tmp.Write("repos/repo/c/vyr.sh",
            "version=1.0\nsource=(\"https://github.com/o/c/archive/v1.0.tar.gz\")\n");
  RunResult r = Run("repo");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string first =
      "Warning: failed to analyze package a: read " + repo + "/a/vyr.sh: Is a directory\n";
  EXPECT_TRUE(r.out.starts_with(first)) << r.out;
  // The checks above do not stop the test, and substr throws when its start lies past the end, so
  // short output is clamped here.
  const std::string rest = r.out.substr(std::min(first.size(), r.out.size()));
  const std::string second = "Warning: failed to analyze package b: ";
  EXPECT_TRUE(rest.starts_with(second)) << r.out;
  const std::string secondLine = rest.substr(0, rest.find('\n'));
  EXPECT_NE(secondLine.find(repo + "/b/vyr.sh: not a regular file"), std::string::npos) << r.out;
}

// Rows are made while the walk runs; none may come out before its warnings,
// nor when the walk fails after them.
TEST_F(ScanE2ETest, JSONRowsComeAfterEveryWarningAndNotAtAllOnAFatalError) {
  const std::string repo = base + "/repo";
  tmp.Write("repos/repo/a/vyr.sh",
            "version=1.0\nsource=(\"https://github.com/o/a/archive/v1.0.tar.gz\")\n");
  tmp.Mkdir("repos/repo/b/vyr.sh");
  tmp.Write("repos/repo/c/vyr.sh", "version=2\n");
  tmp.Write("plugins/c.star", "");
  RunResult r = Run("repo", {"-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string warning =
      "Warning: failed to analyze package b: read " + repo + "/b/vyr.sh: Is a directory\n";
  // Package a sorts before b, so its row following b's warning shows that finished rows are held
  // back.
  ASSERT_TRUE(r.out.starts_with(warning + "[\n  {\n    \"package_name\": \"a\",")) << r.out;
  EXPECT_NE(r.out.find("\"package_name\": \"c\""), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n]\n")) << r.out;

  // One more directory, which cannot be listed, turns the same checkout into a fatal case: b's
  // warning still comes out, but not even the opening bracket of the rows.
  tmp.Mkdir("repos/repo/d");
  ASSERT_EQ(::chmod((repo + "/d").c_str(), 0), 0);
  r = RunUnprivileged("repo", {"-f", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, warning + "Error scanning repository: open " + repo + "/d: Permission denied\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ScanE2ETest, RecipeWithoutPermissionWarns) {
  tmp.Write("repos/repo/foo/vyr.sh", "version=1\n");
  // The directory stays listable and just the file is closed, which makes this a warning and not
  // the fatal error of UnlistableDirectoryIsFatal.
  ASSERT_EQ(::chmod((base + "/repo/foo/vyr.sh").c_str(), 0), 0);
  RunResult r = RunUnprivileged("repo");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Warning: failed to analyze package foo: open " + base +
                                "/repo/foo/vyr.sh: Permission denied\n"))
      << r.out;
}

}  // namespace
