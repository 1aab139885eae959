// The shell completions as the shells themselves run them, installed by
// `cmake --install` of this build into a temporary prefix: bash through
// bash-completion's loader, fish through its vendor directory, zsh through
// fpath and compinit in a pseudo-terminal. Each shell starts with nothing
// of the user's: an empty temporary home and no startup files of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FindProgram;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

using Matches = std::set<std::string>;

// Calls the completion function as readline would for each line given: the
// words split at blanks and around "=" (readline's word breaks), the cursor
// at the end. The function is the one bash-completion's loader registers.
constexpr const char* kBashDriver = R"(
source /usr/share/bash-completion/bash_completion
__load_completion analyze-repo || { echo "bash-completion found no completion" >&2; exit 1; }
registered=$(complete -p analyze-repo) || exit 1
func=${registered#*-F } func=${func%% *}
for line in "$@"; do
  COMP_LINE=$line COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *[\ =] ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$func" analyze-repo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '== %s\n' "$line"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}"
done
exit 0
)";

constexpr const char* kFishDriver = R"(
for line in $argv
  echo "== $line"
  complete -C $line
end
)";

// Sourced in the interactive zsh: compinit over the installed directory, and
// compadd wrapped so that every match offered (with the text of its
// description) goes to $ZOUT, then "<end>" once the widget is done.
constexpr const char* kZshSetup = R"(
fpath=($PREFIX/share/zsh/vendor-completions $fpath)
autoload -Uz compinit && compinit -u -D
# One match per line, "NAME -- DESCRIPTION", rather than names grouped.
zstyle ':completion:*' list-grouped false
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return $?
  fi
  local -a hits descriptions
  if (( $@[(I)-d] )); then
    descriptions=("${(@P)${@[$(( $@[(I)-d] + 1 ))]}}")
  fi
  # -D keeps the descriptions of the matches only, in step with them.
  builtin compadd -A hits -D descriptions "$@"
  local i
  for (( i = 1; i <= $#hits; i++ )); do
    print -r -- "${hits[i]}${descriptions[i]:+	${descriptions[i]#*-- }}" >>$ZOUT
  done
  builtin compadd "$@"
}
_capture() { _main_complete; print -r -- '<end>' >>$ZOUT }
zle -C capture complete-word _capture
bindkey '^I' capture
)";

// Types each line and Tab into one interactive zsh, the line cleared before.
constexpr const char* kZshDriver = R"(
zmodload zsh/zpty
: >$ZOUT
zpty z zsh -f -i
zpty -w z "source ${(q)SETUP}"
for line in "$@"; do
  print -r -- "== $line" >>$ZOUT
  zpty -w -n z $'\C-u'"$line"$'\t'
  for i in {1..200}; do
    [[ $(tail -n 1 $ZOUT) == '<end>' ]] && break
    sleep 0.05
  done
done
zpty -d z
grep -v '^<end>$' $ZOUT
)";

// What each shell offers for a command line typed up to the cursor.
struct Case {
  std::string line;
  Matches bash;  // COMPREPLY
  Matches zsh;   // the matches, options with their description after a tab
  Matches fish;  // `complete -C`: every match with its description after a tab
};

const std::string kFormat = "\tOutput format: table, json";
const std::string kConfig = "\tPath to config file";

// The working directory of every case.
const std::vector<std::string> kFiles = {"config.toml", "notes.txt", "plain/notes.txt"};
const std::vector<std::string> kDirectories = {"plugins"};

const std::vector<Case> kCases = {
    {"analyze-repo --fo", {"--format"}, {"--format" + kFormat}, {"--format" + kFormat}},
    {"analyze-repo --format ",
     {"json", "table"},
     {"json", "table"},
     {"json" + kFormat, "table" + kFormat}},
    {"analyze-repo -f ",
     {"json", "table"},
     {"json", "table"},
     {"json" + kFormat, "table" + kFormat}},
    {"analyze-repo --format=",
     {"json", "table"},
     {"json", "table"},
     {"--format=json" + kFormat, "--format=table" + kFormat}},
    {"analyze-repo --format=t", {"table"}, {"table"}, {"--format=table" + kFormat}},
    {"analyze-repo -fj", {"-fjson"}, {"json"}, {"-fjson" + kFormat}},
    {"analyze-repo -gfj", {"-gfjson"}, {"json"}, {"-gfjson" + kFormat}},
    {"analyze-repo -agfj", {"-agfjson"}, {"json"}, {"-agfjson" + kFormat}},
    {"analyze-repo --al",
     {"--all"},
     {"--all\tAlso list packages whose upstream is unknown"},
     {"--all\tAlso list packages whose upstream is unknown"}},
    // TOML files first: bash and zsh show only them (and directories to go
    // on), fish puts them first (see ConfigFilesPreferTomlInFish).
    {"analyze-repo --config ",
     {"config.toml", "plain", "plugins"},
     {"config.toml", "plain", "plugins"},
     {"config.toml" + kConfig, "plain/" + kConfig, "plugins/" + kConfig, "notes.txt" + kConfig}},
    {"analyze-repo -c ",
     {"config.toml", "plain", "plugins"},
     {"config.toml", "plain", "plugins"},
     {"config.toml" + kConfig, "plain/" + kConfig, "plugins/" + kConfig, "notes.txt" + kConfig}},
    {"analyze-repo --config=",
     {"config.toml", "plain", "plugins"},
     {"config.toml", "plain", "plugins"},
     {"--config=config.toml" + kConfig, "--config=plain/" + kConfig, "--config=plugins/" + kConfig,
      "--config=notes.txt" + kConfig}},
    // Where no TOML file is, any file.
    {"analyze-repo --config plain/",
     {"plain/notes.txt"},
     {"notes.txt"},
     {"plain/notes.txt" + kConfig}},
    {"analyze-repo --plugin-dir ",
     {"plain", "plugins"},
     {"plain", "plugins"},
     {"plain/\tDirectory", "plugins/\tDirectory"}},
    {"analyze-repo --plugin-dir=pl",
     {"plain", "plugins"},
     {"plain", "plugins"},
     {"--plugin-dir=plain/\tDirectory", "--plugin-dir=plugins/\tDirectory"}},
    // A repository is a name, not a path.
    {"analyze-repo --repo ", {}, {}, {}},
    {"analyze-repo -r ", {}, {}, {}},
    // The version and the help end the run; "--" ends the options.
    {"analyze-repo --version ", {}, {}, {}},
    {"analyze-repo --version -", {}, {}, {}},
    {"analyze-repo --version --format ", {}, {}, {}},
    {"analyze-repo -gV -", {}, {}, {}},
    {"analyze-repo -h ", {}, {}, {}},
    {"analyze-repo -- -", {}, {}, {}},
    // Switched off, it ends nothing.
    {"analyze-repo --version=false --fo",
     {"--format"},
     {"--format" + kFormat},
     {"--format" + kFormat}},
};

class CompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    install_ = new RunResult;
    const std::string build = fs::path(ANALYZE_REPO_BIN).parent_path().string();
    *install_ = RunProgram({FindProgram("cmake"), "--install", build, "--prefix", prefix_->path()});
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }

  void SetUp() override {
    ASSERT_EQ(install_->status, 0) << install_->out << install_->err;
    for (const std::string& file : kFiles) work_.Write(file, "");
    for (const std::string& dir : kDirectories) work_.Mkdir(dir);
  }

  // Runs `argv` in the working directory with an environment of nothing but
  // a temporary home, the prefix's data directory and `extra`.
  RunResult Shell(const std::vector<std::string>& argv,
                  const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> full = {FindProgram("env"),
                                     "-i",
                                     "HOME=" + home_.path(),
                                     "XDG_CONFIG_HOME=" + (home_ / "config"),
                                     "XDG_DATA_HOME=" + (home_ / "data"),
                                     "XDG_CACHE_HOME=" + (home_ / "cache"),
                                     "XDG_DATA_DIRS=" + (*prefix_ / "share"),
                                     "PATH=" + (*prefix_ / "bin") + ":/usr/bin:/bin",
                                     "TERM=dumb",
                                     "LC_ALL=C.UTF-8"};
    full.insert(full.end(), extra.begin(), extra.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return RunProgram(full, testing_support::Launch{.cwd = work_.path(), .timeoutSeconds = 60});
  }

  // Every line's matches in the drivers' output: "== LINE", then one line each.
  static std::map<std::string, Matches> ByLine(const std::string& out) {
    std::map<std::string, Matches> found;
    Matches* current = nullptr;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("== ")) {
        current = &found[line.substr(3)];
      } else if (current != nullptr) {
        current->insert(line);
      }
    }
    return found;
  }

  static std::vector<std::string> Lines(const std::vector<Case>& cases) {
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(c.line);
    return lines;
  }

  std::map<std::string, Matches> Bash(const std::vector<std::string>& lines) const {
    home_.Write("driver.bash", kBashDriver);
    std::vector<std::string> argv = {FindProgram("bash"), "--norc", "--noprofile",
                                     home_ / "driver.bash"};
    argv.insert(argv.end(), lines.begin(), lines.end());
    RunResult r = Shell(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return ByLine(r.out);
  }

  std::map<std::string, Matches> Fish(const std::vector<std::string>& lines) const {
    std::vector<std::string> argv = {FindProgram("fish"), "-c", kFishDriver};
    argv.insert(argv.end(), lines.begin(), lines.end());
    RunResult r = Shell(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return ByLine(r.out);
  }

  std::map<std::string, Matches> Zsh(const std::vector<std::string>& lines) const {
    home_.Write("setup.zsh", kZshSetup);
    home_.Write("driver.zsh", kZshDriver);
    std::vector<std::string> argv = {FindProgram("zsh"), "-f", home_ / "driver.zsh"};
    argv.insert(argv.end(), lines.begin(), lines.end());
    RunResult r = Shell(argv, {"PREFIX=" + prefix_->path(), "SETUP=" + (home_ / "setup.zsh"),
                               "ZOUT=" + (home_ / "zsh.out")});
    EXPECT_EQ(r.status, 0) << r.err;
    return ByLine(r.out);
  }

  // The options of the usage listing, with their help texts: "-c\tPath to
  // config file" and "--config\tPath to config file", and -h, --help.
  static Matches UsageOptions() {
    Matches options = {"-h\tPrint the usage text", "--help\tPrint the usage text"};
    RunResult help = RunTool({"--help"});
    std::istringstream lines(help.err);
    std::string line;
    std::getline(lines, line);  // "Usage of ...:"
    while (std::getline(lines, line)) {
      // "  -c, --config string       Path to config file (default ...)"
      const std::string shortName = line.substr(2, 2);
      const size_t longEnd = line.find(' ', 6);
      const std::string longName = line.substr(6, longEnd - 6);
      const size_t textStart = line.find_first_not_of(' ', line.find("   ", longEnd));
      std::string text = line.substr(textStart);
      text = text.substr(0, text.find(" (default "));
      options.insert(shortName + "\t" + text);
      options.insert(longName + "\t" + text);
    }
    EXPECT_EQ(options.size(), 16u) << help.err;
    return options;
  }

  // `with` without the tab and the description of each entry.
  static Matches Names(const Matches& with) {
    Matches names;
    for (const std::string& m : with) names.insert(m.substr(0, m.find('\t')));
    return names;
  }

  static TempDir* prefix_;
  static RunResult* install_;
  TempDir home_;
  TempDir work_;
};

TempDir* CompletionTest::prefix_ = nullptr;
RunResult* CompletionTest::install_ = nullptr;

TEST_F(CompletionTest, Bash) {
  std::map<std::string, Matches> got = Bash(Lines(kCases));
  for (const Case& c : kCases) EXPECT_EQ(got[c.line], c.bash) << "[" << c.line << "]";
}

TEST_F(CompletionTest, Fish) {
  std::map<std::string, Matches> got = Fish(Lines(kCases));
  for (const Case& c : kCases) EXPECT_EQ(got[c.line], c.fish) << "[" << c.line << "]";
}

TEST_F(CompletionTest, Zsh) {
  std::map<std::string, Matches> got = Zsh(Lines(kCases));
  for (const Case& c : kCases) EXPECT_EQ(got[c.line], c.zsh) << "[" << c.line << "]";
}

// Every option of the usage listing is offered, with its help text where the
// shell shows descriptions; bash offers them also where no word is begun.
TEST_F(CompletionTest, OptionsAreThoseOfTheUsageListing) {
  const Matches options = UsageOptions();
  std::map<std::string, Matches> bash = Bash({"analyze-repo -", "analyze-repo "});
  EXPECT_EQ(bash["analyze-repo -"], Names(options));
  EXPECT_EQ(bash["analyze-repo "], Names(options));
  EXPECT_EQ(Fish({"analyze-repo -"})["analyze-repo -"], options);
  EXPECT_EQ(Zsh({"analyze-repo -"})["analyze-repo -"], options);
}

TEST_F(CompletionTest, ConfigFilesPreferTomlInFish) {
  RunResult r = Shell({FindProgram("fish"), "-c", "complete -C 'analyze-repo --config '"});
  EXPECT_TRUE(r.out.starts_with("config.toml\t")) << r.out;
}

TEST_F(CompletionTest, ZshFindsTheFunctionThroughFpath) {
  const std::string file = *prefix_ / "share/zsh/vendor-completions/_analyze-repo";
  RunResult syntax = RunProgram({FindProgram("zsh"), "-n", file});
  EXPECT_EQ(syntax.status, 0) << syntax.err;
  EXPECT_EQ(syntax.err, "");
  RunResult found = Shell({FindProgram("zsh"), "-f", "-c",
                           "fpath=($PREFIX/share/zsh/vendor-completions $fpath); "
                           "autoload -Uz _analyze-repo && whence -w _analyze-repo"},
                          {"PREFIX=" + prefix_->path()});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "_analyze-repo: function\n");
  // compinit reads the "#compdef" line: the function completes the command.
  RunResult bound = Shell({FindProgram("zsh"), "-f", "-c",
                           "fpath=($PREFIX/share/zsh/vendor-completions $fpath); "
                           "autoload -Uz compinit && compinit -u -D && print -r -- "
                           "${_comps[analyze-repo]}"},
                          {"PREFIX=" + prefix_->path()});
  EXPECT_EQ(bound.status, 0) << bound.err;
  EXPECT_EQ(bound.out, "_analyze-repo\n");
}

}  // namespace
