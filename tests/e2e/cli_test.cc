/*
 * Runs the built tool as a user would and compares its exit status, standard output and standard
 * error with exact texts. The tests cover the command line, the version and help switches, the
 * opening and decoding of the config, and the choice of output format. Status 2 stands for a
 * command line error or a help request, 1 for a failure after parsing, and 0 for success. Files
 * the tests need are created in a TempDir of their own, and the fixture near the end supplies a
 * valid config for runs that should get through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Launch;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// The usage text as the tool prints it when started through its full path.
std::string Usage() {
  // Compared as a whole by the tests for command line errors and for help, so a change to an
  // option's wording, default or column has to be made here too.
  return std::string("Usage of ") + ANALYZE_REPO_BIN +
         ":\n"
         "  -a, --all                 Also list packages whose upstream is unknown\n"
         "  -c, --config string       Path to config file (default "
         "\"/etc/vyr-updater/config.toml\")\n"
         "  -f, --format string       Output format: table, json (default \"table\")\n"
         "  -g, --generate            Generate missing plugins\n"
         "  -p, --plugin-dir string   Path to plugin directory (default "
         "\"/etc/vyr-updater/plugins\")\n"
         "  -r, --repo string         Repository name to analyze (default \"vyr-repo\")\n"
         "  -V, --version             Print the version and exit\n";
}

// Each case names a config that does not exist. Had the tool opened it before parsing the whole
// line, the output would hold "Error opening" and the status would be 1, as in MissingConfig.
TEST(CliTest, CommandLineErrorsGoToBothStreamsBeforeTheConfigIsOpened) {
  TempDir dir;
  const std::string missing = dir / "missing.toml";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Letters in a group are taken one by one: in "-gx" the g is accepted and x is then reported
  // along with the whole group, while in "-gf" the f finds no value left. The "%s" value must come
  // back unchanged in the message, not be treated as a format.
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
      {{"-c", missing, "--repo", ".."},
       "invalid argument \"..\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"-c", missing, "-r../../../../etc", "-g"},
       "invalid argument \"../../../../etc\" for \"-r, --repo\" flag: a directory name, not a "
       "path"},
      {{"-c", missing, "--plugin-dir="},
       "invalid argument \"\" for \"-p, --plugin-dir\" flag: empty path"},
      // The version is printed only after the whole line parsed.
      {{"-c", missing, "--version", "--bogus"}, "unknown flag: --bogus"},
      {{"-c", missing, "-Vx"}, "unknown shorthand flag: 'x' in -Vx"},
      {{"-c", missing, "--version=maybe"},
       "invalid argument \"maybe\" for \"-V, --version\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax"},
  };
  for (const Case& c : cases) {
    // The EXPECT checks do not stop the loop, so one run reports every failing case.
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(r.err, c.message + "\n" + Usage());
    EXPECT_EQ(r.out.find("Error opening"), std::string::npos) << r.out;
  }
}

// Help wins over the version even when it comes later, as in "-V -h", and ends the parsing where
// it stands: the "--bogus" after "--help" is not reported, whereas the test above expects an error
// for "--version --bogus".
TEST(CliTest, HelpPrintsTheUsageOnStandardError) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"-gh"},
                                             {"-c", "/nonexistent/config.toml", "--help"},
                                             {"-V", "-h"},
                                             {"-Vh"},
                                             {"--version", "--help", "--bogus"}}) {
    RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, Usage()) << args[0];
    EXPECT_EQ(r.out, "help requested\n") << args[0];
  }
}

const std::string kVersionLine = std::string("analyze-repo ") + PROJECT_VERSION_TEXT + "\n";

TEST(CliTest, VersionIsPrintedBeforeAnythingIsRead) {
  // A run that would write a plugin, were it not for the switch.
  TempDir dir;
  dir.Write("config.toml", "reposBaseDir = \"" + (dir / "repos") + "\"\n");
  dir.Write("repos/vyr-repo/foo/vyr.sh",
            "version=1.0\nsources=(\"https://github.com/o/foo/archive/v${version}.tar.gz\")\n");
  dir.Mkdir("plugins");
  const std::vector<std::string> run = {"-c", dir / "config.toml", "-p", dir / "plugins", "-g"};
  const std::string missing = dir / "missing.toml";
  // Among the forms are "-Vfjson", where f takes the rest of the group as its value, a later "-c"
  // that replaces the good config with a missing one, and "--version=false -V", where the last
  // value counts.
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--version"},
                                             {"-V"},
                                             {"-gV"},
                                             {"-Vg"},
                                             {"-Vfjson"},
                                             {"--version=true"},
                                             {"-V=1"},
                                             {"stray", "-V", "other"},
                                             {"-V", "-c", missing},
                                             {"--version=false", "-V"}}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << extra[0];
    EXPECT_EQ(r.out, kVersionLine) << extra[0];
    EXPECT_EQ(r.err, "") << extra[0];
  }
  // The runs share this directory and each asks for "-g", so one check after the loop shows that
  // none of them wrote a plugin.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "plugins"));
}

// Reaching the error about the missing config shows that the run went past the version switch. In
// the second case "-V=0" overrides the "-V" before it.
TEST(CliTest, VersionSwitchedOffRunsAsUsual) {
  TempDir dir;
  const std::string missing = dir / "missing.toml";
  const std::string error =
      "Error opening config file: open " + missing + ": No such file or directory\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-c", missing, "--version=false"}, {"-V", "-V=0", "-c", missing}}) {
    RunResult r = RunTool(args);
    // The third argument tells the cases apart: it is "--version=false" in the first and "-c" in
    // the second.
    EXPECT_EQ(r.status, 1) << args[2];
    EXPECT_EQ(r.out, error);
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliTest, LostVersionLineIsAWriteError) {
  RunResult r = RunTool({"--version"}, Launch{.setup = [] {
                          // Opening /dev/full succeeds but writing to it fails with ENOSPC, the
                          // cause given in the expected message. The error is looked for on
                          // standard error because standard output is the stream that was lost.
                          const int fd = ::open("/dev/full", O_WRONLY);
                          ::dup2(fd, STDOUT_FILENO);
                          ::close(fd);
                        }});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "analyze-repo: write error: No space left on device\n");
}

TEST(CliTest, NoArgumentsOpenTheDefaultConfig) {
  // With such a file present the tool would go on with the machine's own settings, and the message
  // expected below would not appear.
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

// A directory can be opened for reading, and it is the read that fails, so the message says
// "decoding" and "read" where a missing file gives "opening" and "open".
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
  // Also covers the "-c=VALUE" form, in which the "=" is not part of the path.
  RunResult r = RunTool({"-c=" + (dir / "config.toml")});
  EXPECT_EQ(r.status, 1);
  // Just the prefix is compared, which leaves the wording of the syntax error free to change.
  EXPECT_TRUE(r.out.starts_with("Error decoding config file: ")) << r.out;
  EXPECT_EQ(r.err, "");
}

// A configured base directory with an empty checkout and plugin directory.
class EmptyCheckoutTest : public testing::Test {
 protected:
  void SetUp() override {
    // "vyr-repo" is the default of --repo, so the tests find this checkout without passing "-r".
    dir_.Mkdir("repos/vyr-repo");
    dir_.Mkdir("plugins");
    dir_.Write("config.toml", "reposBaseDir = \"" + (dir_ / "repos") + "\"\n");
  }

  // The fixed arguments come first, so that `extra` can override them and may hold a "--" without
  // cutting them off.
  RunResult Run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--config", dir_ / "config.toml", "-p", dir_ / "plugins"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }

  // A loose test of the first character, or of a bare null, since the checkout holds no packages
  // to list.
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
  // Other spellings are not errors: the run still succeeds, but its output is not JSON. The empty
  // list covers the default format.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-f", "JSON"}, {"--format", "Json"}, {"-f", "json "}, {}}) {
    RunResult r = Run(args);
    // The message leaves out args[0], unlike the loop above, because the last case has no
    // arguments to index.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(IsJson(r.out)) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EmptyCheckoutTest, PositionalArgumentsAndLaterValuesApply) {
  // Options are still read after "stray" and "another", and "json" replaces the earlier "table".
  // After "--" the word "--bogus" is a plain argument; read as an option it would end the run with
  // status 2.
  RunResult r = Run({"stray", "-f", "table", "another", "--format", "json", "--", "--bogus"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(IsJson(r.out)) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
