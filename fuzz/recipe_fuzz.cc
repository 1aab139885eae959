// The recipe readers on arbitrary text, against a plain re-implementation of
// the line rules written without regular expressions, which visits every
// line and expands every one: both readers must read exactly the facts it
// reads (the short one without the homepage and the upstream), and CR LF
// line endings must read like LF.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/generator/recipe.h"
#include "internal/util/text.h"

namespace {

using fuzz::Check;
using fuzz::Contains;

// The set of white-space characters is shared; how the reader trims with it is
// what is checked.
using util::IsSpace;

// Trims white space at both ends. An invalid byte is not space and stops
// the trimming, from either side.
std::string_view Trim(std::string_view s) {
  while (!s.empty()) {
    const size_t n = fuzz::ValidSequence(s);
    if (n == 0 || !IsSpace(fuzz::CodePoint(s, n))) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // The last sequence: back to its lead byte, at most four bytes.
    size_t start = s.size() - 1;
    const size_t limit = s.size() >= 4 ? s.size() - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t n = fuzz::ValidSequence(s.substr(start));
    if (n == 0 || start + n != s.size() || !IsSpace(fuzz::CodePoint(s.substr(start), n))) break;
    s.remove_suffix(n);
  }
  return s;
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// "key=['\"]?([^'\"]+)['\"]?" anywhere in the line, leftmost match first.
bool Value(std::string_view line, std::string_view key, std::string& field) {
  for (size_t p = line.find(key); p != std::string_view::npos; p = line.find(key, p + 1)) {
    size_t from = p + key.size();
    if (from < line.size() && IsQuote(line[from])) ++from;
    size_t to = from;
    while (to < line.size() && !IsQuote(line[to])) ++to;
    if (to > from) {
      field.assign(line.substr(from, to - from));
      return true;
    }
  }
  return false;
}

// Every "https://[^\\s\"']+" of the line, left to right, not overlapping.
void Sources(std::string_view line, std::vector<std::string>& out) {
  constexpr std::string_view kScheme = "https://";
  size_t p = line.find(kScheme);
  while (p != std::string_view::npos) {
    size_t end = p + kScheme.size();
    while (end < line.size() &&
           std::string_view(" \t\n\f\r\"'").find(line[end]) == std::string_view::npos) {
      ++end;
    }
    if (end == p + kScheme.size()) {
      p = line.find(kScheme, p + 1);
      continue;
    }
    out.emplace_back(line.substr(p, end - p));
    p = line.find(kScheme, end);
  }
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

struct Variable {
  std::string value;
  bool literal;
};
using Variables = std::map<std::string, Variable, std::less<>>;

// "NAME=" at the start of the trimmed line, the rest one word.
void TakeVariable(std::string_view line, Variables& vars) {
  size_t n = 0;
  while (n < line.size() && IsNameChar(line[n])) ++n;
  if (n == 0 || !IsNameStart(line[0]) || n == line.size() || line[n] != '=') return;
  std::string_view value = line.substr(n + 1);
  const auto quoted = [&](char q) {
    return value.size() >= 2 && value.front() == q && value.back() == q;
  };
  bool literal = false;
  if (quoted('\'')) {
    value = value.substr(1, value.size() - 2);
    if (Contains(value, "'")) return;
    literal = true;
  } else if (quoted('"')) {
    value = value.substr(1, value.size() - 2);
    if (Contains(value, "\"") || Contains(value, "`") || Contains(value, "$(")) return;
  } else if (value.find_first_of(" \t\n\v\f\r'\"`(") != std::string_view::npos) {
    return;
  }
  vars[std::string(line.substr(0, n))] = Variable{std::string(value), literal};
}

std::string Expand(std::string_view text, const Variables& vars, int depth = 0) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '$') {
      const bool braced = i + 1 < text.size() && text[i + 1] == '{';
      size_t s = i + (braced ? 2 : 1), e = s;
      while (e < text.size() && IsNameChar(text[e])) ++e;
      const bool ok =
          e > s && IsNameStart(text[s]) && (!braced || (e < text.size() && text[e] == '}'));
      const std::string_view name = text.substr(s, e - s);
      const auto var = ok && name != "version" && depth < 8 ? vars.find(name) : vars.end();
      if (var != vars.end()) {
        out += var->second.literal ? var->second.value : Expand(var->second.value, vars, depth + 1);
        i = e + (braced ? 1 : 0);
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

bool IsRepoChar(char c) { return IsNameChar(c) || c == '.' || c == '-'; }

// "owner/name" of an address on the web host or codeload, and whether it is a
// clone (".git"); empty when it names none.
std::string Repository(std::string_view a, bool* clone = nullptr) {
  constexpr std::string_view kWeb = "https://github.com/", kLoad = "https://codeload.github.com/";
  size_t p = a.starts_with(kWeb) ? kWeb.size() : a.starts_with(kLoad) ? kLoad.size() : 0;
  if (p == 0) return "";
  const size_t o = p;
  while (p < a.size() && IsRepoChar(a[p])) ++p;
  if (p == o || p == a.size() || a[p] != '/') return "";
  const size_t n = ++p;
  while (p < a.size() && IsRepoChar(a[p])) ++p;
  if (p < a.size() && (a[p] == '$' || a[p] == '{')) return "";
  std::string_view name = a.substr(n, p - n);
  const bool git = name.ends_with(".git");
  if (git) name.remove_suffix(4);
  if (name.empty()) return "";
  if (clone != nullptr) *clone = git;
  return std::string(a.substr(o, n - 1 - o)) + "/" + std::string(name);
}

bool IsDownload(std::string_view a) {
  bool clone = false;
  if (Repository(a, &clone).empty() || clone || Contains(a, "#")) return false;
  size_t versions = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != '$') continue;
    const bool bare =
        a.compare(i, 8, "$version") == 0 && (i + 8 == a.size() || !IsNameChar(a[i + 8]));
    if (a.compare(i, 10, "${version}") != 0 && !bare) return false;
    ++versions;
  }
  return versions > 0;
}

generator::PackageInfo Reference(std::string_view text, bool full) {
  generator::PackageInfo info;
  info.Name = "pkg";
  Variables vars;
  std::vector<std::string_view> lines;
  const std::vector<std::string> raw = fuzz::Split(text, '\n');
  for (const std::string& r : raw) {
    const std::string_view line = Trim(r);
    lines.push_back(line);
    if (line.starts_with("version=")) Value(line, "version=", info.Version);
    Sources(line, info.Sources);
    if (line.starts_with("desc=")) Value(line, "desc=", info.Description);
    if (full && line.starts_with("homepage=")) Value(line, "homepage=", info.Homepage);
    TakeVariable(line, vars);
  }
  if (!full) return info;
  for (size_t i = 0; i < lines.size() && info.DownloadAddress.empty(); ++i) {
    std::vector<std::string> addresses;
    Sources(Expand(lines[i], vars), addresses);
    for (const std::string& a : addresses) {
      const std::string cut = a.substr(0, a.find(')'));
      if (IsDownload(cut)) {
        info.DownloadAddress = cut;
        break;
      }
    }
  }
  for (const std::string& s : info.Sources) {
    info.SourceRepository = Repository(Expand(s, vars));
    if (!info.SourceRepository.empty()) break;
  }
  info.HomepageRepository = Repository(Expand(info.Homepage, vars));
  return info;
}

void ExpectSame(const generator::PackageInfo& got, const generator::PackageInfo& want,
                const char* what) {
  Check(got.Name == want.Name, what, got.Name);
  Check(got.Version == want.Version, what, got.Version);
  Check(got.Description == want.Description, what, got.Description);
  Check(got.Homepage == want.Homepage, what, got.Homepage);
  Check(got.DownloadAddress == want.DownloadAddress, what, got.DownloadAddress);
  Check(got.SourceRepository == want.SourceRepository, what, got.SourceRepository);
  Check(got.HomepageRepository == want.HomepageRepository, what, got.HomepageRepository);
  Check(got.Sources.size() == want.Sources.size(), what, "number of sources");
  for (size_t i = 0; i < got.Sources.size(); ++i)
    Check(got.Sources[i] == want.Sources[i], what, got.Sources[i]);
}

std::string WithCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const generator::PackageInfo full = generator::parseRecipe("pkg", text, true);
  ExpectSame(full, Reference(text, true), "the full reader follows the line rules");
  ExpectSame(generator::parseRecipe("pkg", text, false), Reference(text, false),
             "the short reader follows the line rules without the homepage");
  ExpectSame(generator::parseRecipe("pkg", WithCRLF(text), true), full,
             "CR LF line endings read like LF");
  return 0;
}
