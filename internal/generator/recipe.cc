#include "internal/generator/recipe.h"

#include <re2/re2.h>

#include "internal/generator/patterns.h"
#include "internal/util/file.h"
#include "internal/util/path.h"
#include "internal/util/text.h"

namespace generator {

namespace {

// Compiled once per run: a scan reads tens of thousands of recipes.
struct LinePatterns {
  RE2 version{R"(version=['"]?([^'"]+)['"]?)", RecipePatternOptions()};
  RE2 source{R"(https://[^\s"']+)", RecipePatternOptions()};
  RE2 desc{R"(desc=['"]?([^'"]+)['"]?)", RecipePatternOptions()};
  RE2 homepage{R"(homepage=['"]?([^'"]+)['"]?)", RecipePatternOptions()};
};

const LinePatterns& Patterns() {
  static const LinePatterns patterns;
  return patterns;
}

constexpr std::string_view kHTTPS = "https://";

// Sets `field` to the value group when the pattern matches anywhere in the
// line; a later "key=" in a comment may be the one that matches.
void TakeValue(std::string_view line, const RE2& re, std::string& field) {
  re2::StringPiece value;
  if (RE2::PartialMatch(line, re, &value)) field.assign(value.data(), value.size());
}

// Appends every address on the line, left to right. No address can start
// before an "https://", so RE2 only sees the text from there on.
void TakeSources(std::string_view line, const RE2& re, std::vector<std::string>& sources) {
  size_t pos = line.find(kHTTPS);
  while (pos != std::string_view::npos) {
    re2::StringPiece match;
    if (!re.Match(line, pos, line.size(), RE2::UNANCHORED, &match, 1)) return;
    sources.emplace_back(match.data(), match.size());
    pos = line.find(kHTTPS, static_cast<size_t>(match.data() + match.size() - line.data()));
  }
}

}  // namespace

std::string packageNameOf(std::string_view recipePath) {
  return util::BaseName(util::DirName(recipePath));
}

PackageInfo parseRecipe(std::string name, std::string_view text, bool withHomepage) {
  const LinePatterns& re = Patterns();
  PackageInfo info;
  info.Name = std::move(name);
  for (;;) {
    const size_t nl = text.find('\n');
    const std::string_view line = util::TrimSpace(text.substr(0, nl));
    if (line.starts_with("version=")) TakeValue(line, re.version, info.Version);
    // The host alone cannot give an address: every match begins with "https://".
    if (line.find(kHTTPS) != std::string_view::npos) TakeSources(line, re.source, info.Sources);
    if (line.starts_with("desc=")) TakeValue(line, re.desc, info.Description);
    if (withHomepage && line.starts_with("homepage=")) TakeValue(line, re.homepage, info.Homepage);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return info;
}

util::Result<PackageInfo> analyzePackage(const std::string& path) {
  std::string text = TRY(util::ReadFile(path));
  return parseRecipe(packageNameOf(path), text, true);
}

PackageInfo analyzePackageFile(const std::string& path) {
  util::Result<std::string> text = util::ReadFile(path);
  if (!text) return PackageInfo{.Name = packageNameOf(path)};
  return parseRecipe(packageNameOf(path), *text, false);
}

}  // namespace generator
