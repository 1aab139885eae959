/*
 * Checks how a detected package becomes a plugin file, first through the pure functions that
 * choose the function name, schedule and URL pattern, then through whole runs of
 * plugin::RunGeneration. The fixture gives each test its own temporary directory with an empty
 * plugins directory and a generator that writes there. A test runs the generator, captures what it
 * prints, and compares both the messages and the directory's contents, so a leftover temporary
 * file fails it as surely as a wrong text. The failure tests also compare the messages word for
 * word, since these tell which step failed: opening, writing or the final rename.
 */
#include "internal/plugin/writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/plugin/generator.h"
#include "internal/plugin/plugin_template.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace {

using classify::DetectedPackage;
using testing_support::Captured;
using testing_support::Entries;
using testing_support::TempDir;

// The schedule tests compare against these descriptions, and the text of a generated plugin
// carries one of them in a comment, so a change of wording in the generator has to be made here
// too.
const std::string kHourly = "Запуск проверки каждые 6 часов";
const std::string kDaily = "Запуск проверки каждый день";
const std::string kWeekly = "Запуск проверки каждую неделю";

// Leaves the other fields at their defaults; a test sets just those its case depends on.
DetectedPackage Named(std::string name) {
  DetectedPackage p;
  p.Name = std::move(name);
  return p;
}

// The replacement goes byte by byte, so the result is as long as the name: the five Cyrillic
// letters take two bytes each and give ten underscores. Different names can therefore meet in one
// function name, as foo-bin and foo_bin would.
TEST(FunctionName, KeepsOnlyIdentifierBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ripgrep", "ripgrep"},
      {"my.pkg-name", "my_pkg_name"},
      {"foo-bin", "foo_bin"},
      {"Mixed_Case9", "Mixed_Case9"},
      {"gtk+", "gtk_"},
      {"c++", "c__"},
      {"a b", "a_b"},
      {"é", "__"},  // one letter, two bytes
      {"пакет", "__________"},
      {"q\"\n\\", "q___"},
      {"", ""},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(plugin::FunctionNameOf(name), want) << name;
  }
}

TEST(DetermineSchedule, FirstRuleThatHoldsWins) {
  // The rows pin the order and the reach of the rules. The "-bin" ending is tried first, so
  // cmake-bin is not weekly; "lib" counts anywhere in the name, as in calibre; case matters, so
  // LIBFOO falls through to the daily default. A "-bin" in the middle, as in foo-bin-git, does not
  // count.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"foo-bin", kHourly},         {"python-lib-bin", kHourly},  // "-bin" comes before "lib"
      {"cmake-bin", kHourly},       {"libfoo", kWeekly},
      {"foo-cmake-tools", kWeekly}, {"glibc-utils", kWeekly},
      {"calibre", kWeekly},         {"cmake", kWeekly},
      {"ripgrep", kDaily},          {"bin", kDaily},
      {"foo-bin-git", kDaily},      {"foo-BIN", kDaily},
      {"LIBFOO", kDaily},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(plugin::ScheduleDescription(plugin::determineSchedule(Named(name))), want) << name;
  }
}

TEST(GenerateScheduleCalls, SixHourlyCallsOrOne) {
  // The calls are joined by newlines with none after the last, and the schedule comes last in the
  // plugin, so the file ends without a newline too.
  const std::string six =
      "run_every.hour(check_foo_bin)\nrun_every.hour(check_foo_bin)\n"
      "run_every.hour(check_foo_bin)\nrun_every.hour(check_foo_bin)\n"
      "run_every.hour(check_foo_bin)\nrun_every.hour(check_foo_bin)";
  EXPECT_EQ(plugin::generateScheduleCalls("foo_bin", plugin::Schedule::kEverySixHours), six);
  EXPECT_EQ(plugin::generateScheduleCalls("x", plugin::Schedule::kEveryDay),
            "run_every.day(check_x)");
  EXPECT_EQ(plugin::generateScheduleCalls("x", plugin::Schedule::kEveryWeek),
            "run_every.week(check_x)");
}

TEST(GenerateURLPattern, EveryCase) {
  struct Case {
    std::string repo, urlTemplate, want;
  };
  // A URL template wins over everything and gives an empty pattern, even for a repository that has
  // a pattern of its own. Those repositories are matched by exact case: Telegramdesktop gets the
  // general pattern. An empty repository is not refused and leaves two slashes in a row.
  const std::vector<Case> cases = {
      {"o/n", "https://github.com/{repo}/archive/{tag}.tar.gz", ""},
      {"telegramdesktop/tdesktop", "https://github.com/x/{tag}", ""},
      {"telegramdesktop/tdesktop", "",
       "https://github\\.com/telegramdesktop/tdesktop/releases/download/[^/]+/"
       "tsetup\\.[0-9.]+\\.tar\\.xz"},
      {"obsidianmd/obsidian-releases", "",
       "https://github\\.com/obsidianmd/obsidian-releases/releases/download/[^/]+/"
       "Obsidian-[0-9.]+\\.AppImage"},
      {"o/n", "", "https://github\\.com/o\\/n/releases/download/[^/]+/[^\\s\\\"')]*"},
      // Only the separator is escaped; dots and other characters stay.
      {"my.org/tool.js", "",
       "https://github\\.com/my.org\\/tool.js/releases/download/[^/]+/[^\\s\\\"')]*"},
      {"Telegramdesktop/tdesktop", "",
       "https://github\\.com/Telegramdesktop\\/tdesktop/releases/download/[^/]+/[^\\s\\\"')]*"},
      {"", "", "https://github\\.com//releases/download/[^/]+/[^\\s\\\"')]*"},
  };
  for (const Case& c : cases) {
    DetectedPackage p = Named("p");
    p.GitHubRepo = c.repo;
    p.URLTemplate = c.urlTemplate;
    EXPECT_EQ(plugin::generateURLPattern(p), c.want) << c.repo << " " << c.urlTemplate;
  }
}

// The count includes the descriptor the iterator itself holds. It is there in each call, so two
// counts can be compared, but a single one is not exact.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Members are initialised in the order they are declared, so tmp_ has to stay above plugins_,
// whose path is built from it. The generator is held in an optional because it is made in SetUp,
// where a failure can be reported with its message.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Mkdir("plugins");
    auto gen = plugin::NewPluginGenerator(cfg_, plugins_);
    ASSERT_TRUE(gen.has_value()) << gen.error().message;
    gen_.emplace(std::move(*gen));
  }

  // The usual package of these tests: its "-bin" ending gives the six-hour schedule, and with no
  // URL template it gets the general URL pattern.
  static DetectedPackage FooBin() {
    DetectedPackage p = Named("foo-bin");
    p.GitHubRepo = "o/foo";
    p.AssetPattern = ".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$";
    return p;
  }

  // The text the run should write for `pkg`, rendered in memory.
  std::string Expected(const DetectedPackage& pkg, const std::string& repo) {
    // Uses the generator's own template, so the tests that compare with this check that the file
    // holds the whole rendered text, not that the template's wording is right.
    return plugin::RenderPlugin(gen_->pluginTemplate(), plugin::PluginTemplateFor(repo, pkg));
  }

  // What a run of one package prints between its first and last lines.
  static std::string Generate(const plugin::PluginGenerator& gen, const DetectedPackage& pkg) {
    Captured out;
    plugin::RunGeneration(gen, "vyr-repo", {pkg}, out.file());
    const std::string text = out.text();
    const std::string head = "\n🚀 Generating 1 missing plugins...\n";
    const std::string tail = "✅ Plugin generation completed!\n";
    EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    // The count is what remains of the text after both frame lines. The min stops the unsigned
    // subtraction from wrapping when the two lines together are longer than the text, in which
    // case the count is 0.
    return text.substr(head.size(), text.size() - std::min(text.size(), head.size() + tail.size()));
  }
  std::string Generate(const DetectedPackage& pkg) const { return Generate(*gen_, pkg); }

  // Puts the name in as it is, so it suits only names that need no escaping; the test of control
  // characters spells out its messages instead.
  static std::string Failed(const DetectedPackage& pkg, const std::string& error) {
    return "❌ Error generating plugin for " + pkg.Name + ": " + error + "\n";
  }

  TempDir tmp_;
  std::string plugins_ = tmp_ / "plugins";
  config::Config cfg_;
  std::optional<plugin::PluginGenerator> gen_;
};

TEST_F(WriterTest, WritesThePluginWithMode0666BeforeTheMask) {
  // The mask belongs to the whole process, so it is put back right after the run, before any check
  // can leave the test. With 022, a file asked for as 0666 ends up as 0644.
  const mode_t old = ::umask(022);
  const std::string printed = Generate(FooBin());
  ::umask(old);

  const std::string path = plugins_ + "/foo-bin.star";
  EXPECT_EQ(printed, "✅ Generated plugin: " + path + "\n");
  EXPECT_EQ(tmp_.Read("plugins/foo-bin.star"), Expected(FooBin(), "vyr-repo"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // With no mask the full 0666 must show. This tells a file created with 0666 from one given a
  // fixed 0644, which the first half alone could not.
  const mode_t none = ::umask(0);
  DetectedPackage other = FooBin();
  // A second name is needed because the first plugin now exists, and a run does not write over it.
  other.Name = "other-bin";
  EXPECT_EQ(Generate(other), "✅ Generated plugin: " + plugins_ + "/other-bin.star\n");
  ::umask(none);
  ASSERT_EQ(::stat((plugins_ + "/other-bin.star").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(Entries(plugins_), (std::vector<std::string>{"foo-bin.star", "other-bin.star"}));
}

TEST_F(WriterTest, FillsTheTemplateFromThePackage) {
  DetectedPackage p = Named("my.pkg-name");
  p.GitHubRepo = "o/my.pkg";
  // {repo} stands here twice to show that each one is replaced, while {tag} has to reach the
  // plugin unchanged.
  p.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz?r={repo}";
  p.Version = "9.9";
  p.Description = "never written";
  EXPECT_EQ(Generate(p), "✅ Generated plugin: " + plugins_ + "/my.pkg-name.star\n");

  const std::string text = tmp_.Read("plugins/my.pkg-name.star");
  // The function name is made of identifier bytes only, but the file keeps the package's real
  // name, dot and hyphen included.
  EXPECT_NE(text.find("def check_my_pkg_name():\n"), std::string::npos);
  EXPECT_NE(text.find("\"https://github.com/o/my.pkg/archive/{tag}.tar.gz?r=o/my.pkg\""),
            std::string::npos);
  EXPECT_EQ(text.find("{repo}"), std::string::npos);
  EXPECT_EQ(text.find("never written"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n# Запуск проверки каждый день\nrun_every.day(check_my_pkg_name)"));
}

// Whatever stands at the plugin's name when it is put in place stays as it
// is: a plugin written by hand (or by a run beside this one), a link to a
// device or out of the directory, a FIFO, a directory. Nothing is written
// through it and no hidden file is left.
TEST_F(WriterTest, NeverReplacesWhatStandsAtThePluginsName) {
  // The target of one of the links below. If a run wrote through that link, this text would
  // change.
  tmp_.Write("outside.star", "someone else's file\n");
  const std::string path = plugins_ + "/foo-bin.star";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a plugin", [&] { tmp_.Write("plugins/foo-bin.star", "# written by hand\n"); }},
      {"link to /dev/full", [&] { ::symlink("/dev/full", path.c_str()); }},
      {"link out of the directory", [&] { ::symlink("../outside.star", path.c_str()); }},
      {"dangling link out of the directory", [&] { ::symlink("../nowhere.star", path.c_str()); }},
      {"FIFO", [&] { ::mkfifo(path.c_str(), 0644); }},
      {"directory", [&] { ::mkdir(path.c_str(), 0755); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the row before left. It removes a link itself and not its target, and it can
    // remove the directory because that is empty; in the first round there is nothing to remove,
    // which is no error.
    std::filesystem::remove(path);
    c.make();
    struct stat before {};
    // lstat looks at the link itself. With stat the dangling link would fail here, and the other
    // links would report their targets.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    // The conflict shows up at the rename, after the new text has been written under another name.
    // That is why even the link to /dev/full gives "File exists" and not an error about space.
    EXPECT_EQ(Generate(FooBin()),
              Failed(FooBin(), "failed to create plugin file: rename " + path + ": File exists"));
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    // The same inode and mode mean that the entry is still the one made above, not a new one of
    // the same kind.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(tmp_.Read("plugins/foo-bin.star"), "# written by hand\n");
    }
    EXPECT_EQ(tmp_.Read("outside.star"), "someone else's file\n");
    // Opening the dangling link for creation would have made this file.
    EXPECT_FALSE(tmp_.Exists("nowhere.star"));
    EXPECT_EQ(Entries(plugins_), std::vector<std::string>{"foo-bin.star"});
  }
}

TEST_F(WriterTest, MissingPluginDirectoryIsNotCreated) {
  // Making a generator for a missing directory succeeds; the error comes only when a plugin is
  // written, and its message names the plugin's final path.
  auto gen = plugin::NewPluginGenerator(cfg_, tmp_ / "nowhere");
  ASSERT_TRUE(gen.has_value());
  const size_t fds = OpenDescriptors();
  EXPECT_EQ(Generate(*gen, FooBin()),
            Failed(FooBin(), "failed to create plugin file: open " + tmp_.path() +
                                 "/nowhere/foo-bin.star: No such file or directory"));
  EXPECT_FALSE(tmp_.Exists("nowhere"));
  EXPECT_EQ(OpenDescriptors(), fds);
}

// A file size limit stops the writing halfway, as a full disk does: nothing
// of the new plugin stays, and an earlier one keeps its whole text.
TEST_F(WriterTest, AWriteErrorLeavesNoPartOfThePlugin) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // The soft limit may not exceed the hard one, so a lower hard limit is used instead. The
  // rendered plugin has to be longer than this limit, or the write would succeed.
  const rlim_t limit = std::min<rlim_t>(1000, old.rlim_max);
  // In the second round the name is taken as well, yet the error is still the one from writing:
  // the text is written before the name is tried.
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier plugin" : "new plugin");
    if (earlier) tmp_.Write("plugins/foo-bin.star", "# the earlier plugin\n");
    const size_t fds = OpenDescriptors();
    // By default SIGXFSZ ends the process. Once it is ignored, the write fails with EFBIG instead,
    // which is the "File too large" expected below.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. An unprivileged process could not raise the hard one again,
    // and the rest of the test program would keep the small limit.
    rlimit limited = old;
    limited.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string printed = Generate(FooBin());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the handler are both restored before the checks, since they hold for the whole
    // process and a failed check may write output of its own.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(printed, Failed(FooBin(), "failed to execute template: write " + plugins_ +
                                            "/foo-bin.star: File too large"));
    EXPECT_EQ(OpenDescriptors(), fds);
    if (earlier) {
      EXPECT_EQ(tmp_.Read("plugins/foo-bin.star"), "# the earlier plugin\n");
      EXPECT_EQ(Entries(plugins_), std::vector<std::string>{"foo-bin.star"});
    } else {
      EXPECT_EQ(Entries(plugins_), std::vector<std::string>{});
    }
  }
}

// The new file's name is cut to fit beside the longest plugin name; a name
// too long for a plugin fails when it is put in place.
TEST_F(WriterTest, LongPackageNames) {
  DetectedPackage longest = FooBin();
  longest.Name = std::string(250, 'a');  // "<name>.star" is 255 bytes
  EXPECT_EQ(Generate(longest), "✅ Generated plugin: " + plugins_ + "/" + longest.Name + ".star\n");
  EXPECT_EQ(tmp_.Read("plugins/" + longest.Name + ".star"), Expected(longest, "vyr-repo"));

  DetectedPackage tooLong = FooBin();
  // One byte more makes the file name 256 bytes, past the usual limit of 255. The error names the
  // rename, so the shorter temporary name could still be opened and written.
  tooLong.Name = std::string(251, 'b');
  EXPECT_EQ(Generate(tooLong),
            Failed(tooLong, "failed to create plugin file: rename " + plugins_ + "/" +
                                tooLong.Name + ".star: File name too long"));
  // The temporary file of the failed plugin has to be gone too.
  EXPECT_EQ(Entries(plugins_), std::vector<std::string>{longest.Name + ".star"});
}

TEST_F(WriterTest, RunReportsEveryPackageAndGoesOn) {
  tmp_.Mkdir("plugins/bad.star");  // taken
  DetectedPackage bad = FooBin();
  bad.Name = "bad";
  // The same name in another place of the checkout: the first one's plugin stays.
  DetectedPackage again = FooBin();
  // Another repository gives another text, so the comparison of foo-bin.star further down can tell
  // which of the two packages wrote it.
  again.GitHubRepo = "other/foo";
  DetectedPackage last = FooBin();
  last.Name = "last-bin";
  // Both failures stand between packages that succeed, so last-bin shows that an error does not
  // end the run. The closing line is printed even when some packages failed.
  const std::vector<DetectedPackage> packages = {FooBin(), bad, again, last};
  Captured out;
  plugin::RunGeneration(*gen_, "vyr-repo", packages, out.file());
  EXPECT_EQ(out.text(),
            "\n🚀 Generating 4 missing plugins...\n"
            "✅ Generated plugin: " +
                plugins_ +
                "/foo-bin.star\n"
                "❌ Error generating plugin for bad: failed to create plugin file: rename " +
                plugins_ +
                "/bad.star: File exists\n"
                "❌ Error generating plugin for foo-bin: failed to create plugin file: rename " +
                plugins_ +
                "/foo-bin.star: File exists\n"
                "✅ Generated plugin: " +
                plugins_ +
                "/last-bin.star\n"
                "✅ Plugin generation completed!\n");
  EXPECT_EQ(tmp_.Read("plugins/foo-bin.star"), Expected(FooBin(), "vyr-repo"));
  EXPECT_TRUE(tmp_.Exists("plugins/last-bin.star"));
  EXPECT_EQ(Entries(plugins_),
            (std::vector<std::string>{"bad.star", "foo-bin.star", "last-bin.star"}));
}

// Each message stays one line on the terminal: names and paths are printed
// with their control characters and stray bytes escaped, the files keep the
// real names.
TEST_F(WriterTest, MessagesEscapeControlCharacters) {
  DetectedPackage forged = FooBin();
  // Printed as it is, this name would add a second line that looks like a success message and send
  // a terminal escape sequence.
  forged.Name = "x\n✅ Generated plugin: passwd\x1b]0;t\x07";
  // Only the control bytes are escaped, each as \x and two hex digits: the newline becomes \x0a.
  // The check mark is valid UTF-8 and stays readable.
  const std::string shown = "x\\x0a✅ Generated plugin: passwd\\x1b]0;t\\x07";
  Captured out;
  plugin::RunGeneration(*gen_, "vyr-repo", {forged}, out.file());
  EXPECT_EQ(out.text(), "\n🚀 Generating 1 missing plugins...\n✅ Generated plugin: " + plugins_ +
                            "/" + shown + ".star\n✅ Plugin generation completed!\n");
  EXPECT_TRUE(tmp_.Exists("plugins/" + forged.Name + ".star"));

  tmp_.Mkdir("plugins\x9b");
  auto gen = plugin::NewPluginGenerator(cfg_, tmp_ / "plugins\x9b/\xc2\x85missing");
  ASSERT_TRUE(gen.has_value());
  Captured failed;
  plugin::RunGeneration(*gen, "vyr-repo", {forged}, failed.file());
  EXPECT_EQ(failed.text(),
            "\n🚀 Generating 1 missing plugins...\n❌ Error generating plugin for " + shown +
                ": failed to create plugin file: open " + tmp_.path() +
                "/plugins\\x9b/\\u0085missing/" + shown +
                ".star: No such file or directory\n✅ Plugin generation completed!\n");
}

// No packages is a normal run: the count reads 0, and both frame lines are still printed.
TEST_F(WriterTest, EmptyRunPrintsOnlyTheFrame) {
  Captured out;
  plugin::RunGeneration(*gen_, "vyr-repo", {}, out.file());
  EXPECT_EQ(out.text(), "\n🚀 Generating 0 missing plugins...\n✅ Plugin generation completed!\n");
}

}  // namespace
