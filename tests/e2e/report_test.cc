#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/report_fixtures.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TempDir;

using testing_support::Header;
using testing_support::Rule;

// Rows are appended straight after this text. The leading newline is the blank line that separates
// the section from what comes before it.
const std::string kGenerateSection = "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81);
const std::string kHint = "\n💡 Запустите с флагом --generate для создания плагинов\n";
const std::string kManualSection =
    "\n⚠️  Пакеты требующие ручной настройки:\n" + Rule("─", 81);

// A recipe whose only source is a GitHub archive of `repo`, of its version.
std::string VersionedArchiveRecipe(const std::string& repo) {
  // The tool is given ${version} unexpanded, and the JSON report shows it that way. The first
  // line, "version=1.0\n", is exactly 12 bytes long; a test below cuts it off by that length, so
  // changing it means changing that test.
  return "version=1.0\nsource=(\"https://github.com/" + repo + "/archive/v${version}.tar.gz\")\n";
}

// "NAME REASON" for each row of a JSON report, "(none)" for no reason.
std::vector<std::string> ReasonsOf(const std::string& report) {
  std::vector<std::string> reasons;
  for (const nlohmann::json& row : nlohmann::json::parse(report)) {
    reasons.push_back(row["package_name"].get<std::string>() + " " +
                      row.value("manual_reason", "(none)"));
  }
  return reasons;
}

// A checkout "repo" below a base directory, a plugin directory and a
// configuration naming the base directory.
class ReportE2ETest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Has to stay below tmp: members are initialized in the order of declaration, and this one uses
  // tmp.
  std::string base = tmp / "repos";

  void SetUp() override {
    tmp.Mkdir("repos/repo");
    tmp.Mkdir("plugins");
    tmp.Write("config.toml", "reposBaseDir = \"" + base + "\"\n");
  }

  void Package(const std::string& name, const std::string& recipe) {
    // The name may contain a slash: "x/a-old" puts the recipe one level deeper, and the package is
    // still called a-old.
    tmp.Write("repos/repo/" + name + "/vyr.sh", recipe);
  }
  // The stub holds just a comment, since the tests need a file of the right name and not a working
  // plugin.
  void Plugin(const std::string& name) { tmp.Write("plugins/" + name + ".star", "# plugin\n"); }

  RunResult Run(const std::string& format) {
    return RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "-f", format});
  }

  // A --generate run prints the table and then writes exactly the one
  // package listed, `name`.
  void ExpectGeneratesOnly(const std::string& table, const std::string& name) {
    RunResult r = Run("table");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, table);
    r = RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "--generate"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, table + "\n🚀 Generating 1 missing plugins...\n✅ Generated plugin: " +
                         (tmp / ("plugins/" + name + ".star")) +
                         "\n✅ Plugin generation completed!\n");
  }
};

TEST_F(ReportE2ETest, EveryPackageWithAPluginGivesNoListSections) {
  Package("alpha",
          "version='2.1'\ndesc=\"Alpha tool\"\nhomepage=https://github.com/o/alpha\n"
          "source=(\"https://github.com/o/alpha/archive/v2.1.tar.gz\")\n");
  Package("beta", "version=0.3\n");
  Plugin("alpha");
  Plugin("beta");

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  // The arguments, as the tests use them, are the rows, those with a plugin, those without one,
  // and those listed for generation.
  EXPECT_EQ(table.out, Header(2, 2, 0, 0));
  EXPECT_EQ(table.err, "");

  // Rows with a plugin carry neither a repository nor a homepage, but the
  // homepage address counts among the sources.
  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  // Quotes around recipe values are dropped, and keys without a value are left out: beta has
  // neither "sources" nor "description". Sources keep the order of the recipe, so the homepage
  // comes first here.
  EXPECT_EQ(json.out, R"([
  {
    "package_name": "alpha",
    "version": "2.1",
    "sources": [
      "https://github.com/o/alpha",
      "https://github.com/o/alpha/archive/v2.1.tar.gz"
    ],
    "description": "Alpha tool",
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  },
  {
    "package_name": "beta",
    "version": "0.3",
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  }
]
)");
  EXPECT_EQ(json.err, "");
}

TEST_F(ReportE2ETest, ScanRowsComeFirstThenOneRowPerPackageWithAPluginInWalkOrder) {
  Package("a-old", "version=1\n");
  Package("b-new", VersionedArchiveRecipe("o/b"));
  Package("c-git", VersionedArchiveRecipe("o/c"));
  Package("d-link", VersionedArchiveRecipe("o/d"));
  Package("x/a-old", "version=2\n");  // the same name again: the first recipe made the row
  Plugin("a-old");
  tmp.Symlink("nowhere", "plugins/d-link.star");  // listed, so a plugin like any other

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, R"([
  {
    "package_name": "b-new",
    "version": "1.0",
    "github_repo": "o/b",
    "sources": [
      "https://github.com/o/b/archive/v${version}.tar.gz"
    ],
    "package_type": "github_release",
    "has_plugin": false,
    "can_generate_plugin": true
  },
  {
    "package_name": "c-git",
    "version": "1.0",
    "github_repo": "o/c",
    "sources": [
      "https://github.com/o/c/archive/v${version}.tar.gz"
    ],
    "package_type": "git_commits",
    "has_plugin": false,
    "can_generate_plugin": false
  },
  {
    "package_name": "a-old",
    "version": "1",
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  },
  {
    "package_name": "d-link",
    "version": "1.0",
    "sources": [
      "https://github.com/o/d/archive/v${version}.tar.gz"
    ],
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  }
]
)");
  EXPECT_EQ(json.err, "");

  const std::string table = Header(4, 2, 2, 1) + kGenerateSection +
                            "📦 b-new                     │ o/b\n" + kHint + kManualSection +
                            "📦 c-git                     │ git_commits\n";
  // The generation run writes exactly the listed package, after the report.
  ExpectGeneratesOnly(table, "b-new");
  EXPECT_TRUE(tmp.Exists("plugins/b-new.star"));
  EXPECT_FALSE(tmp.Exists("plugins/c-git.star"));
}

// A link in the plugin directory that leads nowhere, or to itself, is a
// plugin: its package gets the row of a package with a plugin, never one
// to generate, and --generate leaves the link as it is.
TEST_F(ReportE2ETest, PluginLinksThatLeadNowhereAreRowsWithAPlugin) {
  Package("cmake", VersionedArchiveRecipe("Kitware/CMake"));
  Package("meson", VersionedArchiveRecipe("mesonbuild/meson"));
  Package("ninja", VersionedArchiveRecipe("ninja-build/ninja"));
  tmp.Symlink("cmake-3.star", "plugins/cmake.star");
  tmp.Symlink("ninja.star", "plugins/ninja.star");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out, R"([
  {
    "package_name": "meson",
    "version": "1.0",
    "github_repo": "mesonbuild/meson",
    "sources": [
      "https://github.com/mesonbuild/meson/archive/v${version}.tar.gz"
    ],
    "package_type": "github_release",
    "has_plugin": false,
    "can_generate_plugin": true
  },
  {
    "package_name": "cmake",
    "version": "1.0",
    "sources": [
      "https://github.com/Kitware/CMake/archive/v${version}.tar.gz"
    ],
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  },
  {
    "package_name": "ninja",
    "version": "1.0",
    "sources": [
      "https://github.com/ninja-build/ninja/archive/v${version}.tar.gz"
    ],
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  }
]
)");

  const std::string table = Header(3, 2, 1, 1) + kGenerateSection +
                            "📦 meson                     │ mesonbuild/meson\n" + kHint;
  ExpectGeneratesOnly(table, "meson");
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "plugins")) {
    entries.push_back(e.path().filename().string() + (e.is_symlink() ? " link" : ""));
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{"cmake.star link", "meson.star", "ninja.star link"}));
  EXPECT_FALSE(tmp.Exists("plugins/cmake-3.star"));
}

TEST_F(ReportE2ETest, NoRowsAtAll) {
  // A package without a GitHub upstream makes no row.
  Package("plain", "version=1\nsource=(\"https://example.org/plain-1.tar.gz\")\n");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  // With no rows the JSON document is null, not an empty array, so a reader has to accept both
  // forms.
  EXPECT_EQ(json.out, "null\n");

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out, Header(0, 0, 0, 0));
}

TEST_F(ReportE2ETest, GitPackagesAndSteamcmdNeedManualConfiguration) {
  Package("foo", VersionedArchiveRecipe("o/foo"));
  Package("plain", "version=1\nsource=(\"https://example.org/plain-1.tar.gz\")\n");
  Package("steamcmd", VersionedArchiveRecipe("valve/steamcmd"));
  Package("tool-git", VersionedArchiveRecipe("o/tool"));
  Package("withplug", VersionedArchiveRecipe("o/withplug"));
  Plugin("withplug");

  RunResult r = Run("table");
  EXPECT_EQ(r.status, 0);
  // Five packages give four rows, as plain makes none. The name decides the type here: steamcmd
  // and tool-git have the same kind of GitHub archive as foo, yet neither can be generated.
  EXPECT_EQ(r.out, Header(4, 1, 3, 1) + kGenerateSection + "📦 foo                       │ o/foo\n" +
                       kHint + kManualSection +
                       "📦 steamcmd                  │ http_lastmodified\n"
                       "📦 tool-git                  │ git_commits\n");
  EXPECT_EQ(r.err, "");

  // Anything but "json" exactly is the table.
  EXPECT_EQ(Run("JSON").out, r.out);
}

// Each GitHub package that gets no plugin says why, in words in the table
// and as a code in JSON; the other types and the generatable ones do not.
TEST_F(ReportE2ETest, EveryGitHubPackageWithoutAPluginSaysWhy) {
  const std::string gh = "https://github.com/";
  const std::string release = gh + "o/w/releases/download/v${version}/w-";
  Package("a-build", "version=1.2.3+r4\n" + VersionedArchiveRecipe("o/a").substr(12));
  Package("b-latin", VersionedArchiveRecipe("o/b"));  // renamed below: its name is not UTF-8
  Package("c-clone", "version=1.0\nsource=(\"git+" + gh + "o/c.git#tag=v${version}\")\n");
  Package("d-home", "version=1.0\nhomepage=\"" + gh + "o/d\"\n");
  Package("e-elsewhere-bin",
          "version=1.0\nhomepage=\"" + gh + "o/e\"\nsource=(\"https://e.org/e-${version}.tgz\")\n");
  Package("f-arch-bin", "version=1.0\nsource_x86_64=(\"" + release + "x86_64.tgz\")\n" +
                            "source_aarch64=(\"" + release + "aarch64.tgz\")\n");
  Package("g-fine", VersionedArchiveRecipe("o/g"));
  Package("h-tool-git", VersionedArchiveRecipe("o/h"));
  std::filesystem::rename(tmp / "repos/repo/b-latin", tmp / "repos/repo/b-latin\xe9");

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(
      table.out,
      Header(8, 0, 8, 1) + kGenerateSection + "📦 g-fine                    │ o/g\n" + kHint +
          kManualSection +
          "📦 a-build                   │ github_release: версия не из чисел через точку\n"
          "📦 b-latin\\xe9               │ github_release: имя или адрес не в UTF-8\n"
          "📦 c-clone                   │ github_release: сборка из git, нет архива с версией\n"
          "📦 d-home                    │ github_release: нет адреса загрузки с версией\n"
          "📦 e-elsewhere-bin           │ github_release: нет адреса релиза этого репозитория\n"
          "📦 f-arch-bin                │ github_release: несколько адресов релиза\n"
          "📦 h-tool-git                │ git_commits\n");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(ReasonsOf(json.out),
            (std::vector<std::string>{
                "a-build version_not_plain", "b-latin\uFFFD not_utf8", "c-clone git_clone",
                "d-home no_download_address", "e-elsewhere-bin no_release_address",
                "f-arch-bin several_release_addresses", "g-fine (none)", "h-tool-git (none)"}));
  // The key comes last, after "can_generate_plugin".
  EXPECT_NE(
      json.out.find("\"can_generate_plugin\": false,\n    \"manual_reason\": \"git_clone\"\n  }"),
      std::string::npos)
      << json.out;
}

// One package of each registry kind, one whose plugin stays GitHub's though
// it also downloads from PyPI, and a registry package that needs a hand.
TEST_F(ReportE2ETest, RegistryUpstreams) {
  const std::string pypi = "https://files.pythonhosted.org/packages/source/";
  Package("a-py", "_name=foo\nversion=1.0\nsources=(\"" + pypi +
                      "${_name::1}/${_name}/${_name}-${version}.tar.gz\")\n");
  Package("b-tweaks",
          "version=46.1\nsources=(\"https://gitlab.gnome.org/GNOME/gnome-tweaks/-/archive/"
          "${version}/gnome-tweaks-${version}.tar.gz\")\n");
  Package("c-bless",
          "version=0.4\nsources=(\"https://static.crates.io/crates/asahi-bless/"
          "asahi-bless-${version}.crate\")\n");
  Package(
      "d-npm",
      "_npmname=@s/p\nversion=1.3\nsources=(\"https://registry.npmjs.org/$_npmname/-/p-${version}"
      ".tgz\")\n");
  Package("e-both",
          "version=2.1\nsources=(\"https://github.com/o/e/archive/v${version}.tar.gz\"\n"
          "         \"" +
              pypi + "e/e/e-${version}.tar.gz\")\n");
  Package("f-rc", "version=1.0rc1\nsources=(\"" + pypi + "f/f/f-${version}.tar.gz\")\n");

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            Header(6, 0, 6, 5) + kGenerateSection +
                "📦 a-py                      │ pypi:foo\n"
                "📦 b-tweaks                  │ gitlab:gitlab.gnome.org/GNOME/gnome-tweaks\n"
                "📦 c-bless                   │ crates:asahi-bless\n"
                "📦 d-npm                     │ npm:@s/p\n"
                "📦 e-both                    │ o/e\n" +
                kHint + kManualSection +
                "📦 f-rc                      │ pypi_release: версия не из чисел через "
                "точку\n");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  const nlohmann::json rows = nlohmann::json::parse(json.out);
  ASSERT_EQ(rows.size(), 6u);
  const std::string want[][3] = {
      {"a-py", "pypi_release", "foo"},
      {"b-tweaks", "gitlab_release", "gitlab.gnome.org/GNOME/gnome-tweaks"},
      {"c-bless", "crates_release", "asahi-bless"},
      {"d-npm", "npm_release", "@s/p"},
      {"e-both", "github_release", ""},
      {"f-rc", "pypi_release", "f"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["package_name"], want[i][0]);
    EXPECT_EQ(rows[i]["package_type"], want[i][1]);
    EXPECT_EQ(rows[i].value("upstream_project", ""), want[i][2]);
    EXPECT_EQ(rows[i].contains("github_repo"), want[i][0] == "e-both");
  }
  // The project follows the type; nothing else changes in a row.
  EXPECT_NE(json.out.find("    \"package_type\": \"pypi_release\",\n"
                          "    \"upstream_project\": \"foo\",\n"
                          "    \"has_plugin\": false,\n"
                          "    \"can_generate_plugin\": true\n  }"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"upstream_project\": \"f\",\n    \"has_plugin\": false,\n"
                          "    \"can_generate_plugin\": false,\n"
                          "    \"manual_reason\": \"version_not_plain\"\n  }"),
            std::string::npos)
      << json.out;
}

// One package of each kind added with CRAN, an R package with a version
// helper, and addresses of those services that name no release.
TEST_F(ReportE2ETest, RPerlRubyHaskellAndGiteaUpstreams) {
  Package("r-a4",
          "_pkgname=a4\n_pkgver=1.60.0\nversion=1.60.0\nsources=(\"https://"
          "bioconductor.org/packages/release/bioc/src/contrib/${_pkgname}_${_pkgver}.tar.gz\")\n");
  Package(
      "r-xml",
      "version=3.99.0\nsources=(https://cloud.r-project.org/src/contrib/XML_$version.tar.gz)\n");
  Package("ruby-rake",
          "version=13.0.6\nsources=(\"https://rubygems.org/downloads/rake-${version}.gem\")\n");
  Package("perl-moose",
          "version=2.2206\nsources=(\"https://cpan.metacpan.org/authors/id/E/ET/ETHER/"
          "Moose-${version}.tar.gz\")\n");
  Package("haskell-aeson",
          "version=2.1.2.1\nsources=(\"https://hackage.haskell.org/package/"
          "aeson-${version}/aeson-${version}.tar.gz\")\n");
  Package(
      "foot",
      "version=1.16.2\nsources=(\"https://codeberg.org/dnkl/foot/archive/${version}.tar.gz\")\n");
  // An archived CRAN version, and a pinned Bioconductor release: no upstream.
  Package("r-old",
          "version=1.0\nsources=(https://cran.r-project.org/src/contrib/Archive/old/"
          "old_$version.tar.gz)\n");
  Package("r-pinned",
          "version=1.0\nsources=(https://bioconductor.org/packages/3.18/bioc/src/contrib/"
          "p_$version.tar.gz)\n");
  Package("ruby-rc", "version=1.0.rc1\nsources=(https://rubygems.org/gems/rc-$version.gem)\n");

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            Header(7, 0, 7, 6) + kGenerateSection +
                "📦 foot                      │ gitea:codeberg.org/dnkl/foot\n"
                "📦 haskell-aeson             │ hackage:aeson\n"
                "📦 perl-moose                │ cpan:Moose\n"
                "📦 r-a4                      │ bioc:a4\n"
                "📦 r-xml                     │ cran:XML\n"
                "📦 ruby-rake                 │ gem:rake\n" +
                kHint + kManualSection +
                "📦 ruby-rc                   │ gem_release: версия не из чисел через точку\n");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  std::vector<std::string> rows;
  for (const nlohmann::json& row : nlohmann::json::parse(json.out)) {
    rows.push_back(row["package_name"].get<std::string>() + " " +
                   row["package_type"].get<std::string>() + " " +
                   row["upstream_project"].get<std::string>());
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{
                "foot gitea_release codeberg.org/dnkl/foot", "haskell-aeson hackage_release aeson",
                "perl-moose cpan_release Moose", "r-a4 bioc_release a4", "r-xml cran_release XML",
                "ruby-rake gem_release rake", "ruby-rc gem_release rc"}));

  RunResult gen = RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "-g"});
  EXPECT_EQ(gen.status, 0);
  for (const char* name : {"foot", "haskell-aeson", "perl-moose", "r-a4", "r-xml", "ruby-rake"}) {
    EXPECT_TRUE(tmp.Exists("plugins/" + std::string(name) + ".star")) << name;
  }
  EXPECT_FALSE(tmp.Exists("plugins/ruby-rc.star"));
  const std::string a4 = tmp.Read("plugins/r-a4.star");
  EXPECT_NE(a4.find("api_url = \"https://bioc.r-universe.dev/api/packages/a4\""),
            std::string::npos);
  EXPECT_NE(a4.find("r\"(?m)^_pkgver=[0-9.]+\""), std::string::npos);
}

// Sums the service does not compute, or a second download that follows the
// version with a sum of its own: the plugin's update would break the recipe.
TEST_F(ReportE2ETest, RecipesWithSumsAPluginCannotUpdateNeedAHand) {
  const std::string sum(64, 'c');
  const std::string release = "https://github.com/o/w/releases/download/v${version}/w-";
  const std::string two = "sha256sums=('" + sum + "'\n            '" + sum + "')\n";
  Package("a-b2", VersionedArchiveRecipe("o/a") + "b2sums=('4e0a3c0123456789abcdef')\n");
  Package("b-arch-bin", "version=1.0\nsource_x86_64=(\"" + release +
                            "x86_64.tgz\")\n"
                            "sha512sums_x86_64=('" +
                            sum + "')\n");
  Package("c-md5", VersionedArchiveRecipe("o/c") + "sha256sums=('" + sum +
                       "')\nmd5sums=('0123456789abcdef')\n");
  Package("d-cksum", VersionedArchiveRecipe("o/d") + "cksums=('1234567890 2048')\n");
  Package("e-skip", VersionedArchiveRecipe("o/e") + "b2sums=('SKIP')\n");
  Package("f-second-line",
          VersionedArchiveRecipe("o/f") + "b2sums=('SKIP'\n        'deadbeef99')\n");
  Package("g-commented", VersionedArchiveRecipe("o/g") + "# b2sums=('deadbeef99')\n");
  Package("h-variable", VersionedArchiveRecipe("o/h") + "b2sums=(\"$_sum\")\n");
  Package("i-py",
          "version=1.0\nsources=(\"https://files.pythonhosted.org/packages/source/i/i/"
          "i-${version}.tar.gz\")\nmd5sums=('0123456789abcdef')\n");
  Package("j-rc",
          "version=1.0rc1\nsource=(\"https://github.com/o/j/archive/v${version}.tar.gz\")\n"
          "b2sums=('deadbeef99')\n");
  Package("k-fonts",
          "version=1.0\nsource=(\"https://github.com/o/k/archive/v${version}.tar.gz\"\n"
          "        \"https://k.org/k-extra-${version}.zip\")\n" +
              two);
  Package("l-sig",
          "version=1.0\nsource=(\"https://github.com/o/l/archive/v${version}.tar.gz\"\n"
          "        \"https://github.com/o/l/archive/v${version}.tar.gz.sig\")\n"
          "sha256sums=('" +
              sum + "' 'SKIP')\n");
  Package("m-patch",
          "version=1.0\nsource=(\"https://github.com/o/m/archive/v${version}.tar.gz\"\n"
          "        \"fix-build.patch\")\n" +
              two);
  Package("n-twice",
          "version=1.0\nsource=(\"https://github.com/o/n/archive/v${version}.tar.gz\"\n"
          "        \"https://github.com/o/n/archive/v${version}.tar.gz\")\n" +
              two);

  RunResult table = Run("table");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  const std::string other = "суммы не SHA-256, сервис считает только SHA-256\n";
  const std::string generated[] = {"e-skip", "g-commented", "h-variable",
                                   "l-sig",  "m-patch",     "n-twice"};
  EXPECT_EQ(table.out,
            Header(14, 0, 14, 6) + kGenerateSection +
                "📦 e-skip                    │ o/e\n"
                "📦 g-commented               │ o/g\n"
                "📦 h-variable                │ o/h\n"
                "📦 l-sig                     │ o/l\n"
                "📦 m-patch                   │ o/m\n"
                "📦 n-twice                   │ o/n\n" +
                kHint + kManualSection + "📦 a-b2                      │ github_release: " + other +
                "📦 b-arch-bin                │ github_release: " + other +
                "📦 c-md5                     │ github_release: " + other +
                "📦 d-cksum                   │ github_release: " + other +
                "📦 f-second-line             │ github_release: " + other +
                "📦 i-py                      │ pypi_release: " + other +
                "📦 j-rc                      │ github_release: версия не из чисел через точку\n"
                "📦 k-fonts                   │ github_release: несколько загрузок с версией, "
                "сервис считает одну сумму\n");

  RunResult json = Run("json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(
      ReasonsOf(json.out),
      (std::vector<std::string>{
          "a-b2 checksum_not_sha256", "b-arch-bin checksum_not_sha256", "c-md5 checksum_not_sha256",
          "d-cksum checksum_not_sha256", "e-skip (none)", "f-second-line checksum_not_sha256",
          "g-commented (none)", "h-variable (none)", "i-py checksum_not_sha256",
          "j-rc version_not_plain", "k-fonts several_versioned_downloads", "l-sig (none)",
          "m-patch (none)", "n-twice (none)"}));
  EXPECT_NE(json.out.find("\"can_generate_plugin\": false,\n"
                          "    \"manual_reason\": \"several_versioned_downloads\"\n  }"),
            std::string::npos);

  // --generate writes the plugins of the listed packages only.
  RunResult gen = RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "-g"});
  EXPECT_EQ(gen.status, 0);
  EXPECT_NE(gen.out.find("🚀 Generating 6 missing plugins...\n"), std::string::npos);
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp / "plugins")) {
    const std::string name = entry.path().stem();
    EXPECT_NE(std::ranges::find(generated, name), std::end(generated)) << name;
    ++written;
  }
  EXPECT_EQ(written, std::size(generated));
}

// --all lists the rest of the checkout: where each package whose upstream no
// rule knows downloads from. The counts, the other lists and the plugins
// stay those of a run without it.
TEST_F(ReportE2ETest, AllListsThePackagesWhoseUpstreamIsUnknown) {
  Package("a-fine", VersionedArchiveRecipe("o/a"));
  Package("b-git", "version=1.0\nsource=(\"git+https://gitlab.com/o/b.git\")\n");
  Package("c-ftp",
          "version=2.1\ndesc='C'\nsource=(\"ftp://FTP.gnu.org/gnu/c/c-$version.tar.gz\")\n");
  Package("d-kde",
          "_site=https://download.kde.org/stable\nversion=1\nsource=($_site/d-$version.tar.xz)\n");
  Package("e-none", "version=1\nsource=(e.tar.gz)\n");
  Package("f-gnu", "version=1\nsource=(https://ftp.gnu.org/gnu/f-$version.tar.gz)\n");
  Package("g-listed", "version=1\n");
  Package("h-unreadable", "");
  Package("i-py",
          "version=1.0\nsources=(\"https://files.pythonhosted.org/packages/source/i/i/"
          "i-${version}.tar.gz\")\n");
  Plugin("g-listed");
  std::filesystem::remove(tmp / "repos/repo/h-unreadable/vyr.sh");
  tmp.Mkdir("repos/repo/h-unreadable/vyr.sh");
  const std::string warning = "Warning: failed to analyze package h-unreadable: read " +
                              (tmp / "repos/repo/h-unreadable/vyr.sh") + ": Is a directory\n";

  const RunResult before = Run("table");
  const RunResult beforeJSON = Run("json");
  RunResult table = RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "-a"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out, before.out + "\n❔ Пакеты с неизвестным источником: 5\n" + Rule("─", 81) +
                           "📦 b-git                     │ git+gitlab.com\n"
                           "📦 c-ftp                     │ ftp.gnu.org\n"
                           "📦 d-kde                     │ download.kde.org\n"
                           "📦 e-none                    │ нет адреса загрузки\n"
                           "📦 f-gnu                     │ ftp.gnu.org\n"
                           "   ftp.gnu.org: 2\n"
                           "   download.kde.org: 1\n"
                           "   git+gitlab.com: 1\n");
  EXPECT_EQ(before.out, warning + Header(3, 1, 2, 2) + kGenerateSection +
                            "📦 a-fine                    │ o/a\n"
                            "📦 i-py                      │ pypi:i\n" +
                            kHint);

  // JSON: the same rows as before, then one per unrecognised package with
  // where it downloads from.
  RunResult json = RunTool(
      {"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "--all", "-f", "json"});
  EXPECT_EQ(json.status, 0);
  ASSERT_TRUE(json.out.starts_with(warning));
  const nlohmann::json rows = nlohmann::json::parse(json.out.substr(warning.size()));
  const nlohmann::json known = nlohmann::json::parse(beforeJSON.out.substr(warning.size()));
  ASSERT_EQ(rows.size(), known.size() + 5);
  for (size_t i = 0; i < known.size(); ++i) EXPECT_EQ(rows[i], known[i]);
  std::vector<std::string> hosts;
  for (size_t i = known.size(); i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["package_type"], "unrecognised");
    EXPECT_EQ(rows[i]["has_plugin"], false);
    EXPECT_EQ(rows[i]["can_generate_plugin"], false);
    EXPECT_FALSE(rows[i].contains("manual_reason"));
    hosts.push_back(rows[i]["package_name"].get<std::string>() + " " +
                    rows[i]["download_host"].get<std::string>());
  }
  EXPECT_EQ(hosts,
            (std::vector<std::string>{"b-git git+gitlab.com", "c-ftp ftp.gnu.org",
                                      "d-kde download.kde.org", "e-none ", "f-gnu ftp.gnu.org"}));
  // The key follows the type, and only these rows have it.
  EXPECT_NE(json.out.find("    \"description\": \"C\",\n"
                          "    \"package_type\": \"unrecognised\",\n"
                          "    \"download_host\": \"ftp.gnu.org\",\n"
                          "    \"has_plugin\": false,\n"),
            std::string::npos)
      << json.out;
  for (const nlohmann::json& row : known) EXPECT_FALSE(row.contains("download_host"));

  // --generate writes what it writes without --all.
  RunResult gen = RunTool({"-c", tmp / "config.toml", "-p", tmp / "plugins", "-r", "repo", "-ag"});
  EXPECT_EQ(gen.status, 0);
  EXPECT_TRUE(gen.out.starts_with(table.out)) << gen.out;
  EXPECT_NE(gen.out.find("🚀 Generating 2 missing plugins...\n"), std::string::npos);
  EXPECT_TRUE(tmp.Exists("plugins/a-fine.star"));
  EXPECT_TRUE(tmp.Exists("plugins/i-py.star"));
  EXPECT_FALSE(tmp.Exists("plugins/c-ftp.star"));
}

TEST_F(ReportE2ETest, LongAndNonASCIINamesArePaddedByCodePoints) {
  std::string zh21;
  // Each letter takes two bytes, so with "-git" the name fills the 25 columns exactly and gets no
  // padding. Counted in bytes it would look too long.
  for (int i = 0; i < 21; ++i) zh21 += "ж";
  const std::string exact = "abcdefghijklmnopqrstuvwxy";           // 25
  const std::string longer = "a-rather-long-package-name-indeed";  // 33
  Package(exact, VersionedArchiveRecipe("o/exact"));
  Package(longer, VersionedArchiveRecipe("o/long"));
  Package("пакет", VersionedArchiveRecipe("o/paket"));
  Package(zh21 + "-git", VersionedArchiveRecipe("o/zh"));  // 25 code points, 46 bytes

  RunResult r = Run("table");
  EXPECT_EQ(r.status, 0);
  // The 33-character name is neither cut nor padded; its separator just moves to the right. It
  // precedes the 25-character one because "-" sorts before "b". "пакет" is 5 code points and gets
  // 20 spaces of padding.
  EXPECT_EQ(r.out, Header(4, 0, 4, 3) + kGenerateSection + "📦 " + longer + " │ o/long\n" + "📦 " +
                       exact + " │ o/exact\n" + "📦 пакет                     │ o/paket\n" + kHint +
                       kManualSection + "📦 " + zh21 + "-git │ git_commits\n");
}

TEST_F(ReportE2ETest, JSONEscapesHTMLCharactersLineSeparatorsAndInvalidBytes) {
  Package("foo", VersionedArchiveRecipe("o/foo") +
                     "desc='<b>Fast</b> & small\u2028line\u2029para\xff end'\n" +
                     "homepage=https://foo.example/?a=1&b=<2>\n");

  RunResult r = Run("json");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, R"([
  {
    "package_name": "foo",
    "version": "1.0",
    "github_repo": "o/foo",
    "sources": [
      "https://github.com/o/foo/archive/v${version}.tar.gz",
      "https://foo.example/?a=1\u0026b=\u003c2\u003e"
    ],
    "description": "\u003cb\u003eFast\u003c/b\u003e \u0026 small\u2028line\u2029para\ufffd end",
    "homepage": "https://foo.example/?a=1\u0026b=\u003c2\u003e",
    "package_type": "github_release",
    "has_plugin": false,
    "can_generate_plugin": true
  }
]
)");
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  // Parsing turns the escapes back into the recipe's text, except for the byte \xff, which is lost
  // and stays U+FFFD.
  EXPECT_EQ(doc[0]["description"], "<b>Fast</b> & small\u2028line\u2029para\uFFFD end");
}

}  // namespace
