#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// The usage text as the tool prints it when started through its full path.
std::string Usage() {
  return std::string("Usage of ") + ANALYZE_REPO_BIN +
         ":\n"
         "  -c, --config string       Path to config file (default "
         "\"/etc/vyr-updater/config.toml\")\n"
         "  -f, --format string       Output format: table, json (default \"table\")\n"
         "  -g, --generate            Generate missing plugins\n"
         "  -p, --plugin-dir string   Path to plugin directory (default "
         "\"/etc/vyr-updater/plugins\")\n"
         "  -r, --repo string         Repository name to analyze (default \"vyr-repo\")\n";
}

TEST(CliTest, CommandLineErrorsGoToBothStreamsBeforeTheConfigIsOpened) {
  TempDir dir;
  const std::string missing = dir / "missing.toml";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--config", missing, "--bogus"}, "unknown flag: --bogus"},
      {{"-c", missing, "--gen"}, "unknown flag: --gen"},
      {{"--config=" + missing, "-gx"}, "unknown shorthand flag: 'x' in -gx"},
      {{"-c", missing, "-gf"}, "flag needs an argument: 'f' in -gf"},
      {{"-c", missing, "--repo"}, "flag needs an argument: --repo"},
      {{"-c", missing, "---x"}, "bad flag syntax: ---x"},
      {{"-c", missing, "-g=%s"},
       "invalid argument \"%s\" for \"-g, --generate\" flag: strconv.ParseBool: parsing \"%s\": "
       "invalid syntax"},
      {{"-c", missing, "-é"}, "unknown shorthand flag: 'é' in -é"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(r.err, c.message + "\n" + Usage());
    EXPECT_EQ(r.out.find("Error opening"), std::string::npos) << r.out;
  }
}

TEST(CliTest, HelpPrintsTheUsageOnStandardError) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"-gh"}, {"-c", "/nonexistent/config.toml", "--help"}}) {
    RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, Usage()) << args[0];
    EXPECT_EQ(r.out, "help requested\n") << args[0];
  }
}

TEST(CliTest, NoArgumentsOpenTheDefaultConfig) {
  if (::access("/etc/vyr-updater/config.toml", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a default configuration file";
  }
  RunResult r = RunTool({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Error opening config file: open /etc/vyr-updater/config.toml: No such file or "
            "directory\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliTest, MissingConfig) {
  TempDir dir;
  const std::string path = dir / "nope.toml";
  RunResult r = RunTool({"--config", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error opening config file: open " + path + ": No such file or directory\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliTest, ConfigThatIsADirectory) {
  TempDir dir;
  dir.Mkdir("conf.d");
  const std::string path = dir / "conf.d";
  RunResult r = RunTool({"-c", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error decoding config file: read " + path + ": Is a directory\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliTest, ConfigThatIsNotToml) {
  TempDir dir;
  dir.Write("config.toml", "reposBaseDir = \n[[[\n");
  RunResult r = RunTool({"-c=" + (dir / "config.toml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("Error decoding config file: ")) << r.out;
  EXPECT_EQ(r.err, "");
}

// A configured base directory with an empty checkout and plugin directory.
class EmptyCheckoutTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Mkdir("repos/vyr-repo");
    dir_.Mkdir("plugins");
    dir_.Write("config.toml", "reposBaseDir = \"" + (dir_ / "repos") + "\"\n");
  }

  RunResult Run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--config", dir_ / "config.toml", "-p", dir_ / "plugins"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }

  static bool IsJson(const std::string& out) { return out.starts_with("[") || out == "null\n"; }

  TempDir dir_;
};

TEST_F(EmptyCheckoutTest, JsonOnlyForTheExactLowerCaseValue) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-f", "json"}, {"--format=json"}, {"-fjson"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.out;
    EXPECT_TRUE(IsJson(r.out)) << args[0] << "\n" << r.out;
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-f", "JSON"}, {"--format", "Json"}, {"-f", "json "}, {}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(IsJson(r.out)) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EmptyCheckoutTest, PositionalArgumentsAndLaterValuesApply) {
  RunResult r = Run({"stray", "-f", "table", "another", "--format", "json", "--", "--bogus"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(IsJson(r.out)) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
