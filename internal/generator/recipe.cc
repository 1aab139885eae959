#include "internal/generator/recipe.h"

#include <re2/re2.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "internal/generator/regex_options.h"
#include "internal/util/path.h"
#include "internal/util/text.h"

namespace generator {

namespace {

// Compiled once per run: a scan reads tens of thousands of recipes.
struct LinePatterns {
  RE2 version{R"(version=['"]?([^'"]+)['"]?)", RecipeRegexOptions()};
  RE2 source{R"(https://[^\s"']+)", RecipeRegexOptions()};
  RE2 desc{R"(desc=['"]?([^'"]+)['"]?)", RecipeRegexOptions()};
  RE2 homepage{R"(homepage=['"]?([^'"]+)['"]?)", RecipeRegexOptions()};
};

const LinePatterns& Patterns() {
  static const LinePatterns patterns;
  return patterns;
}

constexpr std::string_view kHTTPS = "https://";

// Offset of "https://" in `text` at or after `from`, or npos. Recipes are
// full of "h" but have few ":", so the colon is what is searched for.
size_t FindHTTPS(std::string_view text, size_t from) {
  constexpr size_t kColon = 5;  // "https" before it, "//" after it
  for (size_t c = from + kColon; c + 3 <= text.size();) {
    const void* hit = std::memchr(text.data() + c, ':', text.size() - 2 - c);
    if (hit == nullptr) break;
    c = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (text.compare(c - kColon, kHTTPS.size(), kHTTPS) == 0) return c - kColon;
    ++c;
  }
  return std::string_view::npos;
}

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

size_t LineStart(std::string_view text, size_t pos) {
  const size_t nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

size_t LineEnd(std::string_view text, size_t pos) {
  const size_t nl = text.find('\n', pos);
  return nl == std::string_view::npos ? text.size() : nl;
}

struct KeyRule {
  std::string_view key;  // "version=", as the trimmed line must begin
  RE2 LinePatterns::*pattern;
  std::string PackageInfo::*field;
};

constexpr KeyRule kKeyRules[] = {
    {"version=", &LinePatterns::version, &PackageInfo::Version},
    {"desc=", &LinePatterns::desc, &PackageInfo::Description},
    {"homepage=", &LinePatterns::homepage, &PackageInfo::Homepage},
};

}  // namespace

// The rules look at few places of a recipe: a key at the start of a line,
// which always has its "=" right after it, and addresses, which always
// start with "https://". So instead of visiting every line, the text is
// searched for "=" and for addresses, and only the lines there are trimmed
// and matched. Each rule sets its own field and the places are taken in
// text order, so the result is that of applying every rule to every line.
PackageInfo parseRecipe(std::string name, std::string_view text, bool withHomepage) {
  const LinePatterns& re = Patterns();
  PackageInfo info;
  info.Name = std::move(name);
  const size_t nRules = withHomepage ? std::size(kKeyRules) : std::size(kKeyRules) - 1;

  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    const char last = eq > 0 ? text[eq - 1] : '\0';
    for (size_t k = 0; k < nRules; ++k) {
      const KeyRule& rule = kKeyRules[k];
      // The letter before "=" tells which key it could end.
      if (rule.key[rule.key.size() - 2] != last || eq + 1 < rule.key.size()) continue;
      const size_t keyStart = eq + 1 - rule.key.size();
      if (text.compare(keyStart, rule.key.size(), rule.key) != 0) continue;
      // Only white space may stand before the key on its line, so the
      // trimmed line begins with the key.
      const size_t start = LineStart(text, keyStart);
      if (!util::TrimSpace(text.substr(start, keyStart - start)).empty()) break;
      const std::string_view line =
          util::TrimSpace(text.substr(keyStart, LineEnd(text, eq) - keyStart));
      TakeValue(line, rule.key, re.*rule.pattern, info.*rule.field);
      break;  // the keys do not end one another ("desc=" is not a tail of the others)
    }
  }

  // The host alone cannot give an address: every match begins with "https://".
  for (size_t https = FindHTTPS(text, 0); https != std::string_view::npos;) {
    const size_t start = LineStart(text, https);
    const size_t end = LineEnd(text, https);
    TakeSources(util::TrimSpace(text.substr(start, end - start)), re.source, info.Sources);
    https = FindHTTPS(text, end);
  }
  return info;
}

std::string packageNameOf(std::string_view recipePath) {
  // The walk hands over clean paths, where the parent's name is the element
  // before the last one: two cleanings of the path saved per recipe.
  const size_t last = recipePath.rfind('/');
  if (last != std::string_view::npos && last > 0) {
    const size_t prev = recipePath.rfind('/', last - 1);
    const size_t start = prev == std::string_view::npos ? 0 : prev + 1;
    const std::string_view parent = recipePath.substr(start, last - start);
    if (!parent.empty() && parent != "." && parent != "..") return std::string(parent);
  }
  return util::BaseName(util::DirName(recipePath));
}

namespace {

// The text read and the rules applied. A recipe too large for the memory
// left fails as a read, whichever of the two ran out.
util::Result<PackageInfo> readPackage(const RecipeFile& file, bool withHomepage) {
  try {
    const std::string text = TRY(readRecipeText(file));
    return parseRecipe(packageNameOf(file.path), text, withHomepage);
  } catch (const std::bad_alloc&) {
    return util::Fail("read " + file.path + ": " + std::strerror(ENOMEM));
  }
}

}  // namespace

util::Result<PackageInfo> analyzePackage(const RecipeFile& file) { return readPackage(file, true); }

util::Result<PackageInfo> analyzePackageFile(const RecipeFile& file) {
  util::Result<PackageInfo> info = readPackage(file, false);
  if (!info && outOfResources(info.error())) return info;
  if (!info) return namedOnly(packageNameOf(file.path));
  return info;
}

}  // namespace generator
