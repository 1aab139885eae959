/*
 * Sorts a package by name and GitHub address into a type, and sets the URL template and asset
 * pattern that go with it. The address gives a first type, then the name's suffix picks the branch
 * that may replace it. Placeholders such as {tag} stay in the templates as plain text.
 */
#include "internal/generator/classifier.h"

#include <re2/re2.h>

#include <string_view>

#include "internal/generator/github.h"
#include "internal/generator/regex_options.h"

namespace generator {

namespace {

const RE2& RepoPattern() {
  // The name part ends at the next slash, so a path a/b/archive/v1.tar.gz after the host gives
  // "a/b".
  static const RE2 re(std::string(kGitHubHostPattern) + "/([^/]+/[^/]+)", RecipeRegexOptions());
  return re;
}

// Owner and name from the first GitHub address in `text`, if any.
bool FindRepo(std::string_view text, std::string& repo) {
  re2::StringPiece group;
  if (!RE2::PartialMatch(text, RepoPattern(), &group)) return false;
  repo.assign(group.data(), group.size());
  return true;
}

struct BinaryRule {
  std::string_view needle;  // empty: matches every name
  std::string_view assetPattern;
  bool telegramTemplate;
};

// First match wins, so the more specific names come before "code".
constexpr BinaryRule kBinaryRules[] = {
    {"telegram", R"(tsetup\..*\.tar\.xz)", true},
    {"discord", R"(.*\.tar\.gz$)", false},
    {"obsidian", R"(.*\.AppImage$)", false},
    {"electron", R"(.*-linux-x64\.zip$)", false},
    {"code", R"(.*\.tar\.gz$)", false},
    {"", R"(.*linux.*\.(tar\.gz|tar\.xz|zip|AppImage)$)", false},
};

const std::string& TelegramTemplate() {
  static const std::string url =
      "https://" + std::string(kGitHubHost) +
      "/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz";
  return url;
}

const std::string& ArchiveTemplate() {
  static const std::string url =
      "https://" + std::string(kGitHubHost) + "/{repo}/archive/{tag}.tar.gz";
  return url;
}

}  // namespace

DetectedPackage detectPackageType(const std::string& name, PackageInfo info) {
  DetectedPackage pkg;
  // Assigns only the base part; the fields DetectedPackage adds keep their initial values.
  static_cast<PackageInfo&>(pkg) = std::move(info);
  pkg.PackageType = "unknown";

  bool found = false;
  for (const std::string& source : pkg.Sources) {
    if (FindRepo(source, pkg.GitHubRepo)) {
      found = true;
      break;
    }
  }
  // The homepage is a fallback, read only when no source matched.
  if (!found && !pkg.Homepage.empty()) found = FindRepo(pkg.Homepage, pkg.GitHubRepo);
  if (found) pkg.PackageType = "github_release";

  const std::string_view n = name;
  if (n.ends_with("-bin")) {
    detectBinaryPackage(name, pkg);
  } else if (n.ends_with("-git")) {
    // Replaces "github_release" even when an address was found; GitHubRepo keeps its value.
    pkg.PackageType = "git_commits";
  } else {
    pkg.URLTemplate = ArchiveTemplate();
    if (n == "md4c") {
      pkg.VersionPrefix = "release-";
    } else if (n == "steamcmd") {
      pkg.PackageType = "http_lastmodified";
    }
  }
  return pkg;
}

void detectBinaryPackage(const std::string& name, DetectedPackage& pkg) {
  for (const BinaryRule& rule : kBinaryRules) {
    // Matches anywhere in the name: "opencode-bin" takes the "code" row. The empty needle is found
    // at 0, so the last row catches the rest.
    if (name.find(rule.needle) == std::string::npos) continue;
    pkg.AssetPattern = rule.assetPattern;
    pkg.URLTemplate = rule.telegramTemplate ? TelegramTemplate() : std::string();
    return;
  }
}

}  // namespace generator
