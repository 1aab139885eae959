#include "internal/generator/classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/generator/github.h"

namespace {

using generator::DetectedPackage;
using generator::PackageInfo;

const std::string kHost(generator::kGitHubHost);

std::string GH(std::string_view path) { return "https://" + kHost + std::string(path); }

const std::string kArchive = GH("/{repo}/archive/{tag}.tar.gz");
const std::string kTelegram =
    GH("/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz");
const std::string kCatchAll = R"(.*linux.*\.(tar\.gz|tar\.xz|zip|AppImage)$)";
const std::string kTarGz = R"(.*\.tar\.gz$)";

struct Case {
  std::string name;
  std::vector<std::string> sources;
  std::string homepage;
  // Expected:
  std::string repo;
  std::string type;
  std::string asset;
  std::string url;
  std::string prefix;
};

TEST(DetectPackageTypeTest, Table) {
  const std::string src = GH("/o/n/archive/v1.tar.gz");
  const Case cases[] = {
      // Binary table, in its order.
      {"telegram-desktop-bin",
       {GH("/telegramdesktop/tdesktop/releases/download/v5/tsetup.5.tar.xz")},
       "",
       "telegramdesktop/tdesktop",
       "github_release",
       R"(tsetup\..*\.tar\.xz)",
       kTelegram,
       ""},
      {"discord-bin", {}, "", "", "unknown", kTarGz, "", ""},
      {"obsidian-bin", {src}, "", "o/n", "github_release", R"(.*\.AppImage$)", "", ""},
      {"electron25-bin", {src}, "", "o/n", "github_release", R"(.*-linux-x64\.zip$)", "", ""},
      {"vscode-bin", {}, "", "", "unknown", kTarGz, "", ""},
      {"code-bin", {}, "", "", "unknown", kTarGz, "", ""},
      {"foo-bin", {src}, "", "o/n", "github_release", kCatchAll, "", ""},
      // Precedence inside the table.
      {"electron-code-bin", {}, "", "", "unknown", R"(.*-linux-x64\.zip$)", "", ""},
      {"code-electron-bin", {}, "", "", "unknown", R"(.*-linux-x64\.zip$)", "", ""},
      {"discord-code-bin", {}, "", "", "unknown", kTarGz, "", ""},
      {"telegram-discord-bin", {}, "", "", "unknown", R"(tsetup\..*\.tar\.xz)", kTelegram, ""},
      // Case-sensitive, and only the "-bin" suffix counts.
      {"Telegram-bin", {}, "", "", "unknown", kCatchAll, "", ""},
      {"telegram", {}, "", "", "unknown", "", kArchive, ""},
      {"foo-bin-git", {src}, "", "o/n", "git_commits", "", "", ""},
      // Suffix "-git" and the well-known names.
      {"foo-git", {src}, "", "o/n", "git_commits", "", "", ""},
      {"foo-git", {}, "", "", "git_commits", "", "", ""},
      {"md4c",
       {GH("/mity/md4c/archive/release-0.5.2.tar.gz")},
       "",
       "mity/md4c",
       "github_release",
       "",
       kArchive,
       "release-"},
      {"md4c-git", {GH("/mity/md4c")}, "", "mity/md4c", "git_commits", "", "", ""},
      {"md4c2", {}, "", "", "unknown", "", kArchive, ""},
      {"steamcmd", {src}, "", "o/n", "http_lastmodified", "", kArchive, ""},
      {"steamcmd", {}, "", "", "http_lastmodified", "", kArchive, ""},
      // Where the repository comes from.
      {"hp", {"https://e.org/x.tar.gz"}, GH("/h/p"), "h/p", "github_release", "", kArchive, ""},
      {"hp-none", {}, "https://e.org", "", "unknown", "", kArchive, ""},
      {"first-source",
       {"https://e.org/a", GH("/a/b/x"), GH("/c/d")},
       GH("/h/p"),
       "a/b",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner-only-then-next",
       {GH("/owner"), GH("/c/d")},
       "",
       "c/d",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner-only-homepage",
       {GH("/owner")},
       GH("/h/p"),
       "h/p",
       "github_release",
       "",
       kArchive,
       ""},
      // Repository shapes.
      {"release",
       {GH("/o/n/releases/download/v1/n-linux.tar.gz")},
       "",
       "o/n",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner", {GH("/owner")}, "", "", "unknown", "", kArchive, ""},
      {"owner-slash", {GH("/owner/")}, "", "", "unknown", "", kArchive, ""},
      {"exact", {GH("/o/n")}, "", "o/n", "github_release", "", kArchive, ""},
      {"dotgit", {GH("/o/n.git")}, "", "o/n.git", "github_release", "", kArchive, ""},
      {"query", {GH("/o/n?tab=readme")}, "", "o/n?tab=readme", "github_release", "", kArchive, ""},
      {"plain-http", {"http://" + kHost + "/o/n"}, "", "o/n", "github_release", "", kArchive, ""},
      {"other-host", {"https://gitlab.example/o/n"}, "", "", "unknown", "", kArchive, ""},
      {"dot-is-literal", {"https://githubxcom/o/n"}, "", "", "unknown", "", kArchive, ""},
  };
  for (const Case& c : cases) {
    PackageInfo info{.Name = c.name,
                     .Version = "1.0",
                     .Sources = c.sources,
                     .Description = "d",
                     .Homepage = c.homepage};
    DetectedPackage got = generator::detectPackageType(c.name, info);
    const std::string where = c.name + (c.sources.empty() ? "" : " " + c.sources.front());
    EXPECT_EQ(got.GitHubRepo, c.repo) << where;
    EXPECT_EQ(got.PackageType, c.type) << where;
    EXPECT_EQ(got.AssetPattern, c.asset) << where;
    EXPECT_EQ(got.URLTemplate, c.url) << where;
    EXPECT_EQ(got.VersionPrefix, c.prefix) << where;
    // The recipe's facts come along unchanged.
    EXPECT_EQ(got.Name, info.Name) << where;
    EXPECT_EQ(got.Version, info.Version) << where;
    EXPECT_EQ(got.Sources, info.Sources) << where;
    EXPECT_EQ(got.Description, info.Description) << where;
    EXPECT_EQ(got.Homepage, info.Homepage) << where;
  }
}

// The name argument decides, not the record's Name field.
TEST(DetectPackageTypeTest, UsesTheNameArgument) {
  PackageInfo info;
  info.Name = "x";
  DetectedPackage got = generator::detectPackageType("x-git", info);
  EXPECT_EQ(got.PackageType, "git_commits");
  EXPECT_EQ(got.URLTemplate, "");
}

}  // namespace
