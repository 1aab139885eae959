#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

const std::string kFooBin =
    "version=1.0\n"
    "sources=(\"https://github.com/o/foo/releases/download/v1.0/foo-1.0-linux.tar.gz\")\n";
const std::string kBar =
    "version='2.0'\nsources=(\"https://github.com/o/bar/archive/v${version}.tar.gz\")\n";

// A checkout with two packages to generate, one that has its plugin and one
// without a GitHub upstream.
class GenerateE2ETest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string plugins = tmp / "plugins";

  void SetUp() override {
    tmp.Write("config.toml", "reposBaseDir = \"" + tmp / "repos" + "\"\n");
    tmp.Write("repos/vyr-repo/bar/vyr.sh", kBar);
    tmp.Write("repos/vyr-repo/foo-bin/vyr.sh", kFooBin);
    tmp.Write("repos/vyr-repo/has/vyr.sh",
              "version=1\nsources=(\"https://github.com/o/has/archive/v${version}.tar.gz\")\n");
    tmp.Write("repos/vyr-repo/local/vyr.sh",
              "version=1\nsources=(\"https://example.org/l.tgz\")\n");
    tmp.Write("plugins/has.star", "# written by hand\n");
  }

  RunResult Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {"-c", tmp / "config.toml", "-p", plugins};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }

  // The tool with file system faults of tests/support/fs_faults.c.
  RunResult RunWithFaults(std::vector<std::string> faults, std::vector<std::string> extra,
                          std::function<void()> setup = {}) {
    std::vector<std::string> argv = {ANALYZE_REPO_LIMITS_BIN, "-c", tmp / "config.toml", "-p",
                                     plugins};
    argv.insert(argv.end(), extra.begin(), extra.end());
    faults.push_back(std::string("LD_PRELOAD=") + FS_FAULTS_LIB);
    return testing_support::RunProgram(
        argv, testing_support::Launch{.setup = std::move(setup), .env = faults});
  }

  // The tool with its standard output into a pipe whose reader takes the
  // first line and goes away, as `| head -1` does; that line in `first`.
  RunResult RunIntoPipeClosedAfterOneLine(std::vector<std::string> extra, std::string& first) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
    // The smallest pipe: the tool is sure to write again once the reader is gone.
    ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
    std::thread reader([&first, in = fds[0]] {
      char c;
      while (::read(in, &c, 1) == 1) {
        first += c;
        if (c == '\n') break;
      }
      ::close(in);
    });
    std::vector<std::string> argv = {ANALYZE_REPO_BIN, "-c", tmp / "config.toml", "-p", plugins};
    argv.insert(argv.end(), extra.begin(), extra.end());
    RunResult r = testing_support::RunProgram(
        argv, testing_support::Launch{.setup = [out = fds[1]] { ::dup2(out, STDOUT_FILENO); }});
    ::close(fds[1]);
    reader.join();
    return r;
  }

  // Sets the modification time of `rel` (a link itself, not what it leads
  // to) to `minutes` ago.
  void Age(const std::string& rel, int minutes) const {
    const timespec then{std::time(nullptr) - minutes * 60, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
  }

  std::string Generated(const std::string& name) const {
    return "✅ Generated plugin: " + plugins + "/" + name + ".star\n";
  }

  std::string Taken(const std::string& name) const {
    return "❌ Error generating plugin for " + name + ": failed to create plugin file: rename " +
           plugins + "/" + name + ".star: File exists\n";
  }

  // Every entry of the plugin directory, hidden ones too, in byte order.
  std::vector<std::string> PluginDirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(plugins)) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(GenerateE2ETest, WritesEveryMissingPluginAfterTheReport) {
  RunResult r = Run({"-g"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string messages = "\n🚀 Generating 2 missing plugins...\n" + Generated("bar") +
                               Generated("foo-bin") + "✅ Plugin generation completed!\n";
  ASSERT_TRUE(r.out.ends_with(messages)) << r.out;
  EXPECT_TRUE(r.out.starts_with("📊 Анализ репозитория\n")) << r.out;

  const std::string bar = tmp.Read("plugins/bar.star");
  EXPECT_TRUE(bar.starts_with("# Repository: vyr-repo\n# Auto-generated plugin for bar\n")) << bar;
  EXPECT_NE(bar.find("\"https://github.com/o/bar/archive/v{version}.tar.gz\".replace("),
            std::string::npos);
  EXPECT_TRUE(bar.ends_with("\n# Запуск проверки каждый день\nrun_every.day(check_bar)")) << bar;

  const std::string foo = tmp.Read("plugins/foo-bin.star");
  EXPECT_NE(foo.find("def check_foo_bin():\n"), std::string::npos);
  EXPECT_NE(foo.find("regex.find(r\".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$\", asset"),
            std::string::npos);
  EXPECT_NE(foo.find("r\"https://github\\.com/o\\/foo/releases/download/[^/]+/[^\\s\\\"')]*\","),
            std::string::npos);
  EXPECT_TRUE(foo.ends_with("\nrun_every.hour(check_foo_bin)\nrun_every.hour(check_foo_bin)"));

  EXPECT_EQ(tmp.Read("plugins/has.star"), "# written by hand\n");
  EXPECT_FALSE(tmp.Exists("plugins/local.star"));
}

TEST_F(GenerateE2ETest, WithoutTheSwitchNothingIsWritten) {
  RunResult r = Run({});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("🚀"), std::string::npos);
  EXPECT_FALSE(tmp.Exists("plugins/bar.star"));
}

// Two packages of the same name in different places: the first one's plugin
// is written, the second one's would take its name and is an error.
TEST_F(GenerateE2ETest, TheFirstOfTwoPackagesOfTheSameNameKeepsItsPlugin) {
  tmp.Write("repos/vyr-repo/zz/bar/vyr.sh",
            "version=3\nsources=(\"https://github.com/other/bar/archive/v${version}.tar.gz\")\n");
  RunResult r = Run({"-g"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n🚀 Generating 3 missing plugins...\n" + Generated("bar") +
                              Generated("foo-bin") + Taken("bar") +
                              "✅ Plugin generation completed!\n"))
      << r.out;
  const std::string bar = tmp.Read("plugins/bar.star");
  EXPECT_NE(bar.find("/repos/o/bar/releases/latest"), std::string::npos);
  EXPECT_EQ(bar.find("/repos/other/bar/"), std::string::npos);
  EXPECT_EQ(PluginDirEntries(), (std::vector<std::string>{"bar.star", "foo-bin.star", "has.star"}));
}

// File systems that report a failed write only at close or sync (NFS
// write-back, quotas, FUSE stores): the plugin is a failed write, and no
// file, empty or not, takes its name.
TEST_F(GenerateE2ETest, CloseAndSyncErrorsAreFailedWrites) {
  const struct {
    std::string fault, error;
  } cases[] = {
      {"FS_FAULT_CLOSE=122:.star.", "close %s: Disk quota exceeded"},
      {"FS_FAULT_SYNCFS=5", "sync %s: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    RunResult r = RunWithFaults({c.fault}, {"-g"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    std::string messages = "\n🚀 Generating 2 missing plugins...\n";
    for (const std::string pkg : {"bar", "foo-bin"}) {
      const std::string path = plugins + "/" + pkg + ".star";
      std::string error = c.error;
      error.replace(error.find("%s"), 2, path);
      messages +=
          "❌ Error generating plugin for " + pkg + ": failed to execute template: " + error + "\n";
    }
    EXPECT_TRUE(r.out.ends_with(messages + "✅ Plugin generation completed!\n")) << r.out;
    EXPECT_EQ(PluginDirEntries(), std::vector<std::string>{"has.star"});
    EXPECT_NE(Run({}).out.find("🤖 Можно сгенерировать: 2\n"),
              std::string::npos);
  }
}

// Where the file system refuses RENAME_NOREPLACE (NFS), or hard links too
// (exfat), plugins are still put in place without replacing anything.
TEST_F(GenerateE2ETest, NoReplaceWithoutRenameFlags) {
  tmp.Write("repos/vyr-repo/zz/bar/vyr.sh",
            "version=3\nsources=(\"https://github.com/other/bar/archive/v${version}.tar.gz\")\n");
  for (const auto& faults : std::vector<std::vector<std::string>>{
           {"FS_FAULT_NO_NOREPLACE=1"}, {"FS_FAULT_NO_NOREPLACE=1", "FS_FAULT_NO_LINKS=1"}}) {
    SCOPED_TRACE(faults.back());
    std::filesystem::remove(plugins + "/bar.star");
    std::filesystem::remove(plugins + "/foo-bin.star");
    RunResult r = RunWithFaults(faults, {"-g"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n🚀 Generating 3 missing plugins...\n" + Generated("bar") +
                                Generated("foo-bin") + Taken("bar") +
                                "✅ Plugin generation completed!\n"))
        << r.out;
    EXPECT_NE(tmp.Read("plugins/bar.star").find("/repos/o/bar/releases/latest"), std::string::npos);
    EXPECT_EQ(PluginDirEntries(),
              (std::vector<std::string>{"bar.star", "foo-bin.star", "has.star"}));
  }
}

// On a plugin directory that folds case (vfat, exfat, SMB, ext4 with
// casefold) "Bar.star" is bar's plugin: bar has a plugin and is not
// generated, and a plugin whose name is taken in another case is an error.
TEST_F(GenerateE2ETest, APluginDirectoryThatFoldsCase) {
  tmp.Write("plugins/Bar.star", "# bar, written by hand\n");
  tmp.Write("repos/vyr-repo/Qux/vyr.sh", kBar);
  tmp.Write("repos/vyr-repo/qux/vyr.sh", kBar);
  const std::string fold = "FS_FAULT_FOLD_CASE=" + plugins;
  RunResult json = RunWithFaults({fold}, {"-f", "json"});
  ASSERT_EQ(json.status, 0) << json.out;
  const nlohmann::json rows = nlohmann::json::parse(json.out);
  std::vector<std::string> withPlugin;
  for (const auto& row : rows) {
    if (row["has_plugin"]) withPlugin.push_back(row["package_name"]);
  }
  EXPECT_EQ(withPlugin, (std::vector<std::string>{"bar", "has"})) << json.out;

  RunResult r = RunWithFaults({fold}, {"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n🚀 Generating 3 missing plugins...\n" + Generated("Qux") +
                              Generated("foo-bin") + Taken("qux") +
                              "✅ Plugin generation completed!\n"))
      << r.out;
  EXPECT_EQ(tmp.Read("plugins/Bar.star"), "# bar, written by hand\n");
  EXPECT_EQ(PluginDirEntries(),
            (std::vector<std::string>{"Bar.star", "Qux.star", "foo-bin.star", "has.star"}));
}

// Standard output on such a file system: the report lost at close is a
// failed run.
TEST_F(GenerateE2ETest, AReportLostAtCloseFailsTheRun) {
  RunResult r = RunWithFaults({"FS_FAULT_CLOSE=5:fd=1"}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("📊 Анализ репозитория\n")) << r.out;
  EXPECT_EQ(r.err, "analyze-repo: write error: Input/output error\n");
}

TEST_F(GenerateE2ETest, MissingPluginDirectoryGivesAnErrorLinePerPackage) {
  plugins = tmp / "missing";
  RunResult r = Run({"-g"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.ends_with("\n🚀 Generating 3 missing plugins...\n"
                      "❌ Error generating plugin for bar: failed to create plugin file: open " +
                      plugins +
                      "/bar.star: No such file or directory\n"
                      "❌ Error generating plugin for foo-bin: failed to create plugin file: open " +
                      plugins +
                      "/foo-bin.star: No such file or directory\n"
                      "❌ Error generating plugin for has: failed to create plugin file: open " +
                      plugins +
                      "/has.star: No such file or directory\n"
                      "✅ Plugin generation completed!\n"))
      << r.out;
  EXPECT_FALSE(tmp.Exists("missing"));
}

TEST_F(GenerateE2ETest, EmptyListPrintsOnlyTheFrame) {
  tmp.Write("repos/empty/local/vyr.sh", "version=1\n");
  RunResult r = Run({"-g", "-r", "empty"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("\n🚀 Generating 0 missing plugins...\n"
                      "✅ Plugin generation completed!\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Generated plugin"), std::string::npos);
}

TEST_F(GenerateE2ETest, JSONComesFirstThenTheMessages) {
  RunResult r = Run({"-g", "-f", "json"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string messages = "\n🚀 Generating 2 missing plugins...\n" + Generated("bar") +
                               Generated("foo-bin") + "✅ Plugin generation completed!\n";
  ASSERT_TRUE(r.out.ends_with(messages)) << r.out;
  const std::string report = r.out.substr(0, r.out.size() - messages.size());
  nlohmann::json rows = nlohmann::json::parse(report, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << report;
  EXPECT_EQ(rows[0]["package_name"], "bar");
  EXPECT_TRUE(tmp.Exists("plugins/foo-bin.star"));
}

// `analyze-repo -g | head -1`, `analyze-repo -f json -g | jq …`: a reader
// that goes away stops no plugin; the output it did not take is lost output.
TEST_F(GenerateE2ETest, APipeClosedAfterTheFirstLineStopsNoPlugin) {
  std::vector<std::string> want = {"bar.star", "foo-bin.star", "has.star"};
  for (int i = 0; i < 400; ++i) {
    const std::string name = "p" + std::to_string(1000 + i);
    tmp.Write("repos/vyr-repo/" + name + "/vyr.sh", kBar);
    want.push_back(name + ".star");
  }
  std::sort(want.begin(), want.end());
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {"table", {"-g"}, "📊 Анализ репозитория\n"},
      {"JSON", {"-f", "json", "-g"}, "[\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : want) {
      if (name != "has.star") std::filesystem::remove(plugins + "/" + name);
    }
    std::string first;
    RunResult r = RunIntoPipeClosedAfterOneLine(c.args, first);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(r.err, "analyze-repo: write error: Broken pipe\n");
    EXPECT_EQ(PluginDirEntries(), want);
    EXPECT_TRUE(tmp.Read("plugins/p1399.star").ends_with("\nrun_every.day(check_p1399)"));
  }
}

// A signal that ends the run while the plugins wait for their names takes
// their hidden files with it; the run ends by that signal. Plugins already
// in place stay, and a signal the run was started with ignored (nohup)
// changes nothing.
TEST_F(GenerateE2ETest, ASignalDuringGenerationLeavesNoHiddenFile) {
  const auto ignoreHangUp = [] { ::signal(SIGHUP, SIG_IGN); };
  const struct {
    const char* what;
    std::string raise;
    std::function<void()> setup;
    int status;
    std::vector<std::string> left;
  } cases[] = {
      {"SIGINT", std::to_string(SIGINT), {}, 128 + SIGINT, {"has.star"}},
      {"SIGTERM", std::to_string(SIGTERM), {}, 128 + SIGTERM, {"has.star"}},
      {"SIGHUP", std::to_string(SIGHUP), {}, 128 + SIGHUP, {"has.star"}},
      {"SIGTERM after the first plugin",
       std::to_string(SIGTERM) + ":2",
       {},
       128 + SIGTERM,
       {"bar.star", "has.star"}},
      {"SIGHUP ignored",
       std::to_string(SIGHUP),
       ignoreHangUp,
       0,
       {"bar.star", "foo-bin.star", "has.star"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(plugins + "/bar.star");
    std::filesystem::remove(plugins + "/foo-bin.star");
    RunResult r = RunWithFaults({"FS_FAULT_RAISE_AT_RENAME=" + c.raise}, {"-g"}, c.setup);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PluginDirEntries(), c.left);
  }
}

// What a run killed outright (SIGKILL, a power cut) left: hidden files of
// the tool's own form, last written more than an hour ago, are removed by
// the next --generate run; anything else, and a newer one that a run beside
// this one may still move into place, stays.
TEST_F(GenerateE2ETest, RemovesTheHiddenFilesOfAKilledRun) {
  tmp.Write("outside.star", "# not in the plugin directory\n");
  const std::string cut = "." + std::string(247, 'a') + ".Q1w2E3";  // cut to 255 bytes
  const std::string uncut = "." + std::string(246, 'a') + ".Q1w2E3";
  enum Kind { kFile, kLink, kDirectory };
  const struct {
    std::string name;
    Kind kind;
    int minutes;
    bool stale;
  } entries[] = {
      {".bar.star.Ab3dE9", kFile, 120, true},
      {".gone.star.xyzXY0", kFile, 61, true},  // a package that is gone since
      {cut, kFile, 120, true},
      {".bar.star.Xy12Zq", kFile, 59, false},
      {uncut, kFile, 120, false},  // not cut, yet without ".star"
      {".bar.star.abc12", kFile, 120, false},
      {".bar.star.abc1234", kFile, 120, false},
      {".bar.star.ab-d12", kFile, 120, false},
      {".bar.abcdef", kFile, 120, false},
      {".star.abcdef", kFile, 120, false},
      {"bar.star.abcdef", kFile, 120, false},
      {".link.star.abcdef", kLink, 120, false},
      {".dir.star.abcdef", kDirectory, 120, false},
      {"sub/.bar.star.abcdef", kFile, 120, false},
  };
  for (const auto& e : entries) {
    const std::string rel = "plugins/" + e.name;
    if (e.kind == kFile) tmp.Write(rel, "# half a plugin");
    if (e.kind == kLink) tmp.Symlink("../outside.star", rel);
    if (e.kind == kDirectory) tmp.Mkdir(rel);
    Age(rel, e.minutes);
  }
  std::vector<std::string> kept = {"bar.star", "foo-bin.star", "has.star", "sub"};
  for (const auto& e : entries) {
    if (!e.stale && !e.name.starts_with("sub/")) kept.push_back(e.name);
  }
  std::sort(kept.begin(), kept.end());

  RunResult report = Run({});
  ASSERT_EQ(report.status, 0) << report.out;
  for (const auto& e : entries) EXPECT_TRUE(tmp.Exists("plugins/" + e.name)) << e.name;

  RunResult r = Run({"-g"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("\n🚀 Generating 2 missing plugins...\n"
                      "🧹 Removed 3 temporary files left by an interrupted run\n" +
                      Generated("bar") + Generated("foo-bin") + "✅ Plugin generation completed!\n"))
      << r.out;
  EXPECT_EQ(PluginDirEntries(), kept);
  EXPECT_TRUE(tmp.Exists("plugins/sub/.bar.star.abcdef"));
  EXPECT_EQ(tmp.Read("outside.star"), "# not in the plugin directory\n");
}

// Where the move into place falls back to a hard link (NFS) and the hidden
// name cannot be unlinked, the plugin counts as generated and the warning
// names the file left: a second name of the plugin, which a later run
// removes once it is an hour old.
TEST_F(GenerateE2ETest, AHiddenNameThatCannotBeRemovedIsNamed) {
  RunResult r = RunWithFaults({"FS_FAULT_NO_NOREPLACE=1", "FS_FAULT_UNLINK=1:/.bar.star."}, {"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> entries = PluginDirEntries();
  ASSERT_EQ(entries.size(), 4u);
  const std::string hidden = entries[0];
  EXPECT_TRUE(RE2::FullMatch(hidden, R"(\.bar\.star\.[A-Za-z0-9]{6})")) << hidden;
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
            (std::vector<std::string>{"bar.star", "foo-bin.star", "has.star"}));
  const std::string temporary = plugins + "/" + hidden;
  EXPECT_TRUE(r.out.ends_with("\n🚀 Generating 2 missing plugins...\n" + Generated("bar") +
                              "Warning: failed to remove temporary file " + temporary +
                              ": unlink " + temporary + ": Operation not permitted\n" +
                              Generated("foo-bin") + "✅ Plugin generation completed!\n"))
      << r.out;
  struct stat left {
  }, plugin{};
  ASSERT_EQ(::stat(temporary.c_str(), &left), 0);
  ASSERT_EQ(::stat((plugins + "/bar.star").c_str(), &plugin), 0);
  EXPECT_EQ(left.st_ino, plugin.st_ino);
  const std::string text = tmp.Read("plugins/bar.star");

  Age("plugins/" + hidden, 120);
  RunResult later = Run({"-g"});
  EXPECT_EQ(later.status, 0) << later.out;
  EXPECT_TRUE(
      later.out.ends_with("\n🚀 Generating 0 missing plugins...\n"
                          "🧹 Removed 1 temporary files left by an interrupted run\n"
                          "✅ Plugin generation completed!\n"))
      << later.out;
  EXPECT_EQ(PluginDirEntries(), (std::vector<std::string>{"bar.star", "foo-bin.star", "has.star"}));
  EXPECT_EQ(tmp.Read("plugins/bar.star"), text);
}

// A file system whose calls a signal can interrupt (NFS, FUSE): each call
// the run makes is made again: the opens of the configuration, the walk and
// the recipes, and the generation's calls on each way into place.
TEST_F(GenerateE2ETest, InterruptedCallsAreMadeAgain) {
  const RunResult calm = RunWithFaults({}, {});
  ASSERT_EQ(calm.status, 0) << calm.out;
  for (const auto& faults : std::vector<std::vector<std::string>>{
           {"FS_FAULT_EINTR=1"},
           {"FS_FAULT_EINTR=1", "FS_FAULT_NO_NOREPLACE=1"},
           {"FS_FAULT_EINTR=1", "FS_FAULT_NO_NOREPLACE=1", "FS_FAULT_NO_LINKS=1"}}) {
    SCOPED_TRACE(faults.back());
    std::filesystem::remove(plugins + "/bar.star");
    std::filesystem::remove(plugins + "/foo-bin.star");
    tmp.Write("plugins/.gone.star.abcdef", "# half a plugin");
    Age("plugins/.gone.star.abcdef", 120);
    RunResult r = RunWithFaults(faults, {"-g"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(calm.out)) << r.out;
    EXPECT_TRUE(r.out.ends_with(
        "\n🚀 Generating 2 missing plugins...\n"
        "🧹 Removed 1 temporary files left by an interrupted run\n" +
        Generated("bar") + Generated("foo-bin") + "✅ Plugin generation completed!\n"))
        << r.out;
    EXPECT_EQ(PluginDirEntries(),
              (std::vector<std::string>{"bar.star", "foo-bin.star", "has.star"}));
  }
}

// A generation stopped by a full disk, or killed, while it writes a plugin
// leaves no plugin file behind: the next run still finds the package missing.
TEST_F(GenerateE2ETest, AnInterruptedGenerationLeavesNoPluginBehind) {
  const struct {
    const char* what;
    void (*onSigxfsz)(int);
    int status;
  } cases[] = {
      {"write error", SIG_IGN, 0},
      {"killed", SIG_DFL, 128 + SIGXFSZ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {ANALYZE_REPO_BIN, "-c", tmp / "config.toml", "-p",
                                     plugins,          "-g"};
    const auto onSigxfsz = c.onSigxfsz;
    // Smaller than any plugin: the first write into a plugin file fails.
    RunResult r = testing_support::RunProgram(
        argv, testing_support::Launch{.limits = {{RLIMIT_FSIZE, 1000}},
                                      .setup = [onSigxfsz] { ::signal(SIGXFSZ, onSigxfsz); }});
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      for (const char* pkg : {"bar", "foo-bin"}) {
        EXPECT_NE(r.out.find(std::string("❌ Error generating plugin for ") + pkg +
                             ": failed to execute template: write " + plugins + "/" + pkg +
                             ".star: File too large\n"),
                  std::string::npos)
            << r.out;
      }
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(plugins)) {
      if (e.path().filename().string().ends_with(".star")) left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"has.star"});

    RunResult next = Run({});
    EXPECT_EQ(next.status, 0);
    EXPECT_NE(next.out.find("🤖 Можно сгенерировать: 2\n"), std::string::npos)
        << next.out;
  }
  RunResult again = Run({"-g"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find(Generated("bar") + Generated("foo-bin")), std::string::npos)
      << again.out;
}

}  // namespace
