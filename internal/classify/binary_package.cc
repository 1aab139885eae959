/*
 * Turns a package name into the asset pattern and optional download template that
 * detectBinaryPackage copies into the package, and a repository into the pattern of its release
 * address. Both lookups work on constant data and keep no state.
 */
#include "internal/classify/binary_package.h"

#include "internal/upstream/github.h"

namespace classify {

namespace {

struct NameRule {
  std::string_view needle;  // empty: matches every name
  std::string_view assetPattern;
  // When set, the rule yields a non-empty URLTemplate, so UpdateRule returns before it counts
  // release addresses.
  bool telegramTemplate;
};

// First match wins, so the more specific names come before "code".
constexpr NameRule kNameRules[] = {
    {"telegram", R"(tsetup\..*\.tar\.xz)", true},
    {"discord", R"(.*\.tar\.gz$)", false},
    {"obsidian", R"(.*\.AppImage$)", false},
    {"electron", R"(.*-linux-x64\.zip$)", false},
    {"code", R"(.*\.tar\.gz$)", false},
    {"", R"(.*linux.*\.(tar\.gz|tar\.xz|zip|AppImage)$)", false},
};

std::string OnGitHub(std::string_view path) {
  return std::string(upstream::kHTTPS) + std::string(upstream::kGitHubHost) + std::string(path);
}

// The result is a regular expression, so the path must arrive with its own dots already escaped.
std::string PatternOnGitHub(std::string_view path) {
  return std::string(upstream::kHTTPS) + std::string(upstream::kGitHubHostPattern) +
         std::string(path);
}

}  // namespace

bool IsBinaryPackage(std::string_view name) { return name.ends_with("-bin"); }

BinaryRule BinaryRuleFor(std::string_view name) {
  for (const NameRule& rule : kNameRules) {
    // A case-sensitive substring test: "vscode-bin" takes the "code" rule, while "foo-bin" falls
    // through to the empty needle, which any name contains.
    if (!name.contains(rule.needle)) continue;
    return BinaryRule{
        rule.assetPattern,
        rule.telegramTemplate
            ? OnGitHub("/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz")
            : std::string()};
  }
  return {};  // the last rule matches every name
}

std::string KnownReleaseAddressPattern(std::string_view repo) {
  if (repo == "telegramdesktop/tdesktop") {
    // The tag is one path segment and the version only digits and dots, so tsetup.4.8.1.tar.xz
    // matches but tsetup.4.8.1-beta.tar.xz does not.
    return PatternOnGitHub(
        "/telegramdesktop/tdesktop/releases/download/[^/]+/tsetup\\.[0-9.]+\\.tar\\.xz");
  }
  if (repo == "obsidianmd/obsidian-releases") {
    return PatternOnGitHub(
        "/obsidianmd/obsidian-releases/releases/download/[^/]+/Obsidian-[0-9.]+\\.AppImage");
  }
  return "";
}

}  // namespace classify
