// The recipe readers on arbitrary text, against a plain re-implementation of
// the line rules written without regular expressions: both readers must read
// exactly the facts it reads (the short one without the homepage), and CR LF
// line endings must read like LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/generator/recipe.h"
#include "internal/util/text.h"

namespace {

using fuzz::Check;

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

generator::PackageInfo Reference(std::string_view text, bool withHomepage) {
  generator::PackageInfo info;
  info.Name = "pkg";
  for (const std::string& raw : fuzz::Split(text, '\n')) {
    const std::string_view line = Trim(raw);
    if (line.starts_with("version=")) Value(line, "version=", info.Version);
    Sources(line, info.Sources);
    if (line.starts_with("desc=")) Value(line, "desc=", info.Description);
    if (withHomepage && line.starts_with("homepage=")) Value(line, "homepage=", info.Homepage);
  }
  return info;
}

void ExpectSame(const generator::PackageInfo& got, const generator::PackageInfo& want,
                const char* what) {
  Check(got.Name == want.Name, what, got.Name);
  Check(got.Version == want.Version, what, got.Version);
  Check(got.Description == want.Description, what, got.Description);
  Check(got.Homepage == want.Homepage, what, got.Homepage);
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
