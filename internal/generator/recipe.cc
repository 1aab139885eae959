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

// A match of these patterns can only begin where their literal start stands
// in the line, so the leftmost match is the first of those places where the
// pattern matches anchored. Anchored matching lets RE2 use its one-pass
// matcher instead of searching the whole line.
bool MatchAt(std::string_view line, std::string_view start, const RE2& re, size_t from,
             re2::StringPiece* groups, int ngroups) {
  for (size_t pos = line.find(start, from); pos != std::string_view::npos;
       pos = line.find(start, pos + 1)) {
    if (re.Match(line, pos, line.size(), RE2::ANCHOR_START, groups, ngroups)) return true;
  }
  return false;
}

// Sets `field` to the value group of the leftmost match; a later "key=" in a
// comment may be the one that matches.
void TakeValue(std::string_view line, std::string_view key, const RE2& re, std::string& field) {
  re2::StringPiece groups[2];
  if (MatchAt(line, key, re, 0, groups, 2)) field.assign(groups[1].data(), groups[1].size());
}

// Appends every address on the line, left to right, without overlap.
void TakeSources(std::string_view line, const RE2& re, std::vector<std::string>& sources) {
  re2::StringPiece match;
  size_t from = 0;
  while (MatchAt(line, kHTTPS, re, from, &match, 1)) {
    sources.emplace_back(match.data(), match.size());
    from = static_cast<size_t>(match.data() + match.size() - line.data());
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
    if (line.starts_with("version=")) TakeValue(line, "version=", re.version, info.Version);
    // The host alone cannot give an address: every match begins with "https://".
    if (line.find(kHTTPS) != std::string_view::npos) TakeSources(line, re.source, info.Sources);
    if (line.starts_with("desc=")) TakeValue(line, "desc=", re.desc, info.Description);
    if (withHomepage && line.starts_with("homepage="))
      TakeValue(line, "homepage=", re.homepage, info.Homepage);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return info;
}

namespace {

// Recipes are parsed and dropped, so one buffer serves the whole run instead
// of a fresh allocation per file; an unusually large one is not kept.
class RecipeBuffer {
 public:
  RecipeBuffer() : buf_(Shared()) {}
  ~RecipeBuffer() {
    if (buf_.capacity() > kKeep) std::string().swap(buf_);
  }
  std::string& text() { return buf_; }

 private:
  static constexpr size_t kKeep = 1 << 20;
  static std::string& Shared() {
    thread_local std::string buf;
    return buf;
  }
  std::string& buf_;
};

}  // namespace

util::Result<PackageInfo> analyzePackage(const std::string& path) {
  RecipeBuffer buf;
  TRY(util::ReadFileInto(path, buf.text()));
  return parseRecipe(packageNameOf(path), buf.text(), true);
}

PackageInfo analyzePackageFile(const std::string& path) {
  RecipeBuffer buf;
  if (!util::ReadFileInto(path, buf.text())) return PackageInfo{.Name = packageNameOf(path)};
  return parseRecipe(packageNameOf(path), buf.text(), false);
}

}  // namespace generator
