// `cmake --install` of the build directory this test was built in, into a
// temporary prefix, and the installed tool run from there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FindProgram;
using testing_support::ReadFileOrEmpty;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are skipped, so the sets hold file paths only and an empty directory goes
    // unnoticed. With root /tmp/x, the entry /tmp/x/bin/analyze-repo becomes bin/analyze-repo.
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

class InstallTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one installed tree and must
  // not change it. The result is only stored here; SetUp checks it.
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    install_ = new RunResult;
    std::string cmake = FindProgram("cmake");
    if (cmake.empty()) {
      install_->err = "cmake not found";
      return;
    }
    *install_ = RunProgram({cmake, "--install", BuildDir(), "--prefix", prefix_->path()});
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // Runs before each test, so a failed install is reported with cmake's own output instead of as
  // missing files later on.
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  static std::string Bin() { return *prefix_ / "bin/analyze-repo"; }
  // The tool is <build>/analyze-repo.
  static std::string BuildDir() { return fs::path(ANALYZE_REPO_BIN).parent_path().string(); }

  static TempDir* prefix_;
  static RunResult* install_;
};

TempDir* InstallTest::prefix_ = nullptr;
RunResult* InstallTest::install_ = nullptr;

// Each installed file other than the tool, below the prefix, with its source.
const std::map<std::string, std::string> kDataFiles = {
    {"share/man/man1/analyze-repo.1", "docs/analyze-repo.1"},
    {"share/bash-completion/completions/analyze-repo", "completions/analyze-repo.bash"},
    {"share/zsh/vendor-completions/_analyze-repo", "completions/_analyze-repo"},
    {"share/fish/vendor_completions.d/analyze-repo.fish", "completions/analyze-repo.fish"},
};

// Paths are relative to the prefix, which lets the DESTDIR and package tests put "usr/" in front.
// A newly installed data file needs an entry in kDataFiles, or the set comparisons fail.
std::set<std::string> InstalledFiles() {
  std::set<std::string> files = {"bin/analyze-repo"};
  for (const auto& [installed, source] : kDataFiles) files.insert(installed);
  return files;
}

// The data files below `root` are their sources byte for byte.
void ExpectSameDataFiles(const std::string& root) {
  for (const auto& [installed, source] : kDataFiles) {
    const std::string want = ReadFileOrEmpty(std::string(SOURCE_DIR) + "/" + source);
    // An unreadable file also reads as empty, so without this check a missing source and a missing
    // installed file would compare equal. A failure here leaves this helper only; the calling test
    // goes on.
    ASSERT_FALSE(want.empty()) << source;
    EXPECT_EQ(ReadFileOrEmpty(root + "/" + installed), want) << installed;
  }
}

TEST_F(InstallTest, InstallsTheToolItsManualPageAndTheCompletions) {
  // Comparing whole sets catches a file too many as well as one that is missing.
  EXPECT_EQ(FilesBelow(prefix_->path()), InstalledFiles());
  struct stat st {};
  ASSERT_EQ(::stat(Bin().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0);
  ExpectSameDataFiles(prefix_->path());
}

// What a package build does: the prefix the files are for, put below DESTDIR.
TEST_F(InstallTest, InstallsBelowDestdir) {
  TempDir dest;
  // Going through env sets DESTDIR for this cmake run alone and leaves the test's own environment
  // as it was. cmake puts DESTDIR in front of the prefix, so with /tmp/d the tool lands in
  // /tmp/d/usr/bin/analyze-repo, not in the real /usr.
  RunResult r = RunProgram({FindProgram("env"), "DESTDIR=" + dest.path(), FindProgram("cmake"),
                            "--install", BuildDir(), "--prefix", "/usr"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::set<std::string> want;
  for (const std::string& file : InstalledFiles()) want.insert("usr/" + file);
  EXPECT_EQ(FilesBelow(dest.path()), want);
  ExpectSameDataFiles(dest / "usr");
}

// The Debian package, as `cpack -G DEB` in the build directory makes it, here
// written to a temporary directory: the same files below /usr, and the
// version the tool prints.
TEST_F(InstallTest, DebianPackageCarriesTheCompletionsAndTheVersion) {
  TempDir out;
  RunResult pack = RunProgram({FindProgram("cpack"), "-G", "DEB", "--config",
                               BuildDir() + "/CPackConfig.cmake", "-B", out.path()});
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    // The package's file name depends on the version and architecture, so it is found by its
    // extension.
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << pack.out;

  RunResult list = RunProgram({FindProgram("dpkg-deb"), "-c", deb});
  ASSERT_EQ(list.status, 0) << list.err;
  // "-rw-r--r-- root/root 5372 2026-12-21 06:48 ./usr/share/..."; directories end in "/".
  std::set<std::string> listed;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    // The path starts after the space, dot and slash, hence the 3: " ./usr/bin/analyze-repo" gives
    // "usr/bin/analyze-repo", the form used in `want`.
    const size_t path = line.find(" ./");
    if (path != std::string::npos && !line.ends_with("/")) listed.insert(line.substr(path + 3));
  }
  std::set<std::string> want;
  for (const std::string& file : InstalledFiles()) want.insert("usr/" + file);
  EXPECT_EQ(listed, want) << list.out;

  TempDir unpacked;
  // Extracting with -x only unpacks the files, so it needs no root rights and leaves the system's
  // package database alone.
  ASSERT_EQ(RunProgram({FindProgram("dpkg-deb"), "-x", deb, unpacked.path()}).status, 0);
  ExpectSameDataFiles(unpacked / "usr");

  RunResult version = RunProgram({FindProgram("dpkg-deb"), "-f", deb, "Version"});
  EXPECT_EQ(version.out, std::string(PROJECT_VERSION_TEXT) + "\n");
  // version.out still ends in its newline, which serves as the end of this line too: "1.2.0\n"
  // makes "analyze-repo 1.2.0\n".
  EXPECT_EQ(RunProgram({Bin(), "--version"}).out, "analyze-repo " + version.out);
}

TEST_F(InstallTest, InstalledToolPrintsItsUsage) {
  RunResult help = RunProgram({Bin(), "--help"});
  // Asking for help ends with status 2 and prints the usage to standard error, headed by the path
  // the tool was started with. Standard output must stay free of it.
  EXPECT_EQ(help.status, 2);
  EXPECT_TRUE(help.err.starts_with("Usage of " + Bin() + ":\n")) << help.err;
  EXPECT_NE(help.err.find("  -c, --config string"), std::string::npos) << help.err;
  EXPECT_EQ(help.out.find("Usage of"), std::string::npos) << help.out;
}

TEST_F(InstallTest, InstalledToolAnalysesAndGenerates) {
  TempDir work;
  work.Write("config.toml", "reposBaseDir = \"" + (work / "repos") + "\"\n");
  work.Write(
      "repos/main/foo-bin/vyr.sh",
      "version=1.2.0\n"
      "sources=(\"https://github.com/foo/foo/releases/download/v1.2.0/foo-linux.tar.gz\")\n");
  work.Mkdir("plugins");

  // The repository name given with -r is the directory below reposBaseDir, here repos/main.
  RunResult run = RunProgram({Bin(), "-c", work / "config.toml", "-p", work / "plugins", "-r",
                              "main", "-f", "json", "--generate"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\"package_name\": \"foo-bin\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("✅ Generated plugin: " + (work / "plugins/foo-bin.star") + "\n"),
            std::string::npos)
      << run.out;
  // The hyphen cannot stand in a Starlark function name, so foo-bin gives check_foo_bin while the
  // file keeps the hyphen.
  EXPECT_NE(work.Read("plugins/foo-bin.star").find("def check_foo_bin():"), std::string::npos);
}

}  // namespace
