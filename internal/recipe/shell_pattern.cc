#include "internal/recipe/shell_pattern.h"

#include <algorithm>
#include <utility>

#include "internal/util/text.h"

namespace recipe {

namespace {

constexpr uint32_t kInvalidByte = 0x110000;

// The character at `at` (not past the end) and its length in bytes.
uint32_t CharAt(std::string_view text, size_t at, size_t& size) {
  const util::Rune r = util::DecodeRune(text.substr(at));
  size = r.size;
  return r.valid ? static_cast<uint32_t>(r.value)
                 : kInvalidByte + static_cast<unsigned char>(text[at]);
}

// "[" followed by one of these inside a set opens a class.
bool OpensClass(std::string_view text, size_t at) {
  return text[at] == '[' && at + 1 < text.size() &&
         (text[at + 1] == ':' || text[at + 1] == '.' || text[at + 1] == '=');
}

// A character of a set at `at`, "\" escaping; `at` moves past it.
uint32_t SetChar(std::string_view text, size_t& at) {
  size_t size = 0;
  if (text[at] == '\\' && at + 1 < text.size()) ++at;
  const uint32_t c = CharAt(text, at, size);
  at += size;
  return c;
}

}  // namespace

Characters::Characters(std::string_view text) {
  offsets_.reserve(text.size() + 1);
  values_.reserve(text.size());
  for (size_t at = 0, size = 0; at < text.size(); at += size) {
    offsets_.push_back(static_cast<uint32_t>(at));
    values_.push_back(CharAt(text, at, size));
  }
  offsets_.push_back(static_cast<uint32_t>(text.size()));
}

std::optional<ShellPattern> ShellPattern::Parse(std::string_view text) {
  ShellPattern p;
  for (size_t at = 0, size = 0; at < text.size();) {
    switch (text[at]) {
      case '*':
        if (p.elements_.empty() || p.elements_.back().kind != Element::kStar) {
          p.elements_.push_back({Element::kStar, 0});
        }
        ++at;
        continue;
      case '?':
        p.elements_.push_back({Element::kAny, 0});
        ++at;
        break;
      case '[': {
        Set set;
        size_t j = at + 1;
        if (j < text.size() && (text[j] == '!' || text[j] == '^')) {
          set.negated = true;
          ++j;
        }
        for (bool first = true;; first = false) {
          if (j == text.size() || OpensClass(text, j)) return std::nullopt;
          if (text[j] == ']' && !first) break;
          const uint32_t lo = SetChar(text, j);
          uint32_t hi = lo;
          if (j + 1 < text.size() && text[j] == '-' && text[j + 1] != ']') {
            if (OpensClass(text, ++j)) return std::nullopt;
            hi = SetChar(text, j);
          }
          set.ranges.emplace_back(lo, hi);
        }
        p.elements_.push_back({Element::kSet, static_cast<uint32_t>(p.sets_.size())});
        p.sets_.push_back(std::move(set));
        at = j + 1;
        break;
      }
      default:
        // A "\" escapes the next character; a last one stands for itself.
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        p.elements_.push_back({Element::kChar, CharAt(text, at, size)});
        at += size;
        break;
    }
    ++p.single_;
  }
  return p;
}

bool ShellPattern::Matches(const Element& e, uint32_t c) const {
  switch (e.kind) {
    case Element::kAny:
      return true;
    case Element::kChar:
      return c == e.value;
    case Element::kSet: {
      const Set& set = sets_[e.value];
      const bool in = std::ranges::any_of(
          set.ranges, [c](const auto& r) { return r.first <= c && c <= r.second; });
      return in != set.negated;
    }
    case Element::kStar:
      break;
  }
  return false;
}

// best[k] is the end wanted of a match of elements k.. starting at the
// character at hand; rows are taken from the last start to the first, so
// the row of the next start is at hand too. Time: characters × elements.
std::vector<int32_t> ShellPattern::Ends(const Characters& text, Want want) const {
  const size_t n = text.size();
  const size_t m = elements_.size();
  std::vector<int32_t> ends(n + 1, -1);
  if (single_ > n) return ends;  // more characters wanted than there are
  const auto better = [want](int32_t a, int32_t b) {
    if (a < 0 || b < 0) return std::max(a, b);
    return want == Want::kShortest ? std::min(a, b) : std::max(a, b);
  };
  std::vector<int32_t> best(m + 1), next(m + 1, -1);
  for (size_t i = n + 1; i-- > 0;) {
    const auto at = static_cast<int32_t>(i);
    best[m] = want != Want::kWhole || i == n ? at : -1;
    for (size_t k = m; k-- > 0;) {
      const Element& e = elements_[k];
      if (e.kind == Element::kStar) {
        best[k] = better(best[k + 1], i < n ? next[k] : -1);
      } else {
        best[k] = i < n && Matches(e, text.Value(i)) ? next[k + 1] : -1;
      }
    }
    ends[i] = best[0];
    std::swap(best, next);
  }
  return ends;
}

}  // namespace recipe
