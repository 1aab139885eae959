#include "cmd/analyze-repo/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_fixtures.h"

namespace {

using testing_support::Pkg;

using classify::DetectedPackage;
using classify::ManualReason;
using recipe::PackageInfo;
using report::AnalysisResult;
using report::Report;

// A package of the default template with a versioned download address.
DetectedPackage Generatable(std::string name, std::string repo) {
  // The name can be moved, but repo must be copied, since the two addresses below are still built
  // from it.
  DetectedPackage p = Pkg(std::move(name), repo, "github_release");
  p.Version = "1.0";
  // The download address carries the version as a shell reference, ${version}, and the template as
  // a {version} placeholder. The "v" before both is the VersionPrefix set below.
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
  if (r.Reason != classify::ManualReason::kNone) s += "|" + std::string(ReasonCode(r.Reason));
  return s;
}

std::vector<std::string> DescribeRows(const Report& rep) {
  std::vector<std::string> out;
  for (const AnalysisResult& r : rep.rows) out.push_back(Describe(r));
  return out;
}

// Shows the template, asset pattern and prefix, which the rows don't carry.
std::vector<std::string> DescribeGeneration(const Report& rep) {
  std::vector<std::string> out;
  for (const DetectedPackage& g : rep.generation) {
    out.push_back(g.Name + "|" + g.GitHubRepo + "|" + g.PackageType + "|" + g.AssetPattern + "|" +
                  g.URLTemplate + "|" + g.VersionPrefix);
  }
  return out;
}

TEST(BuildReportTest, ScanRowsKeepTheirOrderAndOnlyGeneratablePackagesWithoutPluginAreQueued) {
  scan::ScanResult scan;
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

  const Report rep = report::BuildReport(scan, "vyr-repo");
  EXPECT_EQ(DescribeRows(rep),
            (std::vector<std::string>{
                "foo-bin|1.0|o/foo|[https://github.com/o/foo/releases/download/v1.0/foo.tar.gz;"
                "https://x.org/y;]|Foo|https://foo.example|github_release|-|can",
                "bar-git||o/bar|[]|||git_commits|-|-",
                "steamcmd||v/s|[]|||http_lastmodified|-|-",
                "baz|1.0|o/baz|[]|||github_release|plugin|can",
                "odd|||[]|||github_release|-|-|version_not_plain",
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
  scan::ScanResult scan;
  scan.packages = {Generatable("c", "o/c"), Generatable("d", "o/d")};
  PackageInfo a = Info("a", "2.0");
  a.Sources = {"https://github.com/o/a/archive/v2.0.tar.gz"};
  a.Description = "Alpha";
  scan.listedRecipes = {
      a, Info("c", "3"),  // listed, and already a row from the scan
      Info("a", "9"),     // a second "a": the first one made the row
      Info("gone", ""),   // unreadable: the row holds only the name
  };
  scan.plugins = {"a", "c", "gone", "none"};

  const Report rep = report::BuildReport(scan, "vyr-repo");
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
// what the recipe downloads and knows the one address it rewrites; a
// package without a plugin that cannot get one says why.
TEST(BuildReportTest, CanGenerateOnlyWhatThePluginCanUpdate) {
  const std::string release = "https://github.com/o/foo/releases/download/v1.0/foo-";
  struct Case {
    const char* what;
    DetectedPackage pkg;
    ManualReason reason;
    std::string repo = "vyr-repo";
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
  DetectedPackage telegram =
      Pkg("telegram-desktop-bin", "telegramdesktop/tdesktop", "github_release");
  telegram.Version = "4.1";
  telegram.URLTemplate = "https://github.com/telegramdesktop/tdesktop/releases/download/{tag}/x";
  // Current Starlark loads only UTF-8 text: what a plugin carries must be UTF-8.
  DetectedPackage latin1Name = Generatable("caf\xe9", "o/n");
  DetectedPackage latin1Prefix = Generatable("n", "o/n");
  latin1Prefix.DownloadAddress = "https://github.com/o/n/archive/\xe9-${version}.tar.gz";
  latin1Prefix.VersionPrefix = "\xe9-";
  DetectedPackage utf8Name = Generatable("café-пакет", "o/n");
  const Case cases[] = {
      {"a versioned download", Generatable("n", "o/n"), ManualReason::kNone},
      {"a name in UTF-8", utf8Name, ManualReason::kNone},
      {"a name not in UTF-8", latin1Name, ManualReason::kNotUTF8},
      {"a tag prefix not in UTF-8", latin1Prefix, ManualReason::kNotUTF8},
      {"a repository option not in UTF-8", Generatable("n", "o/n"), ManualReason::kNotUTF8,
       "vyr-\xff"},
      {"no download address", noAddress, ManualReason::kNoDownloadAddress},
      {"a version that is not plain", oddVersion, ManualReason::kVersionNotPlain},
      {"-bin with no release address", noRelease, ManualReason::kNoReleaseAddress},
      {"-bin with one release address", oneRelease, ManualReason::kNone},
      {"-bin with one per architecture", twoReleases, ManualReason::kSeveralReleaseAddresses},
      {"a fixed template rewrites no address", telegram, ManualReason::kNone},
  };
  for (const Case& c : cases) {
    scan::ScanResult scan;
    scan.packages = {c.pkg};
    const bool can = c.reason == ManualReason::kNone;
    const Report rep = report::BuildReport(scan, c.repo);
    ASSERT_EQ(rep.rows.size(), 1u);
    EXPECT_EQ(rep.rows[0].CanGeneratePlugin, can) << c.what;
    EXPECT_EQ(ReasonCode(rep.rows[0].Reason), ReasonCode(c.reason)) << c.what;
    EXPECT_EQ(rep.rows[0].PackageType, c.pkg.PackageType) << c.what;
    EXPECT_EQ(rep.generation.size(), can ? 1u : 0u) << c.what;

    // With a plugin there is nothing to say why not.
    scan.plugins = {c.pkg.Name};
    EXPECT_EQ(report::BuildReport(scan, c.repo).rows[0].Reason, ManualReason::kNone) << c.what;
  }
}

TEST(BuildReportTest, NothingToReport) {
  const Report rep = report::BuildReport(scan::ScanResult{}, "vyr-repo");
  EXPECT_TRUE(rep.rows.empty());
  EXPECT_TRUE(rep.generation.empty());
}

}  // namespace
