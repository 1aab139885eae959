#include "cmd/analyze-repo/report.h"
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
using report::AnalysisResult;
using report::PluginSet;
using report::Report;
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
  return Capture([&](std::FILE* f) {
    report::JSONRows json(f);
    for (const AnalysisResult& row : rows) json.Add(row);
  });
}

DetectedPackage Pkg(std::string name, std::string repo, std::string type) {
  DetectedPackage p;
  p.Name = std::move(name);
  p.GitHubRepo = std::move(repo);
  p.PackageType = std::move(type);
  return p;
}

std::string Describe(const AnalysisResult& r) {
  std::string s = r.PackageName + "|" + r.Version + "|" + r.GitHubRepo + "|[";
  for (const std::string& src : r.Sources) s += src + ";";
  s += "]|" + r.Description + "|" + r.Homepage + "|" + r.PackageType + "|" +
       (r.HasPlugin ? "plugin" : "-") + "|" + (r.PluginGenerated ? "can" : "-");
  return s;
}

// Builds the report with and without rows; both must agree on what the table shows.
struct Built {
  std::vector<std::string> rows;
  Report withRows;
  Report tableOnly;
};

Built Build(const generator::ScanResult& scan, const PluginSet& plugins) {
  Built b;
  b.withRows = report::BuildReport(scan, plugins,
                                   [&](const AnalysisResult& r) { b.rows.push_back(Describe(r)); });
  b.tableOnly = report::BuildReport(scan, plugins);
  return b;
}

std::vector<std::string> DescribeGeneration(const Report& rep) {
  std::vector<std::string> out;
  for (const report::GenerationEntry& g : rep.generation) {
    out.push_back(g.Name + "|" + g.GitHubRepo + "|" + g.AssetPattern + "|" + g.URLTemplate + "|" +
                  g.VersionPrefix);
  }
  return out;
}

std::vector<std::string> DescribeManual(const Report& rep) {
  std::vector<std::string> out;
  for (const report::ManualRow& m : rep.manual) out.push_back(m.PackageName + "|" + m.PackageType);
  return out;
}

void ExpectSameTable(const Report& a, const Report& b) {
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.withPlugin, b.withPlugin);
  EXPECT_EQ(DescribeGeneration(a), DescribeGeneration(b));
  EXPECT_EQ(DescribeManual(a), DescribeManual(b));
}

report::GenerationEntry Gen(std::string name, std::string repo) {
  report::GenerationEntry g;
  g.Name = std::move(name);
  g.GitHubRepo = std::move(repo);
  return g;
}

using testing_support::Header;
using testing_support::Rule;

AnalysisResult Row(std::string name, std::string type, bool hasPlugin, bool can) {
  AnalysisResult r;
  r.PackageName = std::move(name);
  r.PackageType = std::move(type);
  r.HasPlugin = hasPlugin;
  r.PluginGenerated = can;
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
  DetectedPackage md4c = Pkg("md4c", "mity/md4c", "github_release");
  md4c.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz";
  md4c.VersionPrefix = "release-";
  scan.packages = {foo,
                   Pkg("bar-git", "o/bar", "git_commits"),
                   Pkg("steamcmd", "v/s", "http_lastmodified"),
                   Pkg("baz", "o/baz", "github_release"),  // has a plugin
                   Pkg("odd", "", "github_release"),       // no repository: cannot generate
                   md4c};

  const Built b = Build(scan, PluginSet{"baz", "unrelated"});

  EXPECT_EQ(b.rows,
            (std::vector<std::string>{
                "foo-bin|1.0|o/foo|[https://github.com/o/foo/releases/download/v1.0/foo.tar.gz;"
                "https://x.org/y;]|Foo|https://foo.example|github_release|-|can",
                "bar-git||o/bar|[]|||git_commits|-|-",
                "steamcmd||v/s|[]|||http_lastmodified|-|-",
                "baz||o/baz|[]|||github_release|plugin|can",
                "odd|||[]|||github_release|-|-",
                "md4c||mity/md4c|[]|||github_release|-|can",
            }));
  const Report& rep = b.withRows;
  EXPECT_EQ(rep.rows, 6u);
  EXPECT_EQ(rep.withPlugin, 1u);
  EXPECT_EQ(DescribeGeneration(rep),
            (std::vector<std::string>{
                "foo-bin|o/foo|.*linux.*||",
                "md4c|mity/md4c||https://github.com/{repo}/archive/{tag}.tar.gz|release-",
            }));
  EXPECT_EQ(DescribeManual(rep),
            (std::vector<std::string>{"bar-git|git_commits", "steamcmd|http_lastmodified",
                                      "odd|github_release"}));
  ExpectSameTable(rep, b.tableOnly);

  // The writer gets back the fields it reads, with the type every entry has.
  ASSERT_EQ(rep.generation.size(), 2u);
  const DetectedPackage md4cBack = report::PackageOf(rep.generation[1]);
  EXPECT_EQ(md4cBack.Name, "md4c");
  EXPECT_EQ(md4cBack.GitHubRepo, "mity/md4c");
  EXPECT_EQ(md4cBack.PackageType, "github_release");
  EXPECT_EQ(md4cBack.AssetPattern, "");
  EXPECT_EQ(md4cBack.URLTemplate, "https://github.com/{repo}/archive/{tag}.tar.gz");
  EXPECT_EQ(md4cBack.VersionPrefix, "release-");
  EXPECT_EQ(report::PackageOf(rep.generation[0]).AssetPattern, ".*linux.*");
}

TEST(BuildReportTest, RecipesWithAPluginAddOneRowPerNameAfterTheScanRows) {
  TempDir dir;
  dir.Write("r/a/vyr.sh",
            "version=2.0\nsource=(\"https://github.com/o/a/archive/v2.0.tar.gz\")\ndesc='Alpha'\n"
            "homepage=https://a.example\n");
  dir.Write("r/b/vyr.sh", "version=1\n");
  dir.Write("r/c/vyr.sh", "version=3\n");
  dir.Write("r/x/a/vyr.sh", "version=9\ndesc='second a'\n");
  generator::PackageInfo pre;
  pre.Name = "pre";
  pre.Version = "7";
  generator::ScanResult scan;
  scan.packages = {Pkg("c", "o/c", "github_release")};
  scan.recipes = {
      {dir / "r/a/vyr.sh", "a", {}},
      {dir / "r/b/vyr.sh", "b", {}},        // no plugin: passed over
      {dir / "r/c/vyr.sh", "c", {}},        // already a row from the scan
      {dir / "r/x/a/vyr.sh", "a", {}},      // a second "a": the first one made the row
      {dir / "r/gone/vyr.sh", "gone", {}},  // unreadable: the row holds only the name
      // read by the scan already: not read again
      {dir / "r/pre/vyr.sh", "pre", pre},
  };

  const Built b = Build(scan, PluginSet{"a", "c", "gone", "none", "pre"});

  EXPECT_EQ(b.rows,
            (std::vector<std::string>{
                "c||o/c|[]|||github_release|plugin|can",
                "a|2.0||[https://github.com/o/a/archive/v2.0.tar.gz;https://a.example;]|Alpha||"
                "has_plugin|plugin|-",
                "gone|||[]|||has_plugin|plugin|-",
                "pre|7||[]|||has_plugin|plugin|-",
            }));
  // The rows read from recipes only count in the table.
  EXPECT_EQ(b.withRows.rows, 4u);
  EXPECT_EQ(b.withRows.withPlugin, 4u);
  EXPECT_TRUE(b.withRows.generation.empty());
  EXPECT_TRUE(b.withRows.manual.empty());
  ExpectSameTable(b.withRows, b.tableOnly);
}

TEST(BuildReportTest, NothingToReport) {
  generator::ScanResult scan;
  scan.recipes = {{"/nonexistent/b/vyr.sh", "b", {}}};  // no plugin
  const Built b = Build(scan, PluginSet{"a"});
  EXPECT_TRUE(b.rows.empty());
  EXPECT_EQ(b.tableOnly.rows, 0u);
  EXPECT_EQ(b.tableOnly.withPlugin, 0u);
  ExpectSameTable(b.withRows, b.tableOnly);
}

// ---- The plugin set ----

TEST(ListPluginsTest, TakesEveryEntryEndingInStarAndTheDirectoryLiterally) {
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

  EXPECT_EQ(report::ListPlugins(dir / "plugins"),
            (PluginSet{"plugins-own", "a", ".hidden", "", "dir", "dangling"}));
  EXPECT_EQ(report::ListPlugins(dir / "plug[ins"), PluginSet{"plug[ins-own"});
  EXPECT_EQ(report::ListPlugins(dir / "plug*"), PluginSet{"plug*-own"});
  EXPECT_EQ(report::ListPlugins(dir / "plugins/"), report::ListPlugins(dir / "plugins"));
}

TEST(ListPluginsTest, AnythingButADirectoryGivesAnEmptySet) {
  TempDir dir;
  dir.Write("file.star", "");
  EXPECT_TRUE(report::ListPlugins(dir / "missing").empty());
  EXPECT_TRUE(report::ListPlugins(dir / "file.star").empty());
}

// ---- JSON ----

TEST(JSONRowsTest, NoRowsIsNull) {
  EXPECT_EQ(JSON({}), "null\n");
  // Finishing twice, by hand and on destruction, ends the document once.
  EXPECT_EQ(Capture([](std::FILE* f) {
              report::JSONRows json(f);
              json.Add(Row("x", "t", false, false));
              json.Finish();
            }),
            JSON({Row("x", "t", false, false)}));
}

TEST(JSONRowsTest, LayoutKeyOrderAndOmissions) {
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

TEST(JSONRowsTest, StringsAreEscapedHTMLSafeWithInvalidBytesReplaced) {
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
TEST(JSONRowsTest, EscapesASpecialByteAtEveryOffsetOfALongString) {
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

TEST(JSONRowsTest, ManyRowsStayOneValidDocument) {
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

// Held rows are packed and written out at Release; the text must be the
// same as when they go out at once, and nothing may come out unreleased.
TEST(JSONRowsTest, HeldRowsComeOutAsTheyWouldHaveAndOnlyWhenReleased) {
  std::vector<AnalysisResult> rows;
  for (int i = 0; i < 2500; ++i) {
    AnalysisResult r = Row("pkg" + std::to_string(i), i % 3 ? "github_release" : "has_plugin",
                           i % 3 == 0, i % 2 == 0);
    r.Version = i % 5 ? std::to_string(i) : "";
    if (i % 4) r.GitHubRepo = "o/pkg" + std::to_string(i);
    // Lengths from 0 to well over 127, which takes two bytes to pack.
    r.Description = std::string(static_cast<size_t>(i % 300), 'd');
    if (i % 7) r.Homepage = "https://pkg" + std::to_string(i) + ".example";
    for (int k = 0; k < i % 4; ++k) r.Sources.push_back("https://x.org/" + std::to_string(k));
    if (i == 7) r.Sources.push_back(std::string(70000, 's'));  // longer than a piece
    rows.push_back(r);
  }
  const std::string direct = JSON(rows);
  const std::string held = Capture([&](std::FILE* f) {
    report::JSONRows json(f, /*hold=*/true);
    for (size_t i = 0; i < rows.size(); ++i) {
      json.Add(rows[i]);
      if (i == 10) {
        std::fflush(f);
        EXPECT_EQ(std::ftell(f), 0) << "written while held";
      }
    }
    json.Release();
  });
  EXPECT_EQ(held, direct);

  // Rows added after the release follow the held ones.
  const std::string mixed = Capture([&](std::FILE* f) {
    report::JSONRows json(f, /*hold=*/true);
    for (size_t i = 0; i < 100; ++i) json.Add(rows[i]);
    json.Release();
    for (size_t i = 100; i < rows.size(); ++i) json.Add(rows[i]);
  });
  EXPECT_EQ(mixed, direct);

  const std::string dropped = Capture([&](std::FILE* f) {
    report::JSONRows json(f, /*hold=*/true);
    for (const AnalysisResult& row : rows) json.Add(row);
  });
  EXPECT_EQ(dropped, "");
  EXPECT_EQ(Capture([](std::FILE* f) {
              report::JSONRows json(f, /*hold=*/true);
              json.Finish();
            }),
            "null\n");
}

// ---- Table ----

TEST(PrintTableTest, NoRowsShowsFourZeroCountsOnly) {
  EXPECT_EQ(Table(Report{}), Header(0, 0, 0, 0));
}

TEST(PrintTableTest, BothSectionsWithTheirLinesInOrder) {
  // Rows foo, tool-git, kept (plugin), steamcmd, bar, old (plugin).
  Report rep;
  rep.rows = 6;
  rep.withPlugin = 2;
  rep.generation = {Gen("foo", "o/foo"), Gen("bar", "o/bar")};
  rep.manual = {{"tool-git", "git_commits"}, {"steamcmd", "http_lastmodified"}};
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
  all.rows = 2;
  all.withPlugin = 1;
  all.generation = {Gen("foo", "o/foo")};
  EXPECT_EQ(Table(all), Header(2, 1, 1, 1) + "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81) +
                            "📦 foo                       │ o/foo\n"
                            "\n💡 Запустите с флагом --generate для создания плагинов\n");

  Report none;
  none.rows = 1;
  none.manual = {{"x-git", "git_commits"}};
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
    rep.rows = 1;
    rep.manual = {{c.name, "t"}};
    EXPECT_EQ(Table(rep),
              Header(1, 0, 1, 0) +
                  "\n⚠️  Пакеты требующие ручной настройки:\n" +
                  Rule("─", 81) + c.line)
        << c.name;
    // The generation list pads the same way.
    Report gen;
    gen.rows = 1;
    gen.generation = {Gen(c.name, "t")};
    EXPECT_NE(Table(gen).find(Rule("─", 81) + c.line), std::string::npos) << c.name;
  }
}

}  // namespace
