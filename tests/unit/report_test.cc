#include "cmd/analyze-repo/report.h"

#include "cmd/analyze-repo/json_report.h"
#include "cmd/analyze-repo/table.h"
#include "tests/support/report_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using generator::DetectedPackage;
using generator::PackageInfo;
using report::AnalysisResult;
using report::Report;
using testing_support::Header;
using testing_support::Rule;
using testing_support::TempDir;

// Everything `print` writes to a stream.
template <typename Print>
std::string Capture(Print print) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* f = ::open_memstream(&data, &size);
  print(f);
  std::fclose(f);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string Table(const Report& rep) {
  return Capture([&](std::FILE* f) { report::PrintTable(rep, f); });
}

std::string JSON(const std::vector<AnalysisResult>& rows) {
  Report rep;
  rep.rows = rows;
  return Capture([&](std::FILE* f) { report::PrintJSON(rep, f); });
}

DetectedPackage Pkg(std::string name, std::string repo, std::string type) {
  DetectedPackage p;
  p.Name = std::move(name);
  p.GitHubRepo = std::move(repo);
  p.PackageType = std::move(type);
  return p;
}

// A package of the default template with a versioned download address.
DetectedPackage Generatable(std::string name, std::string repo) {
  DetectedPackage p = Pkg(std::move(name), repo, "github_release");
  p.Version = "1.0";
  p.DownloadAddress = "https://github.com/" + repo + "/archive/v${version}.tar.gz";
  p.URLTemplate = "https://github.com/" + repo + "/archive/v{version}.tar.gz";
  p.VersionPrefix = "v";
  return p;
}

PackageInfo Info(std::string name, std::string version) {
  PackageInfo info;
  info.Name = std::move(name);
  info.Version = std::move(version);
  return info;
}

std::string Describe(const AnalysisResult& r) {
  std::string s = r.PackageName + "|" + r.Version + "|" + r.GitHubRepo + "|[";
  for (const std::string& src : r.Sources) s += src + ";";
  s += "]|" + r.Description + "|" + r.Homepage + "|" + r.PackageType + "|" +
       (r.HasPlugin ? "plugin" : "-") + "|" + (r.CanGeneratePlugin ? "can" : "-");
  return s;
}

std::vector<std::string> DescribeRows(const Report& rep) {
  std::vector<std::string> out;
  for (const AnalysisResult& r : rep.rows) out.push_back(Describe(r));
  return out;
}

std::vector<std::string> DescribeGeneration(const Report& rep) {
  std::vector<std::string> out;
  for (const DetectedPackage& g : rep.generation) {
    out.push_back(g.Name + "|" + g.GitHubRepo + "|" + g.PackageType + "|" + g.AssetPattern + "|" +
                  g.URLTemplate + "|" + g.VersionPrefix);
  }
  return out;
}

AnalysisResult Row(std::string name, std::string type, bool hasPlugin, bool can) {
  AnalysisResult r;
  r.PackageName = std::move(name);
  r.PackageType = std::move(type);
  r.HasPlugin = hasPlugin;
  r.CanGeneratePlugin = can;
  return r;
}

// ---- Building the report ----

TEST(BuildReportTest, ScanRowsKeepTheirOrderAndOnlyGeneratablePackagesWithoutPluginAreQueued) {
  generator::ScanResult scan;
  DetectedPackage foo = Pkg("foo-bin", "o/foo", "github_release");
  foo.Version = "1.0";
  foo.Sources = {"https://github.com/o/foo/releases/download/v1.0/foo.tar.gz", "https://x.org/y"};
  foo.Description = "Foo";
  foo.Homepage = "https://foo.example";
  foo.AssetPattern = ".*linux.*";
  DetectedPackage md4c = Generatable("md4c", "mity/md4c");
  md4c.VersionPrefix = "release-";
  scan.packages = {foo,
                   Pkg("bar-git", "o/bar", "git_commits"),
                   Pkg("steamcmd", "v/s", "http_lastmodified"),
                   Generatable("baz", "o/baz"),       // listed with a plugin
                   Pkg("odd", "", "github_release"),  // no repository: cannot generate
                   md4c};
  scan.plugins = {"baz", "unrelated"};

  const Report rep = report::BuildReport(scan);
  EXPECT_EQ(DescribeRows(rep),
            (std::vector<std::string>{
                "foo-bin|1.0|o/foo|[https://github.com/o/foo/releases/download/v1.0/foo.tar.gz;"
                "https://x.org/y;]|Foo|https://foo.example|github_release|-|can",
                "bar-git||o/bar|[]|||git_commits|-|-",
                "steamcmd||v/s|[]|||http_lastmodified|-|-",
                "baz|1.0|o/baz|[]|||github_release|plugin|can",
                "odd|||[]|||github_release|-|-",
                "md4c|1.0|mity/md4c|[]|||github_release|-|can",
            }));
  // The writer gets the packages themselves, in row order.
  EXPECT_EQ(DescribeGeneration(rep),
            (std::vector<std::string>{
                "foo-bin|o/foo|github_release|.*linux.*||",
                "md4c|mity/md4c|github_release||https://github.com/mity/md4c/archive/"
                "v{version}.tar.gz|release-",
            }));
  ASSERT_EQ(rep.generation.size(), 2u);
  EXPECT_EQ(rep.generation[0].Sources, foo.Sources);
}

TEST(BuildReportTest, ListedRecipesAddOneRowPerNameAfterTheScanRows) {
  generator::ScanResult scan;
  scan.packages = {Generatable("c", "o/c"), Generatable("d", "o/d")};
  PackageInfo a = Info("a", "2.0");
  a.Sources = {"https://github.com/o/a/archive/v2.0.tar.gz"};
  a.Description = "Alpha";
  scan.listedRecipes = {
      a,
      Info("c", "3"),          // listed, and already a row from the scan
      Info("a", "9"),          // a second "a": the first one made the row
      Info("gone", ""),        // unreadable: the row holds only the name
  };
  scan.plugins = {"a", "c", "gone", "none"};

  const Report rep = report::BuildReport(scan);
  EXPECT_EQ(DescribeRows(rep),
            (std::vector<std::string>{
                "c|1.0|o/c|[]|||github_release|plugin|can",
                "d|1.0|o/d|[]|||github_release|-|can",
                "a|2.0||[https://github.com/o/a/archive/v2.0.tar.gz;]|Alpha||has_plugin|plugin|-",
                "gone|||[]|||has_plugin|plugin|-",
            }));
  EXPECT_EQ(DescribeGeneration(rep),
            (std::vector<std::string>{
                "d|o/d|github_release||https://github.com/o/d/archive/v{version}.tar.gz|v"}));
}

// A plugin is promised only when it can read the recipe's version, checksum
// what the recipe downloads and knows the one address it rewrites.
TEST(BuildReportTest, CanGenerateOnlyWhatThePluginCanUpdate) {
  const std::string release = "https://github.com/o/foo/releases/download/v1.0/foo-";
  struct Case {
    const char* what;
    DetectedPackage pkg;
    bool can;
  };
  DetectedPackage noAddress = Generatable("plain", "o/plain");
  noAddress.DownloadAddress.clear();
  DetectedPackage oddVersion = Generatable("odd", "o/odd");
  oddVersion.Version = "2.005R";
  DetectedPackage bin = Pkg("foo-bin", "o/foo", "github_release");
  bin.Version = "1.0";
  bin.AssetPattern = ".*linux.*";
  DetectedPackage noRelease = bin;
  DetectedPackage oneRelease = bin;
  oneRelease.Sources = {release + "x86_64.tar.gz", release + "x86_64.tar.gz"};
  DetectedPackage twoReleases = bin;
  twoReleases.Sources = {release + "x86_64.tar.gz", release + "aarch64.tar.gz"};
  DetectedPackage telegram = Pkg("telegram-desktop-bin", "telegramdesktop/tdesktop", "github_release");
  telegram.Version = "4.1";
  telegram.URLTemplate = "https://github.com/telegramdesktop/tdesktop/releases/download/{tag}/x";
  const Case cases[] = {
      {"a versioned download", Generatable("n", "o/n"), true},
      {"no download address", noAddress, false},
      {"a version that is not plain", oddVersion, false},
      {"-bin with no release address", noRelease, false},
      {"-bin with one release address", oneRelease, true},
      {"-bin with one per architecture", twoReleases, false},
      {"a fixed template rewrites no address", telegram, true},
  };
  for (const Case& c : cases) {
    generator::ScanResult scan;
    scan.packages = {c.pkg};
    const Report rep = report::BuildReport(scan);
    ASSERT_EQ(rep.rows.size(), 1u);
    EXPECT_EQ(rep.rows[0].CanGeneratePlugin, c.can) << c.what;
    EXPECT_EQ(rep.rows[0].PackageType, c.pkg.PackageType) << c.what;
    EXPECT_EQ(rep.generation.size(), c.can ? 1u : 0u) << c.what;
  }
}

TEST(BuildReportTest, NothingToReport) {
  const Report rep = report::BuildReport(generator::ScanResult{});
  EXPECT_TRUE(rep.rows.empty());
  EXPECT_TRUE(rep.generation.empty());
}

// ---- The plugin set ----

TEST(ListPluginDirTest, TakesEveryEntryEndingInStarAndTheDirectoryLiterally) {
  TempDir dir;
  for (const char* d : {"plugins", "plug[ins", "plug*", "plugXYZ"}) {
    const std::string base = d;
    dir.Write(base + "/" + base + "-own.star", "");
  }
  dir.Write("plugins/a.star", "");
  dir.Write("plugins/.hidden.star", "");
  dir.Write("plugins/.star", "");
  dir.Mkdir("plugins/dir.star");
  dir.Symlink("nowhere", "plugins/dangling.star");
  dir.Write("plugins/notes.txt", "");
  dir.Write("plugins/b.star.bak", "");
  dir.Write("plugins/c.STAR", "");
  dir.Write("plugins/sub/d.star", "");

  const auto names = [&](const std::string& d) { return generator::ListPluginDir(dir / d).names; };
  EXPECT_EQ(names("plugins"),
            (generator::PluginSet{"plugins-own", "a", ".hidden", "", "dir", "dangling"}));
  EXPECT_EQ(names("plug[ins"), generator::PluginSet{"plug[ins-own"});
  EXPECT_EQ(names("plug*"), generator::PluginSet{"plug*-own"});
  EXPECT_EQ(names("plugins/"), names("plugins"));
}

TEST(ListPluginDirTest, AnythingButADirectoryGivesAnEmptySet) {
  TempDir dir;
  dir.Write("file.star", "");
  EXPECT_TRUE(generator::ListPluginDir(dir / "missing").names.empty());
  EXPECT_TRUE(generator::ListPluginDir(dir / "file.star").names.empty());
}

// ---- JSON ----

TEST(PrintJSONTest, NoRowsIsNull) { EXPECT_EQ(JSON({}), "null\n"); }

TEST(PrintJSONTest, LayoutKeyOrderAndOmissions) {
  std::vector<AnalysisResult> rows;
  AnalysisResult full = Row("foo", "github_release", false, true);
  full.Version = "1.0";
  full.GitHubRepo = "o/n";
  full.Sources = {"https://github.com/o/n/archive/v1.0.tar.gz", "https://x.org/a"};
  full.Description = "Foo tool";
  full.Homepage = "https://foo.example";
  rows.push_back(full);
  rows.push_back(Row("bare", "has_plugin", true, false));
  AnalysisResult one = Row("one", "unknown", false, false);
  one.Sources = {"https://only.example"};
  rows.push_back(one);

  EXPECT_EQ(JSON(rows),
            R"([
  {
    "package_name": "foo",
    "version": "1.0",
    "github_repo": "o/n",
    "sources": [
      "https://github.com/o/n/archive/v1.0.tar.gz",
      "https://x.org/a"
    ],
    "description": "Foo tool",
    "homepage": "https://foo.example",
    "package_type": "github_release",
    "has_plugin": false,
    "can_generate_plugin": true
  },
  {
    "package_name": "bare",
    "version": "",
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  },
  {
    "package_name": "one",
    "version": "",
    "sources": [
      "https://only.example"
    ],
    "package_type": "unknown",
    "has_plugin": false,
    "can_generate_plugin": false
  }
]
)");
}

TEST(PrintJSONTest, StringsAreEscapedHTMLSafeWithInvalidBytesReplaced) {
  struct Case {
    std::string in;
    std::string escaped;  // as written between the quotes
    std::string decoded;  // what a JSON reader gets back
  };
  const Case cases[] = {
      {"<b>&amp;</b>", R"(\u003cb\u003e\u0026amp;\u003c/b\u003e)", "<b>&amp;</b>"},
      {"a\u2028b\u2029c", R"(a\u2028b\u2029c)", "a\u2028b\u2029c"},
      {"x\xffy", R"(x\ufffdy)", "x\uFFFDy"},
      {"\xe2\x82", R"(\ufffd\ufffd)", "\uFFFD\uFFFD"},                  // cut short
      {"\xc0\xaf", R"(\ufffd\ufffd)", "\uFFFD\uFFFD"},                  // overlong
      {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\uFFFD", "\uFFFD", "\uFFFD"},  // a valid replacement character stays as it is
      {"say \"hi\" \\o/", R"(say \"hi\" \\o/)", "say \"hi\" \\o/"},
      {"\n\r\t\b\f", R"(\n\r\t\b\f)", "\n\r\t\b\f"},
      {std::string("\x00\x01\x1b\x1f", 4), R"(\u0000\u0001\u001b\u001f)",
       std::string("\x00\x01\x1b\x1f", 4)},
      {"\x7f é€😀 ok", "\x7f é€😀 ok", "\x7f é€😀 ok"},
  };
  for (const Case& c : cases) {
    AnalysisResult row = Row(c.in, c.in, false, false);
    row.Version = c.in;
    row.GitHubRepo = c.in;
    row.Sources = {c.in};
    row.Description = c.in;
    row.Homepage = c.in;
    const std::string out = JSON({row});
    const std::string q = "\"" + c.escaped + "\"";
    EXPECT_EQ(out,
              "[\n  {\n    \"package_name\": " + q + ",\n    \"version\": " + q +
                  ",\n    \"github_repo\": " + q + ",\n    \"sources\": [\n      " + q +
                  "\n    ],\n    \"description\": " + q + ",\n    \"homepage\": " + q +
                  ",\n    \"package_type\": " + q +
                  ",\n    \"has_plugin\": false,\n    \"can_generate_plugin\": false\n  }\n]\n")
        << c.escaped;
    const nlohmann::json doc = nlohmann::json::parse(out);
    for (const char* key :
         {"package_name", "version", "github_repo", "description", "homepage", "package_type"}) {
      EXPECT_EQ(doc[0][key].get<std::string>(), c.decoded) << c.escaped << " " << key;
    }
    EXPECT_EQ(doc[0]["sources"][0].get<std::string>(), c.decoded) << c.escaped;
  }
}

// Long plain stretches are checked in blocks; a special byte must be found
// wherever it stands in one, and in the short tail after the last block.
TEST(PrintJSONTest, EscapesASpecialByteAtEveryOffsetOfALongString) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},      {"<", "\\u003c"},
      {">", "\\u003e"},    {"&", "\\u0026"},    {"\n", "\\n"},
      {"\x1f", "\\u001f"}, {"\xff", "\\ufffd"}, {"\xe2\x80\xa8", "\\u2028"},
      {"é", "é"},
  };
  constexpr size_t kLength = 40;
  for (const auto& [raw, escaped] : specials) {
    for (size_t at = 0; at < kLength; ++at) {
      AnalysisResult row =
          Row(std::string(at, 'a') + raw + std::string(kLength - at, 'b'), "t", false, false);
      const std::string want =
          "\"" + std::string(at, 'a') + escaped + std::string(kLength - at, 'b') + "\"";
      const std::string out = JSON({row});
      EXPECT_NE(out.find("\"package_name\": " + want + ","), std::string::npos)
          << escaped << " at " << at << ": " << out;
    }
  }
}

TEST(PrintJSONTest, ManyRowsStayOneValidDocument) {
  std::vector<AnalysisResult> rows;
  for (int i = 0; i < 3000; ++i) {
    AnalysisResult r = Row("pkg" + std::to_string(i), "github_release", false, true);
    r.Description = std::string(40, 'd');
    rows.push_back(r);
  }
  const std::string out = JSON(rows);
  const nlohmann::json doc = nlohmann::json::parse(out);
  ASSERT_EQ(doc.size(), 3000u);
  EXPECT_EQ(doc[2999]["package_name"], "pkg2999");
  EXPECT_TRUE(out.ends_with("  }\n]\n"));
}

// ---- Table ----

DetectedPackage Gen(std::string name, std::string repo) {
  return Pkg(std::move(name), std::move(repo), "github_release");
}

TEST(PrintTableTest, NoRowsShowsFourZeroCountsOnly) {
  EXPECT_EQ(Table(Report{}), Header(0, 0, 0, 0));
}

TEST(PrintTableTest, BothSectionsWithTheirLinesInOrder) {
  Report rep;
  rep.rows = {Row("foo", "github_release", false, true), Row("tool-git", "git_commits", false, false),
              Row("kept", "has_plugin", true, false), Row("steamcmd", "http_lastmodified", false, false),
              Row("bar", "github_release", false, true), Row("old", "github_release", true, true)};
  rep.generation = {Gen("foo", "o/foo"), Gen("bar", "o/bar")};
  EXPECT_EQ(Table(rep),
            Header(6, 2, 4, 2) + "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81) +
                "📦 foo                       │ o/foo\n"
                "📦 bar                       │ o/bar\n"
                "\n💡 Запустите с флагом --generate для создания плагинов\n"
                "\n⚠️  Пакеты требующие ручной настройки:\n" +
                Rule("─", 81) +
                "📦 tool-git                  │ git_commits\n"
                "📦 steamcmd                  │ http_lastmodified\n");
}

TEST(PrintTableTest, ManualSectionOnlyWhenTheGenerationListIsShorter) {
  Report all;
  all.rows = {Row("foo", "github_release", false, true), Row("kept", "has_plugin", true, false)};
  all.generation = {Gen("foo", "o/foo")};
  EXPECT_EQ(Table(all), Header(2, 1, 1, 1) + "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81) +
                            "📦 foo                       │ o/foo\n"
                            "\n💡 Запустите с флагом --generate для создания плагинов\n");

  Report none;
  none.rows = {Row("x-git", "git_commits", false, false)};
  EXPECT_EQ(Table(none),
            Header(1, 0, 1, 0) +
                "\n⚠️  Пакеты требующие ручной настройки:\n" +
                Rule("─", 81) + "📦 x-git                     │ git_commits\n");
}

TEST(PrintTableTest, NamesArePaddedToTwentyFiveCodePoints) {
  struct Case {
    std::string name;
    std::string line;
  };
  std::string cyr25;
  for (int i = 0; i < 25; ++i) cyr25 += "ж";
  const Case cases[] = {
      {"", "📦                           │ t\n"},
      {std::string(24, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaa  │ t\n"},
      {std::string(25, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaaa │ t\n"},
      {std::string(31, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa │ t\n"},
      {"пакет", "📦 пакет                     │ t\n"},
      {cyr25, "📦 " + cyr25 + " │ t\n"},
      {cyr25 + "ё", "📦 " + cyr25 + "ё │ t\n"},
      {"\xff" + std::string(23, 'a'), "📦 \xff" + std::string(23, 'a') + "  │ t\n"},
  };
  for (const Case& c : cases) {
    Report rep;
    rep.rows = {Row(c.name, "t", false, false)};
    EXPECT_EQ(Table(rep),
              Header(1, 0, 1, 0) +
                  "\n⚠️  Пакеты требующие ручной настройки:\n" +
                  Rule("─", 81) + c.line)
        << c.name;
    // The generation list pads the same way.
    Report gen;
    gen.rows = {Row(c.name, "github_release", false, true)};
    gen.generation = {Gen(c.name, "t")};
    EXPECT_NE(Table(gen).find(Rule("─", 81) + c.line), std::string::npos) << c.name;
  }
}

// C0 controls and DEL as \xNN, C1 controls as \u00NN, in both columns; the
// name pads as it is printed.
TEST(PrintTableTest, ControlCharactersAreEscapedAndPadTheColumn) {
  struct Case {
    std::string name, value, line;
  };
  // The padding is 25 less the code points of the name as printed.
  const Case cases[] = {
      {"a\x1b]0;t\x07", "o/a", "📦 a\\x1b]0;t\\x07" + std::string(12, ' ') + " │ o/a\n"},
      {"x\n✅ С плагинами: 999", "o/x\r\t",
       "📦 x\\x0a✅ С плагинами: 999" + std::string(2, ' ') + " │ o/x\\x0d\\x09\n"},
      {"del\x7f\x01", "t\x1b[2J", "📦 del\\x7f\\x01" + std::string(14, ' ') + " │ t\\x1b[2J\n"},
      {"c1\xc2\x9b\xc2\x80\xc2\x9f", "t",
       "📦 c1\\u009b\\u0080\\u009f" + std::string(5, ' ') + " │ t\n"},
      // No-break space and a stray byte are no controls.
      {"\xc2\xa0nbsp\xc2", "t", "📦 \xc2\xa0nbsp\xc2" + std::string(19, ' ') + " │ t\n"},
      {std::string(20, 'a') + "\x1b", "t", "📦 " + std::string(20, 'a') + "\\x1b  │ t\n"},
      {std::string(22, 'a') + "\x1b", "t", "📦 " + std::string(22, 'a') + "\\x1b │ t\n"},
  };
  for (const Case& c : cases) {
    Report manual;
    manual.rows = {Row(c.name, c.value, false, false)};
    EXPECT_EQ(Table(manual),
              Header(1, 0, 1, 0) +
                  "\n⚠️  Пакеты требующие ручной настройки:\n" +
                  Rule("─", 81) + c.line)
        << c.line;
    Report gen;
    gen.rows = {Row(c.name, "github_release", false, true)};
    gen.generation = {Gen(c.name, c.value)};
    EXPECT_NE(Table(gen).find(Rule("─", 81) + c.line), std::string::npos) << c.line;
  }
}

}  // namespace
