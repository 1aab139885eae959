#include "internal/recipe/recipe.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>

#include "internal/recipe/checksums.h"
#include "internal/recipe/download_address.h"
#include "internal/recipe/download_host.h"
#include "internal/recipe/regex_options.h"
#include "internal/recipe/version_helper.h"
#include "internal/upstream/github.h"
#include "internal/util/file.h"
#include "internal/util/path.h"
#include "internal/util/text.h"

namespace recipe {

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

// Offset of "https://" in `text` at or after `from`, or npos. Recipes are
// full of "h" but have few ":", so the colon is what is searched for.
size_t FindHTTPS(std::string_view text, size_t from) {
  constexpr size_t kColon = 5;  // "https" before it, "//" after it
  for (size_t c = from + kColon; c + 3 <= text.size();) {
    const void* hit = std::memchr(text.data() + c, ':', text.size() - 2 - c);
    if (hit == nullptr) break;
    c = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (text.compare(c - kColon, upstream::kHTTPS.size(), upstream::kHTTPS) == 0) return c - kColon;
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
  while (MatchAt(line, upstream::kHTTPS, re, from, &match, 1)) {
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

// Whether only white space stands between the start of the line and `at`.
// It walks back from `at` and stops at the first other character, so the
// many "=" of one long line cost no more than the line.
[[gnu::always_inline]] inline bool OnlySpaceBefore(std::string_view text, size_t at) {
  while (at > 0 && text[at - 1] != '\n') {
    if (static_cast<unsigned char>(text[at - 1]) < 0x80) {
      if (!util::IsASCIISpace(text[at - 1])) return false;
      --at;
      continue;
    }
    // The sequence that ends here: back to its lead byte, at most four bytes.
    size_t lead = at - 1;
    while (lead > 0 && at - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    const util::Rune r = util::DecodeRune(text.substr(lead, at - lead));
    if (!r.valid || r.size != at - lead || !util::IsSpace(r.value)) return false;
    at = lead;
  }
  return true;
}

// The name of the assignment "NAME=..." whose "=" is at `eq`, when only white
// space stands before the name on its line; empty otherwise. Walking back
// from the "=" rejects most of a recipe's "=" (options, comparisons) after a
// character or two. Both are inlined in the loop over every "=" of a
// recipe, where calls cost 3% of the reading.
[[gnu::always_inline]] inline std::string_view AssignedName(std::string_view text, size_t eq) {
  size_t start = eq;
  while (start > 0 && IsVariableNameChar(text[start - 1])) --start;
  if (start == eq || !IsVariableNameStart(text[start])) return {};
  const std::string_view name = text.substr(start, eq - start);
  // An option ("--prefix=") or a sum ("+=") ends here.
  if (start > 0 && static_cast<unsigned char>(text[start - 1]) < 0x80 &&
      !util::IsASCIISpace(text[start - 1])) {
    return {};
  }
  return OnlySpaceBefore(text, start) ? name : std::string_view();
}

// Those of `names` that one line of the recipe assigns, simple or not. Only
// a recipe with a candidate for a version helper is read for this, a second
// time.
[[gnu::cold]] std::vector<std::string_view> OnlyAssignedOnce(std::string_view text,
                                                             std::vector<std::string_view> names) {
  if (names.empty()) return names;
  std::unordered_map<std::string_view, size_t> lines;
  for (std::string_view name : names) lines[name] = 0;
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    if (const auto it = lines.find(AssignedName(text, eq)); it != lines.end()) ++it->second;
  }
  std::erase_if(names, [&](std::string_view name) { return lines[name] != 1; });
  return names;
}

// How the lines that may hold a download address are read (full reader
// only): their variables expanded, a version helper taken for the version,
// and, when the recipe may have two SHA-256 sums, every versioned download
// noted.
struct AddressSearch {
  VariableExpander& expander;
  const RecipeVariables& vars;
  VersionedDownloads* versioned;  // null: not looked for
};

// Nothing more to learn from the lines: a download address is known, and the
// versioned downloads, if looked for, are several.
bool SearchDone(const AddressSearch& search, const PackageInfo& info) {
  return !info.DownloadAddress.empty() &&
         (search.versioned == nullptr || search.versioned->several());
}

// Takes `address` as the download address when it is one; else notes a git
// clone passed over, and the first registry download address.
void TakeDownloadPart(std::string_view address, std::vector<std::string>& helpers,
                      PackageInfo& info) {
  if (IsDownloadAddress(address)) {
    info.DownloadAddress = address;
    info.DownloadHelpers = std::move(helpers);
  } else if (IsCloneAddress(address)) {
    info.CloneAddress = true;
  } else if (info.RegistryAddress.empty() && IsRegistryDownloadAddress(address)) {
    info.RegistryAddress = address;
    info.RegistryHelpers = std::move(helpers);
  }
}

// One address of a line, up to its first ")" (the end of an unquoted array).
void TakeAddress(std::string_view address, const AddressSearch& search, PackageInfo& info) {
  std::string_view cut = address.substr(0, address.find(')'));
  std::string withHelpers;
  std::vector<std::string> helpers;
  if (search.vars.HasVersionHelpers()) {
    withHelpers = WithHelpersAsVersion(cut, search.vars, helpers);
    cut = withHelpers;
  }
  if (info.DownloadAddress.empty()) TakeDownloadPart(cut, helpers, info);
  if (search.versioned != nullptr) search.versioned->Add(cut);
}

// The repository `address` names once the recipe's variables are expanded
// in it.
std::string RepositoryNamed(std::string_view address, VariableExpander& expander) {
  std::string expanded;
  const std::optional<upstream::GitHubRepository> repo =
      upstream::RepositoryOf(expander.Expand(address, expanded) ? expanded : address);
  return repo ? repo->FullName() : "";
}

// What the line at [start, end) says: its addresses, and, while the search
// is not done, what it downloads. The version variable is never expanded, so
// only a line with a "$" can hold a download address (full reader only:
// `search` is null for the short one).
void TakeAddresses(std::string_view text, size_t start, size_t end, bool hasAddress,
                   const AddressSearch* search, PackageInfo& info) {
  const LinePatterns& re = Patterns();
  const std::string_view line = util::TrimSpace(text.substr(start, end - start));
  const size_t first = info.Sources.size();
  if (hasAddress) TakeSources(line, re.source, info.Sources);
  // What a comment names is not what the recipe downloads.
  if (search == nullptr || SearchDone(*search, info) || line.find('$') == std::string_view::npos ||
      line.starts_with('#')) {
    return;
  }
  const bool registryBefore = !info.RegistryAddress.empty();
  const bool downloadBefore = !info.DownloadAddress.empty();
  thread_local std::string expanded;  // one buffer for all lines
  expanded.clear();
  if (search->expander.Expand(line, expanded)) {
    re2::StringPiece match;
    for (size_t from = 0; !SearchDone(*search, info) &&
                          MatchAt(expanded, upstream::kHTTPS, re.source, from, &match, 1);) {
      from = static_cast<size_t>(match.data() + match.size() - expanded.data());
      TakeAddress(std::string_view(match.data(), match.size()), *search, info);
    }
  } else {
    // Nothing to expand: the line's addresses are its sources.
    for (size_t i = first; i < info.Sources.size() && !SearchDone(*search, info); ++i) {
      TakeAddress(info.Sources[i], *search, info);
    }
  }
  // A registry address on the GitHub address's own line does not come before it.
  if (!registryBefore && !downloadBefore && !info.DownloadAddress.empty()) {
    info.RegistryAddress.clear();
    info.RegistryHelpers.clear();
  }
}

// The lines that assign: the version, description and homepage values, and
// (full reader) the simple variables and the checksum arrays.
void TakeAssignments(std::string_view text, bool full, PackageInfo& info, RecipeVariables& vars,
                     ChecksumArrays& sums) {
  const LinePatterns& re = Patterns();
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    const std::string_view key = AssignedName(text, eq);
    if (key.empty()) continue;
    const size_t start = eq - key.size();
    const std::string_view line = util::TrimSpace(text.substr(start, LineEnd(text, eq) - start));
    if (key == "version") {
      TakeValue(line, "version=", re.version, info.Version);
    } else if (key == "desc") {
      TakeValue(line, "desc=", re.desc, info.Description);
    } else if (key == "homepage" && full) {
      TakeValue(line, "homepage=", re.homepage, info.Homepage);
    }
    if (full) {
      const std::string_view value = line.substr(key.size() + 1);
      TakeVariable(vars, key, value, start == 0 || text[start - 1] == '\n');
      sums.Take(key, value);
    }
  }
}

// The lines with an address, and (full reader: `search` set) those with a
// reference to a variable that may form one. The host alone cannot give an
// address: every match begins with "https://".
void TakeAddressLines(std::string_view text, const RecipeVariables& vars,
                      const AddressSearch* search, PackageInfo& info) {
  constexpr size_t npos = std::string_view::npos;
  size_t https = FindHTTPS(text, 0);
  size_t forming = search != nullptr ? FindAddressPartReference(text, 0, vars) : npos;
  while (https != npos || forming != npos) {
    const size_t at = std::min(https, forming);
    const size_t end = LineEnd(text, at);
    TakeAddresses(text, LineStart(text, at), end, https < end, search, info);
    if (https < end) https = FindHTTPS(text, end);
    if (forming < end) {
      forming = !SearchDone(*search, info) ? FindAddressPartReference(text, end, vars) : npos;
    }
  }
}

}  // namespace

// The rules look at few places of a recipe: a key at the start of a line,
// which always has its "=" right after it, and addresses, which always
// start with "https://" (or, for the download address, come from a line with
// a "$"). So instead of visiting every line, the text is searched for "=",
// for addresses and for "$", and only the lines there are trimmed and
// matched, which saves much of the run (bench/README.md). Each rule sets its
// own field and the places are taken in text order, so the result is that of
// applying every rule to every line.
PackageInfo ParseRecipe(std::string name, std::string_view text, Reader reader) {
  PackageInfo info;
  info.Name = std::move(name);
  RecipeVariables vars;
  ChecksumArrays sums(text);
  TakeAssignments(text, reader != Reader::kShort, info, vars, sums);
  if (reader == Reader::kShort) {
    TakeAddressLines(text, vars, nullptr, info);
    return info;
  }

  MarkVersionHelpers(vars, OnlyAssignedOnce(text, VersionHelperCandidates(vars, info.Version)));
  VariableExpander expander(vars, text.size());
  // Only a recipe whose sha256sums may hold two sums can check two versioned
  // downloads; the sums are counted when there are two.
  VersionedDownloads versioned;
  const AddressSearch search{expander, vars, sums.MayHoldTwoSHA256Sums() ? &versioned : nullptr};
  TakeAddressLines(text, vars, &search, info);

  info.OtherAlgorithmSums = sums.otherAlgorithm();
  info.SeveralVersionedDownloads = versioned.several() && sums.SHA256Sums() >= 2;
  if (!info.DownloadAddress.empty()) info.CloneAddress = false;
  for (const std::string& source : info.Sources) {
    info.SourceRepository = RepositoryNamed(source, expander);
    if (!info.SourceRepository.empty()) break;
  }
  info.HomepageRepository = RepositoryNamed(info.Homepage, expander);
  if (reader == Reader::kFullAndHost) info.DownloadHost = DownloadHostOf(text, expander);
  return info;
}

std::string PackageNameOf(std::string_view recipePath) {
  // A directory part that ends in a name keeps it when the path is cleaned:
  // it is taken as it stands, without the copies cleaning makes (a fifth of
  // the walk's own work).
  std::string_view dir = recipePath.substr(0, recipePath.rfind('/'));
  if (dir.size() == recipePath.size()) dir = {};
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  const std::string_view last = dir.substr(std::min(dir.rfind('/') + 1, dir.size()));
  if (!last.empty() && last != "." && last != "..") return std::string(last);
  return util::BaseName(util::DirName(recipePath));
}

namespace {

// The rules applied to a text read. A recipe too large for the memory left
// fails as a read, whether the read or the rules ran out.
util::Result<PackageInfo> ReadPackage(const std::string& path, util::Result<std::string>&& text,
                                      Reader reader) {
  if (!text) return std::unexpected(std::move(text).error());
  try {
    return ParseRecipe(PackageNameOf(path), *text, reader);
  } catch (const std::bad_alloc&) {
    return std::unexpected(util::ReadOutOfMemory(path));
  }
}

}  // namespace

util::Result<PackageInfo> analyzePackage(const std::string& path, util::Result<std::string>&& text,
                                         bool downloadHost) {
  return ReadPackage(path, std::move(text), downloadHost ? Reader::kFullAndHost : Reader::kFull);
}

PackageInfo analyzePackageFile(const std::string& path, util::Result<std::string>&& text) {
  util::Result<PackageInfo> info = ReadPackage(path, std::move(text), Reader::kShort);
  return info ? std::move(*info) : NamedOnly(PackageNameOf(path));
}

}  // namespace recipe
