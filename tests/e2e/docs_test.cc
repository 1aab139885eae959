// The samples in README.md and the manual page are real output of the tool on
// examples/ (the run scripts/demo makes); scripts/update-readme-samples
// rewrites them. These tests keep the documents and the tool in step.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::FindProgram;
using testing_support::ReadFileOrEmpty;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

// SOURCE_DIR is a macro set by the build. The constants below are initialized from top to bottom,
// so this one has to stay above the paths built from it.
const std::string kSourceDir = SOURCE_DIR;
const std::string kExamples = kSourceDir + "/examples";
const std::string kManPage = kSourceDir + "/docs/analyze-repo.1";
// The paths are relative, so a run with these arguments also passes kExamples.
// QuickStartIsTheTwoScripts looks for the same options as literal text in scripts/demo; change
// both together.
const std::vector<std::string> kDemoArgs = {"--config", "config.toml", "--plugin-dir",
                                            "plugins",  "--repo",      "vyr-repo"};

// A final newline adds no empty line, but empty lines inside the text are kept: "a\n\nb\n" gives
// "a", "", "b". Empty text gives no lines.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then becomes size + 1, which ends the
    // loop.
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fenced block between <!-- sample:NAME --> and <!-- /sample:NAME -->,
// without the fence lines.
std::optional<std::string> MarkdownSample(const std::string& doc, const std::string& name) {
  // The marker stops right after the backticks, so a language name such as "sh" may follow them on
  // the fence line.
  const std::string open = "<!-- sample:" + name + " -->\n```";
  const std::string close = "```\n<!-- /sample:" + name + " -->";
  size_t begin = doc.find(open);
  if (begin == std::string::npos) return std::nullopt;
  // Skips the rest of the fence line. Should this find nothing, the search for the closing marker
  // starts at npos and finds nothing either, so one check after both is enough.
  begin = doc.find('\n', begin + open.size());
  size_t end = doc.find(close, begin);
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  // The newline before the closing fence stays in the result, as the samples are compared with
  // output that ends in one. An empty block gives an empty string, not nullopt.
  return doc.substr(begin + 1, end - begin - 1);
}

// Undoes three escapes: \- becomes "-", \e becomes a backslash and \& vanishes, so `\&.x \-g`
// gives ".x -g". The backslash of any other escape is copied as it stands.
std::string RoffUnescape(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      char next = line[i + 1];
      if (next == '-' || next == 'e' || next == '&') {
        if (next == '-') out += '-';
        if (next == 'e') out += '\\';
        // Steps over the escaped character too; otherwise \- would come out as two dashes.
        ++i;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

// The .EX/.EE block between the comment lines `.\" sample:NAME` and
// `.\" /sample:NAME`, with the escapes the samples use undone.
std::optional<std::string> RoffSample(const std::string& doc, const std::string& name) {
  // The newline in the search string makes the name match as a whole: "json" does not find a
  // marker for "json2".
  size_t begin = doc.find(".\\\" sample:" + name + "\n");
  size_t end = doc.find(".\\\" /sample:" + name + "\n");
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  size_t ex = doc.find(".EX\n", begin);
  size_t ee = doc.find(".EE\n", begin);
  // A block that closes only after the end marker belongs to something else and counts as no
  // sample.
  if (ex == std::string::npos || ee == std::string::npos || ee > end) return std::nullopt;
  std::string out;
  for (const std::string& line : Lines(std::string_view(doc).substr(ex + 4, ee - ex - 4))) {
    out += RoffUnescape(line) + "\n";
  }
  return out;
}

std::vector<std::string> DemoArgs(std::vector<std::string> extra) {
  std::vector<std::string> args = kDemoArgs;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The demo runs, made once: table, JSON, and --generate into a copy of the
// example plugins.
struct Demo {
  RunResult table;
  RunResult json;
  RunResult generate;
  // Part of the static Demo, so the directory object outlives the single test and later tests can
  // still read the generated plugins.
  TempDir dir;
  std::string plugins;
};

// Function statics are initialized on the first call, so the tool runs once however many tests ask
// and whichever of them comes first. `demo` is declared before `ran` because the lambda fills it
// in.
const Demo& TheDemo() {
  static Demo demo;
  static const bool ran = [] {
    demo.table = RunTool(kDemoArgs, kExamples);
    demo.json = RunTool(DemoArgs({"--format", "json"}), kExamples);
    demo.plugins = demo.dir / "plugins";
    // Has to come before the --generate run: that run writes into the copy, and examples/plugins
    // stays as the baseline the generation test compares with.
    fs::copy(kExamples + "/plugins", demo.plugins, fs::copy_options::recursive);
    demo.generate = RunTool(
        {"--config", "config.toml", "--plugin-dir", demo.plugins, "--repo", "vyr-repo", "-g"},
        kExamples);
    return true;
  }();
  (void)ran;
  return demo;
}

std::string Readme() { return ReadFileOrEmpty(kSourceDir + "/README.md"); }

// Package names of the table's list for automatic generation.
std::vector<std::string> GenerationList(const std::string& table) {
  std::vector<std::string> names;
  bool inList = false;
  for (const std::string& line : Lines(table)) {
    if (line.starts_with("🎯")) {
      inList = true;
    } else if (inList && line.empty()) {
      // The first empty line after the 🎯 heading ends the list, so 📦 lines in other sections are
      // not taken for packages to generate.
      break;
    } else if (inList && line.starts_with("📦 ")) {
      std::string rest = line.substr(std::string_view("📦 ").size());
      // The name runs up to the first space; on a line without one, find gives npos and the whole
      // rest is the name.
      names.push_back(rest.substr(0, rest.find(' ')));
    }
  }
  return names;
}

TEST(ReadmeTest, TableSampleIsTheDemoReport) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.table.status, 0) << demo.table.out;
  EXPECT_EQ(demo.table.err, "");
  std::optional<std::string> sample = MarkdownSample(Readme(), "table");
  ASSERT_TRUE(sample.has_value()) << "README.md has no sample:table block";
  EXPECT_EQ(*sample, demo.table.out) << "run scripts/update-readme-samples";
  // The example is there to show every part of the report.
  EXPECT_NE(demo.table.out.find("🎯"), std::string::npos);
  EXPECT_NE(demo.table.out.find("⚠️"), std::string::npos);
  EXPECT_NE(demo.table.out.find("│ git_commits\n"), std::string::npos);
  EXPECT_NE(demo.table.out.find("│ http_lastmodified\n"), std::string::npos);
}

// What --all adds to the demo's report: the section of the packages whose
// upstream is unknown.
TEST(ReadmeTest, AllSampleIsWhatAllAddsToTheDemoReport) {
  const Demo& demo = TheDemo();
  const RunResult all = RunTool(DemoArgs({"--all"}), kExamples);
  ASSERT_EQ(all.status, 0) << all.out;
  // The extra "\n" is the empty line between the two parts. This assertion also guarantees that
  // the offset size() + 1 used below lies within the output.
  ASSERT_TRUE(all.out.starts_with(demo.table.out + "\n")) << all.out;
  std::optional<std::string> sample = MarkdownSample(Readme(), "all");
  ASSERT_TRUE(sample.has_value()) << "README.md has no sample:all block";
  EXPECT_EQ(*sample, all.out.substr(demo.table.out.size() + 1))
      << "run scripts/update-readme-samples";
  EXPECT_TRUE(sample->starts_with("❔ ")) << *sample;
}

TEST(ReadmeTest, JsonSampleIsTheFirstElementOfTheDemoReport) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.json.status, 0) << demo.json.out;
  std::optional<std::string> sample = MarkdownSample(Readme(), "json");
  ASSERT_TRUE(sample.has_value()) << "README.md has no sample:json block";
  EXPECT_TRUE(demo.json.out.starts_with(*sample))
      << "README sample:\n"
      << *sample << "output:\n"
      << demo.json.out << "run scripts/update-readme-samples";

  // With `false` as the last argument, bad JSON gives a discarded value instead of an exception,
  // and the is_array check reports it.
  json all = json::parse(demo.json.out, nullptr, false);
  ASSERT_TRUE(all.is_array() && !all.empty()) << demo.json.out;
  ASSERT_TRUE(sample->ends_with("},\n")) << "the sample ends after the first element";
  // Turns the cut-off sample into a complete array: "[\n{...},\n" loses its last two characters,
  // the comma and the newline, and gets "\n]". Comparing it with an array of one element also
  // rejects a sample that holds two, which the prefix check above would let through.
  json head = json::parse(sample->substr(0, sample->size() - 2) + "\n]", nullptr, false);
  EXPECT_EQ(head, json::array({all[0]}));
}

TEST(ReadmeTest, UsageSampleIsTheHelpText) {
  RunResult help = RunTool({"--help"});
  EXPECT_EQ(help.status, 2);
  // The tool prints the path it was started by, which differs between build directories, so only
  // this first line is replaced by the plain name before comparing.
  const std::string own = "Usage of " + std::string(ANALYZE_REPO_BIN) + ":\n";
  ASSERT_TRUE(help.err.starts_with(own)) << help.err;
  std::optional<std::string> sample = MarkdownSample(Readme(), "usage");
  ASSERT_TRUE(sample.has_value()) << "README.md has no sample:usage block";
  EXPECT_EQ(*sample, "Usage of analyze-repo:\n" + help.err.substr(own.size()));
}

TEST(ReadmeTest, PluginSampleIsPartOfTheGeneratedPlugin) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.generate.status, 0) << demo.generate.out;
  std::optional<std::string> sample = MarkdownSample(Readme(), "plugin");
  ASSERT_TRUE(sample.has_value()) << "README.md has no sample:plugin block";
  std::string plugin = ReadFileOrEmpty(demo.plugins + "/md4c.star");
  EXPECT_NE(plugin.find(*sample), std::string::npos)
      << "md4c.star:\n"
      << plugin << "\nrun scripts/update-readme-samples";
}

TEST(ReadmeTest, GenerationWritesTheListedPluginsAndKeepsTheHandWrittenOnes) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.generate.status, 0) << demo.generate.out;
  std::vector<std::string> listed = GenerationList(demo.table.out);
  // With an empty list the comparison below could pass without a single plugin having been
  // generated.
  ASSERT_FALSE(listed.empty()) << demo.table.out;

  // Both maps go from file name to state, so one comparison catches a missing plugin, an extra
  // file and a changed hand-written one.
  std::map<std::string, std::string> want;
  for (const auto& entry : fs::directory_iterator(kExamples + "/plugins")) {
    want[entry.path().filename()] = "same as in examples/plugins";
  }
  for (const std::string& name : listed) {
    want[name + ".star"] = "generated";
    std::string line = "✅ Generated plugin: " + demo.plugins + "/" + name + ".star\n";
    EXPECT_NE(demo.generate.out.find(line), std::string::npos) << name << "\n" << demo.generate.out;
  }
  std::map<std::string, std::string> got;
  for (const auto& entry : fs::directory_iterator(demo.plugins)) {
    std::string name = entry.path().filename();
    std::string original = ReadFileOrEmpty(kExamples + "/plugins/" + name);
    // A file that is not in examples reads as empty. Without the first condition an empty
    // generated plugin would equal it and pass as unchanged.
    bool same = !original.empty() && original == ReadFileOrEmpty(entry.path());
    got[name] = same ? "same as in examples/plugins" : "generated";
  }
  EXPECT_EQ(got, want);
}

TEST(ReadmeTest, QuickStartIsTheTwoScripts) {
  const std::string readme = Readme();
  EXPECT_NE(readme.find("## Quick start\n"), std::string::npos);
  EXPECT_NE(readme.find("```sh\nscripts/demo\nscripts/test\n```\n"), std::string::npos);
  for (const char* script : {"scripts/demo", "scripts/test", "scripts/update-readme-samples"}) {
    // access() with X_OK fails both for a missing script and for one without execute permission.
    EXPECT_EQ(::access((kSourceDir + "/" + script).c_str(), X_OK), 0) << script;
  }
  // The samples above are taken from the run that scripts/demo makes.
  std::string demo = ReadFileOrEmpty(kSourceDir + "/scripts/demo");
  EXPECT_NE(demo.find("cd examples\n"), std::string::npos) << demo;
  EXPECT_NE(demo.find("--config config.toml --plugin-dir plugins --repo vyr-repo"),
            std::string::npos)
      << demo;
}

// groff as man(1) runs it in a UTF-8 locale: preconv for the Russian and
// emoji samples, the utf8 device.
RunResult Groff(std::vector<std::string> extra) {
  // FindProgram gives an empty string when groff is not installed, so the tests check that and
  // skip before they get here.
  std::vector<std::string> argv = {FindProgram("groff"), "-k", "-man", "-Tutf8"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(kManPage);
  return RunProgram(argv);
}

TEST(ManPageTest, RendersWithoutWarnings) {
  if (FindProgram("groff").empty()) GTEST_SKIP() << "groff is not installed";
  // -ww turns on all warnings and -z drops the formatted page, which leaves only the diagnostics
  // on stderr.
  RunResult r = Groff({"-ww", "-z"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Rendered text with runs of white space as one space, unhyphenated.
std::string RenderedText() {
  // -P hands -cbou to the terminal driver, which then writes plain text without colour escapes or
  // overstruck bold and underline. With those, or with words split by hyphens, the searches for
  // option names would miss.
  RunResult r = Groff({"-P-cbou", "-rHY=0"});
  std::string flat;
  for (char c : r.out) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) {
      flat += c;
    } else if (!flat.empty() && flat.back() != ' ') {
      flat += ' ';
    }
  }
  return flat;
}

TEST(ManPageTest, DocumentsEveryOptionOfTheUsageTextWithItsDefault) {
  if (FindProgram("groff").empty()) GTEST_SKIP() << "groff is not installed";
  const std::string text = RenderedText();
  for (const char* heading :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONFIGURATION FILE", "REPORT FORMATS",
        "GENERATED PLUGINS", "EXIT STATUS", "FILES", "EXAMPLES"}) {
    // The spaces on both sides require the heading to stand as words of its own; RenderedText has
    // turned the line breaks around it into single spaces.
    EXPECT_NE(text.find(std::string(" ") + heading + " "), std::string::npos) << heading;
  }

  RunResult help = RunTool({"--help"});
  std::vector<std::string> usage = Lines(help.err);
  ASSERT_GT(usage.size(), 1u) << help.err;
  // Starts at 1 to pass over the "Usage of" line.
  for (size_t i = 1; i < usage.size(); ++i) {
    // "  -c, --config string   Path to config file (default "/etc/...")"
    const std::string& line = usage[i];
    // Takes the text from column 2 to the first space after the long name: in "  -c, --config
    // string" the "--" is at 6 and that space at 14, which gives "-c, --config".
    size_t nameEnd = line.find_first_of(' ', line.find("--"));
    std::string flags = line.substr(2, nameEnd - 2);
    EXPECT_NE(text.find(flags), std::string::npos) << flags;
    size_t def = line.find(" (default \"");
    if (def != std::string::npos) {
      size_t valueStart = def + std::string_view(" (default \"").size();
      // rfind takes the last quote on the line as the closing one, so a value with quotes inside
      // stays whole.
      std::string value = line.substr(valueStart, line.rfind('"') - valueStart);
      EXPECT_NE(text.find("(default " + value), std::string::npos) << flags << " " << value;
    }
  }
}

TEST(ManPageTest, SamplesAreTakenFromTheDemoRun) {
  const Demo& demo = TheDemo();
  const std::string man = ReadFileOrEmpty(kManPage);

  // The table, with "..." for left-out lines.
  std::optional<std::string> table = RoffSample(man, "table");
  ASSERT_TRUE(table.has_value()) << "no sample:table block in the manual";
  std::vector<std::string> real = Lines(demo.table.out);
  // Index of the first report line not yet accounted for. With report A B C D and sample A, "...",
  // D: A sets it to 1, the search for D moves from 1 to 3, and it ends at 4, the size of the
  // report.
  size_t next = 0;
  bool skipping = false;
  for (const std::string& line : Lines(*table)) {
    if (line == "...") {
      skipping = true;
      continue;
    }
    size_t at = next;
    if (skipping) {
      while (at < real.size() && real[at] != line) ++at;
      EXPECT_GT(at, next) << "\"...\" before " << line << " stands for nothing";
    }
    // Has to be a fatal assertion, since the next line indexes with `at`.
    ASSERT_LT(at, real.size()) << "not in the demo report: " << line;
    ASSERT_EQ(real[at], line) << "run scripts/update-readme-samples";
    next = at + 1;
    skipping = false;
  }
  // A "..." at the very end does not help: the sample has to run to the last line of the report.
  EXPECT_EQ(next, real.size()) << "the sample stops early";

  // One JSON element, as the tool prints it for that package.
  std::optional<std::string> element = RoffSample(man, "json");
  ASSERT_TRUE(element.has_value()) << "no sample:json block in the manual";
  json sample = json::parse(*element, nullptr, false);
  ASSERT_TRUE(sample.is_object()) << *element;
  json all = json::parse(demo.json.out, nullptr, false);
  ASSERT_TRUE(all.is_array()) << demo.json.out;
  json found;
  for (const json& row : all) {
    // The two defaults differ on purpose of the comparison: objects that both lack the name do not
    // match. If no row matches, `found` stays null and the check below fails.
    if (row.value("package_name", "") == sample.value("package_name", "-")) found = row;
  }
  EXPECT_EQ(sample, found);

  // The end of a generated "-bin" plugin.
  std::optional<std::string> tail = RoffSample(man, "plugin");
  ASSERT_TRUE(tail.has_value()) << "no sample:plugin block in the manual";
  // RoffSample ends every line with a newline, while the generated file's last line has none, so
  // one is added here.
  std::string plugin = ReadFileOrEmpty(demo.plugins + "/helix-bin.star") + "\n";
  EXPECT_TRUE(plugin.ends_with(*tail)) << "helix-bin.star:\n" << plugin;
}

std::string ProjectVersion() {
  // Gives "" when the version cannot be found. The search starts at "project(", so a VERSION in an
  // earlier command is passed over; "project(x VERSION 1.2.3 LANGUAGES CXX)" gives "1.2.3".
  std::string cmake = ReadFileOrEmpty(kSourceDir + "/CMakeLists.txt");
  size_t project = cmake.find("project(");
  size_t at = cmake.find(" VERSION ", project);
  if (project == std::string::npos || at == std::string::npos) return "";
  at += std::string_view(" VERSION ").size();
  return cmake.substr(at, cmake.find_first_of(" )", at) - at);
}

TEST(ChangelogTest, TopEntryIsTheProjectVersion) {
  const std::string version = ProjectVersion();
  // An empty version would be found at position 0 of any text and make the searches below
  // meaningless.
  ASSERT_FALSE(version.empty());
  std::string changelog = ReadFileOrEmpty(kSourceDir + "/CHANGELOG.md");
  size_t entry = changelog.find("\n## [");
  ASSERT_NE(entry, std::string::npos) << changelog;
  // The offset 5 is the length of "\n## [". The closing bracket in the comparison keeps version
  // 1.2 from matching an entry for 1.2.3.
  EXPECT_TRUE(changelog.substr(entry + 5).starts_with(version + "]")) << changelog.substr(entry);
  // The version lives in CMakeLists.txt; the README does not repeat it, the
  // manual only in its title line (below).
  EXPECT_EQ(Readme().find(version), std::string::npos);
  const std::string man = ReadFileOrEmpty(kManPage);
  const size_t once = man.find(version);
  EXPECT_NE(once, std::string::npos);
  EXPECT_EQ(man.find(version, once + 1), std::string::npos) << "the manual repeats the version";
}

// What `--version` prints is the project's version, and the manual's title
// line names the same build: ".TH NAME SECTION DATE "analyze-repo VERSION" ...".
TEST(ManPageTest, TitleLineCarriesTheVersionTheToolPrints) {
  RunResult r = RunTool({"--version"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "analyze-repo " + ProjectVersion() + "\n");
  std::vector<std::string> title;
  for (const std::string& line : Lines(ReadFileOrEmpty(kManPage))) {
    if (line.starts_with(".TH ")) title.push_back(line);
  }
  // Exactly one title line is required, which also makes title[0] below valid.
  ASSERT_EQ(title.size(), 1u);
  const size_t source = title[0].find(" \"analyze-repo ");
  ASSERT_NE(source, std::string::npos) << title[0];
  const size_t end = title[0].find('"', source + 2);
  ASSERT_NE(end, std::string::npos) << title[0];
  // `source` points at the space before the opening quote, so source + 2 is the first character
  // inside the quotes. The title has no newline there, while the tool's output ends in one.
  EXPECT_EQ(title[0].substr(source + 2, end - source - 2) + "\n", r.out) << title[0];
}

}  // namespace
