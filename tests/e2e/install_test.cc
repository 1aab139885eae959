// `cmake --install` of the build directory this test was built in, into a
// temporary prefix, and the installed tool run from there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    install_ = new RunResult;
    std::string cmake = FindProgram("cmake");
    if (cmake.empty()) {
      install_->err = "cmake not found";
      return;
    }
    // The tool is <build>/analyze-repo.
    std::string build = fs::path(ANALYZE_REPO_BIN).parent_path().string();
    *install_ = RunProgram({cmake, "--install", build, "--prefix", prefix_->path()});
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  static std::string Bin() { return *prefix_ / "bin/analyze-repo"; }

  static TempDir* prefix_;
  static RunResult* install_;
};

TempDir* InstallTest::prefix_ = nullptr;
RunResult* InstallTest::install_ = nullptr;

TEST_F(InstallTest, InstallsTheToolAndItsManualPageOnly) {
  EXPECT_EQ(FilesBelow(prefix_->path()),
            (std::set<std::string>{"bin/analyze-repo", "share/man/man1/analyze-repo.1"}));
  struct stat st {};
  ASSERT_EQ(::stat(Bin().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0);
  std::string manual = ReadFileOrEmpty(std::string(SOURCE_DIR) + "/docs/analyze-repo.1");
  ASSERT_FALSE(manual.empty());
  EXPECT_EQ(prefix_->Read("share/man/man1/analyze-repo.1"), manual);
}

TEST_F(InstallTest, InstalledToolPrintsItsUsage) {
  RunResult help = RunProgram({Bin(), "--help"});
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

  RunResult run = RunProgram({Bin(), "-c", work / "config.toml", "-p", work / "plugins", "-r",
                              "main", "-f", "json", "--generate"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\"package_name\": \"foo-bin\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("✅ Generated plugin: " + (work / "plugins/foo-bin.star") + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(work.Read("plugins/foo-bin.star").find("def check_foo_bin():"), std::string::npos);
}

}  // namespace
