// The recipe readers on arbitrary text, against a plain re-implementation of
// the line rules written without regular expressions, which visits every
// line and expands every one: both readers must read exactly the facts it
// reads (the short one without the homepage, the upstream and the sums, the
// full one without the upstream when its forms pass what they may cost the
// recipe), and CR LF line endings must read like LF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/recipe/recipe.h"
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

// The whole of `value` as one word.
std::optional<Variable> Word(std::string_view value) {
  const auto quoted = [&](char q) {
    return value.size() >= 2 && value.front() == q && value.back() == q;
  };
  if (quoted('\'')) {
    value = value.substr(1, value.size() - 2);
    if (Contains(value, "'")) return std::nullopt;
    return Variable{std::string(value), true};
  }
  if (quoted('"')) {
    value = value.substr(1, value.size() - 2);
    if (Contains(value, "\"") || Contains(value, "`") || Contains(value, "$(")) return std::nullopt;
  } else if (value.find_first_of(" \t\n\v\f\r'\"`(") != std::string_view::npos) {
    return std::nullopt;
  }
  return Variable{std::string(value), false};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "NAME=" at the start of the trimmed line, the rest one word, or one word
// before a comment: the first run of blanks followed by "#" that leaves one.
// The name of the assignment "NAME=" that starts the trimmed line, or "".
std::string_view AssignedName(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && IsNameChar(line[n])) ++n;
  if (n == 0 || !IsNameStart(line[0]) || n == line.size() || line[n] != '=') return {};
  return line.substr(0, n);
}

// Whether the line set a variable.
bool TakeVariable(std::string_view line, Variables& vars) {
  const std::string_view name = AssignedName(line);
  if (name.empty()) return false;
  const size_t n = name.size();
  const std::string_view value = line.substr(n + 1);
  std::optional<Variable> word = Word(value);
  for (size_t i = 0; !word && i < value.size(); ++i) {
    if (!IsBlank(value[i]) || (i > 0 && IsBlank(value[i - 1]))) continue;
    size_t j = i;
    while (j < value.size() && IsBlank(value[j])) ++j;
    if (j < value.size() && value[j] == '#') word = Word(value.substr(0, i));
  }
  if (word) vars[std::string(line.substr(0, n))] = *word;
  return word.has_value();
}

constexpr size_t kLimit = 4096;
constexpr int kLevels = 8;

// A character: its bytes and the value ranges compare (a byte outside
// UTF-8 is 0x110000 plus the byte).
struct Char {
  std::string bytes;
  uint32_t value;
};

std::vector<Char> Chars(std::string_view s) {
  std::vector<Char> out;
  while (!s.empty()) {
    const size_t n = fuzz::ValidSequence(s);
    if (n == 0) {
      out.push_back({std::string(s.substr(0, 1)), 0x110000u + static_cast<unsigned char>(s[0])});
      s.remove_prefix(1);
    } else {
      out.push_back({std::string(s.substr(0, n)), static_cast<uint32_t>(fuzz::CodePoint(s, n))});
      s.remove_prefix(n);
    }
  }
  return out;
}

// A shell pattern as a list of pieces: '*', '?', or a set of ranges (a
// character is the set of itself).
struct Piece {
  char kind;  // '*', '?' or '['
  bool negated = false;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  bool Matches(uint32_t c) const {
    if (kind == '?') return true;
    bool in = false;
    for (const auto& [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
    return in != negated;
  }
};

std::optional<std::vector<Piece>> Pattern(std::string_view p) {
  const std::vector<Char> cs = Chars(p);
  std::vector<Piece> out;
  const auto is = [&](size_t i, char c) {
    return i < cs.size() && cs[i].bytes == std::string(1, c);
  };
  for (size_t i = 0; i < cs.size();) {
    if (is(i, '*')) {
      out.push_back({'*'});
      ++i;
    } else if (is(i, '?')) {
      out.push_back({'?'});
      ++i;
    } else if (is(i, '[')) {
      Piece set{'['};
      size_t j = i + 1;
      if (is(j, '!') || is(j, '^')) set.negated = true, ++j;
      const auto member = [&](size_t& k) {
        if (is(k, '\\') && k + 1 < cs.size()) ++k;
        return cs[k++].value;
      };
      const auto opensClass = [&](size_t k) {
        return is(k, '[') && (is(k + 1, ':') || is(k + 1, '.') || is(k + 1, '='));
      };
      bool closed = false;
      for (bool first = true; j < cs.size(); first = false) {
        if (opensClass(j)) return std::nullopt;
        if (is(j, ']') && !first) {
          closed = true;
          break;
        }
        const uint32_t lo = member(j);
        uint32_t hi = lo;
        if (is(j, '-') && j + 1 < cs.size() && !is(j + 1, ']')) {
          ++j;
          if (opensClass(j)) return std::nullopt;
          hi = member(j);
        }
        set.ranges.push_back({lo, hi});
      }
      if (!closed) return std::nullopt;
      out.push_back(set);
      i = j + 1;
    } else {
      if (is(i, '\\') && i + 1 < cs.size()) ++i;
      out.push_back({'[', false, {{cs[i].value, cs[i].value}}});
      ++i;
    }
  }
  return out;
}

// For each start, the end of the longest (or shortest) match there, or of
// one reaching the end of the text (`whole`); -1 for none. Pattern pieces
// from the last to the first, each a column over the starts.
std::vector<int> Ends(const std::vector<Piece>& p, const std::vector<Char>& t, bool shortest,
                      bool whole) {
  const int n = static_cast<int>(t.size());
  std::vector<int> col(n + 1), next(n + 1);
  for (int i = 0; i <= n; ++i) col[i] = whole ? (i == n ? n : -1) : i;
  for (size_t k = p.size(); k-- > 0;) {
    for (int i = n; i >= 0; --i) {
      if (p[k].kind == '*') {
        const int stay = col[i], more = i < n ? next[i + 1] : -1;
        next[i] = stay < 0   ? more
                  : more < 0 ? stay
                  : shortest ? std::min(stay, more)
                             : std::max(stay, more);
      } else {
        next[i] = i < n && p[k].Matches(t[i].value) ? col[i + 1] : -1;
      }
    }
    std::swap(col, next);
  }
  return col;
}

struct Reference {
  size_t end = 0;  // 0: "$" stands for itself
  std::string name;
  std::string op;  // "" for "$NAME" and "${NAME}"
  std::string pattern, replacement;
  // ":": the substring's numbers (modulo 2^64), `length` only if `hasLength`.
  int64_t offset = 0, length = 0;
  bool hasLength = false;
  bool valid =
      true;  // false: a pattern or number the reader leaves alone, so the form stays as written
};

// A number of "${NAME:OFFSET:LENGTH}": blanks (space, tab), then an integer
// alone or in parentheses; an integer is "-" or nothing, then "0" or digits
// without a leading zero. False for anything else.
bool SubstringNumber(std::string_view s, int64_t& value) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '(') {
    if (s.size() < 2 || s.back() != ')') return false;
    s = s.substr(1, s.size() - 2);
  }
  const bool minus = !s.empty() && s.front() == '-';
  if (minus) s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (s.size() > 1 && s.front() == '0') return false;
  uint64_t v = 0;  // wraps, as bash's 64-bit arithmetic does
  for (const char c : s) v = 10 * v + static_cast<uint64_t>(c - '0');
  if (minus) v = ~v + 1;
  value = static_cast<int64_t>(v);
  return true;
}

// What follows the ":" of a substring: OFFSET, or OFFSET (possibly empty),
// ":" and LENGTH.
bool Substring(std::string_view body, Reference& r) {
  const size_t colon = body.find(':');
  if (colon == std::string_view::npos) return SubstringNumber(body, r.offset);
  r.hasLength = true;
  if (colon > 0 && !SubstringNumber(body.substr(0, colon), r.offset)) return false;
  return SubstringNumber(body.substr(colon + 1), r.length);
}

// What the "$" at `i` starts.
Reference ReferenceAt(std::string_view t, size_t i) {
  Reference r;
  const bool braced = i + 1 < t.size() && t[i + 1] == '{';
  size_t s = i + (braced ? 2 : 1), e = s;
  while (e < t.size() && IsNameChar(t[e])) ++e;
  if (e == s || !IsNameStart(t[s])) return {};
  r.name = t.substr(s, e - s);
  r.end = e;
  if (!braced) return r;
  if (e == t.size()) return {};
  const std::string_view rest = t.substr(e);
  for (const std::string_view op : {"}", "^}", "^^}", ",}", ",,}"}) {
    if (rest.starts_with(op)) {
      r.op = op.substr(0, op.size() - 1);
      r.end = e + op.size();
      return r;
    }
  }
  // ":" starts a substring unless a default or alternative value follows,
  // or nothing does.
  const bool colon = rest[0] == ':';
  if (colon &&
      (rest.size() < 2 || std::string_view("-=+?}").find(rest[1]) != std::string_view::npos)) {
    return {};
  }
  if (!colon && rest[0] != '#' && rest[0] != '%' && rest[0] != '/') return {};
  size_t close = e + 1;
  while (close < t.size() && t[close] != '}') close += t[close] == '\\' ? 2 : 1;
  if (close >= t.size()) return {};
  std::string_view body = t.substr(e, close - e);
  if (body.find_first_of("$'\"`") != std::string_view::npos) return {};
  if (colon) {
    r.op = ":";
    r.valid = Substring(body.substr(1), r);
    r.end = close + 1;
    return r;
  }
  for (const char* op : {"##", "%%", "//", "/#", "/%", "#", "%", "/"}) {
    if (body.starts_with(op)) {
      r.op = op;
      break;
    }
  }
  body.remove_prefix(r.op.size());
  if (r.op[0] == '/') {
    size_t slash = 0;
    while (slash < body.size() && body[slash] != '/') slash += body[slash] == '\\' ? 2 : 1;
    r.pattern = body.substr(0, std::min(slash, body.size()));
    if (slash < body.size()) r.replacement = body.substr(slash + 1);
  } else {
    r.pattern = body;
  }
  r.valid = Pattern(r.pattern).has_value();
  r.end = close + 1;
  return r;
}

std::string Joined(const std::vector<Char>& t, size_t a, size_t b) {
  std::string out;
  for (size_t i = a; i < b; ++i) out += t[i].bytes;
  return out;
}

std::string Replacement(std::string_view s, const std::string& match) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '&') {
      out += match;
    } else {
      out += s[i];
    }
  }
  return out;
}

// nullopt: the form refuses the value (bash fails), so it stays as written.
std::optional<std::string> Apply(const Reference& r, const std::string& value) {
  if (r.op == ":") {
    const std::vector<Char> t = Chars(value);
    const auto n = static_cast<__int128>(t.size());
    __int128 from = r.offset;
    if (from < 0) from += n;
    if (from < 0 || from > n) return "";
    __int128 to = n;
    if (r.hasLength && r.length < 0) {
      to = n + r.length;
      if (to < from) return std::nullopt;
    } else if (r.hasLength) {
      to = std::min(from + r.length, n);
    }
    return Joined(t, static_cast<size_t>(from), static_cast<size_t>(to));
  }
  if (r.op == "^" || r.op == "^^" || r.op == "," || r.op == ",,") {
    std::string out = value;
    for (size_t i = 0; i < out.size() && (i == 0 || r.op.size() == 2); ++i) {
      if (r.op[0] == '^' && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
      if (r.op[0] == ',' && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    }
    return out;
  }
  const std::vector<Piece> p = *Pattern(r.pattern);
  const std::vector<Char> t = Chars(value);
  const size_t n = t.size();
  if (r.op == "#" || r.op == "##") {
    const int e = Ends(p, t, r.op == "#", false)[0];
    return Joined(t, e < 0 ? 0 : e, n);
  }
  const std::vector<int> whole = Ends(p, t, false, true);
  std::vector<size_t> suffixes;  // starts of the suffixes that match, longest first
  for (size_t i = 0; i <= n; ++i) {
    if (whole[i] >= 0) suffixes.push_back(i);
  }
  if (r.op == "%" || r.op == "%%") {
    if (suffixes.empty()) return value;
    return Joined(t, 0, r.op == "%" ? suffixes.back() : suffixes.front());
  }
  if (r.op == "/%") {
    if (suffixes.empty()) return value;
    return Joined(t, 0, suffixes.front()) +
           Replacement(r.replacement, Joined(t, suffixes.front(), n));
  }
  const std::vector<int> longest = Ends(p, t, false, false);
  if (r.op == "/#") {
    if (longest[0] < 0) return value;
    return Replacement(r.replacement, Joined(t, 0, longest[0])) + Joined(t, longest[0], n);
  }
  if (r.pattern.empty()) return value;
  std::string out;
  bool done = false;
  for (size_t i = 0; i <= n; ++i) {
    if (!done && longest[i] >= 0 && (i < n || n == 0)) {
      out += Replacement(r.replacement, Joined(t, i, longest[i]));
      done = r.op == "/";
      if (static_cast<size_t>(longest[i]) > i) {
        i = longest[i] - 1;
        continue;
      }
    }
    if (i < n) out += t[i].bytes;
    if (out.size() > 2 * kLimit) break;  // past the limit anyway
  }
  return out;
}

// Every text expanded the same way, each value and form once per level.
// It adds up what the forms cost as the reader counts it; the reader expands
// some of the texts expanded here, so it spends no more.
class Expander {
 public:
  // `size`: that of the recipe, which sets what its forms may cost
  // (recipe_variables.h).
  Expander(const Variables& vars, const std::set<std::string, std::less<>>& helpers, size_t size)
      : vars_(vars),
        helpers_(helpers),
        workBudget_(recipe::kFormWorkBase + recipe::kFormWorkPerByte * size),
        memoryBudget_(recipe::kFormMemoryBase + recipe::kFormMemoryPerByte * size) {}

  // Whether the reader's forms stayed within it, so that it read what is
  // read here. Past it nothing more is worked out.
  bool WithinBudget() const { return work_ <= workBudget_ && memory_ <= memoryBudget_; }

  // A text of the recipe: expanded, or as written when nothing was to be
  // replaced or the expansion passes the limit.
  std::string Expanded(std::string_view text) {
    bool replaced = false;
    const std::optional<std::string> e = Text(text, 0, replaced);
    return e && replaced ? *e : std::string(text);
  }

 private:
  std::optional<std::string> Text(std::string_view text, int level, bool& replaced) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      const Reference r = text[i] == '$' ? ReferenceAt(text, i) : Reference{};
      const auto var = r.end != 0 && r.name != "version" && !helpers_.contains(r.name)
                           ? vars_.find(r.name)
                           : vars_.end();
      if (var != vars_.end() && !r.op.empty()) {
        const std::string spelled(text.substr(i, r.end - i));
        if (met_.insert(spelled).second) memory_ += recipe::kFormEntryBytes + spelled.size();
      }
      bool refused = false;
      std::optional<std::string> piece;
      if (var != vars_.end() && r.valid) {
        piece = r.op.empty() ? Value(var->first, level + 1)
                             : Form(std::string(text.substr(i, r.end - i)), r, level + 1, refused);
      }
      if (var == vars_.end() || !r.valid || refused) {
        out += text[i++];
      } else {
        if (!piece) return std::nullopt;
        out += *piece;
        replaced = true;
        i = r.end;
      }
      if (out.size() > kLimit) return std::nullopt;
    }
    return out;
  }

  std::optional<std::string> Value(const std::string& name, int level) {
    const Variable& v = vars_.find(name)->second;
    if (level == kLevels || v.literal) {
      if (v.value.size() > kLimit) return std::nullopt;
      return v.value;
    }
    const auto key = std::make_pair(name, level);
    if (const auto it = values_.find(key); it != values_.end()) return it->second;
    bool replaced = false;
    return values_[key] = Text(v.value, level, replaced);
  }

  // nullopt: past the limit or the budget; `refused`: the form refuses the
  // value at this level and stays as written.
  std::optional<std::string> Form(const std::string& text, const Reference& r, int level,
                                  bool& refused) {
    const auto key = std::make_pair(text, level);
    if (refused_.contains(key)) {
      refused = true;
      return std::nullopt;
    }
    if (const auto it = forms_.find(key); it != forms_.end()) return it->second;
    std::optional<std::string> result = Value(r.name, level);
    if (result) {
      work_ +=
          (result->size() + 1) * (Pattern(r.pattern).value_or(std::vector<Piece>()).size() + 2);
      if (!WithinBudget()) {
        result.reset();
      } else if (const std::optional<std::string> applied = Apply(r, *result)) {
        result = applied;
      } else {
        refused_.insert(key);
        refused = true;
        return std::nullopt;
      }
    }
    if (result && result->size() > kLimit) result.reset();
    if (result) memory_ += result->size();
    return forms_[key] = result;
  }

  const Variables& vars_;
  const std::set<std::string, std::less<>>& helpers_;
  std::map<std::pair<std::string, int>, std::optional<std::string>> values_;
  std::map<std::pair<std::string, int>, std::optional<std::string>> forms_;
  std::set<std::pair<std::string, int>> refused_;
  std::set<std::string> met_;  // forms met
  const size_t workBudget_;
  const size_t memoryBudget_;
  size_t work_ = 0;
  size_t memory_ = 0;
};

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

// A download address (`asClone` false), or one but for being a git clone
// (`asClone` true: "#" or a ".git" name).
bool IsDownloadVersioned(std::string_view a);

bool IsDownload(std::string_view a, bool asClone = false) {
  bool clone = false;
  if (Repository(a, &clone).empty() || (clone || Contains(a, "#")) != asClone) return false;
  return IsDownloadVersioned(a);
}

// Every "$" starts the version variable, and it is there.
bool IsDownloadVersioned(std::string_view a) {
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

std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// A registry download address: the version variable and no other "$" (as
// IsDownload asks), no "#", and the path of PyPI's source archives, a GitLab
// tag archive, a crate or an npm tarball, no part of it empty.
bool IsRegistry(std::string_view a) {
  constexpr std::string_view kScheme = "https://";
  if (!a.starts_with(kScheme) || Contains(a, "#") || !IsDownloadVersioned(a)) return false;
  const std::vector<std::string_view> parts = SplitAt(a.substr(kScheme.size()), '/');
  const size_t n = parts.size() - 1;  // path segments
  for (std::string_view p : parts) {
    if (p.empty()) return false;
  }
  if (n == 0) return false;
  // A host name with letters, digits, "-" and ".", and a port of digits.
  const std::vector<std::string_view> hostPort = SplitAt(parts[0], ':');
  if (hostPort.size() > 2 || hostPort[0].empty() || (hostPort.size() == 2 && hostPort[1].empty())) {
    return false;
  }
  for (const char c : hostPort[0]) {
    if (!IsNameChar(c) && c != '-' && c != '.') return false;
  }
  if (Contains(hostPort[0], "_")) return false;
  for (size_t i = 1; i < hostPort.size(); ++i) {
    for (const char c : hostPort[i]) {
      if (c < '0' || c > '9') return false;
    }
  }
  const std::string host = Lower(parts[0]);
  const auto seg = [&](size_t i) { return parts[i + 1]; };
  const auto versioned = [](std::string_view p) { return Contains(p, "$"); };
  if (host == "files.pythonhosted.org" || host == "pypi.io" || host == "pypi.org" ||
      host == "pypi.python.org") {
    if (n == 5 && seg(0) == "packages" && seg(1) == "source" && !versioned(seg(3))) return true;
  }
  if (host != "github.com" && n >= 6 && seg(n - 4) == "-" && seg(n - 3) == "archive" &&
      versioned(seg(n - 2))) {
    bool plain = true;
    for (size_t i = 0; i < n - 4; ++i) plain = plain && !versioned(seg(i));
    if (plain) return true;
  }
  if (host == "static.crates.io" && n == 3 && seg(0) == "crates" && !versioned(seg(1))) return true;
  if (host == "crates.io" && n == 6 && seg(0) == "api" && seg(1) == "v1" && seg(2) == "crates" &&
      seg(5) == "download" && !versioned(seg(3))) {
    return true;
  }
  if (host == "registry.npmjs.org") {
    if (n == 3 && seg(0)[0] != '@' && seg(1) == "-" && !versioned(seg(0))) return true;
    if (n == 4 && seg(0)[0] == '@' && seg(0).size() > 1 && seg(1)[0] != '@' && seg(2) == "-" &&
        !versioned(seg(0)) && !versioned(seg(1))) {
      return true;
    }
  }
  // The kinds whose file names are NAME, a separator, the version and an ending.
  const auto file = [](std::string_view f, std::string_view sep, std::string_view end,
                       std::string_view nameChars, std::string* name = nullptr) {
    for (std::string_view v : {"${version}", "$version"}) {
      const std::string tail = std::string(sep) + std::string(v) + std::string(end);
      if (f.size() <= tail.size() || !f.ends_with(tail)) continue;
      const std::string_view n = f.substr(0, f.size() - tail.size());
      for (const char c : n) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !Contains(nameChars, std::string_view(&c, 1))) return false;
      }
      if (name != nullptr) *name = n;
      return true;
    }
    return false;
  };
  const auto rPackage = [&](std::string_view f) {
    const bool letter =
        !f.empty() && ((f[0] >= 'a' && f[0] <= 'z') || (f[0] >= 'A' && f[0] <= 'Z'));
    return letter && file(f, "_", ".tar.gz", ".");
  };
  if ((host == "cran.r-project.org" || host == "cloud.r-project.org") && n == 3 &&
      seg(0) == "src" && seg(1) == "contrib" && rPackage(seg(2))) {
    return true;
  }
  if (host == "bioconductor.org" && n == 6 && seg(0) == "packages" && seg(1) == "release" &&
      seg(2) == "bioc" && seg(3) == "src" && seg(4) == "contrib" && rPackage(seg(5))) {
    return true;
  }
  if (host == "rubygems.org" && n == 2 && (seg(0) == "downloads" || seg(0) == "gems") &&
      file(seg(1), "-", ".gem", "_.-")) {
    return true;
  }
  if ((host == "cpan.metacpan.org" || host == "www.cpan.org" || host == "cpan.org") && n == 6 &&
      seg(0) == "authors" && seg(1) == "id" && seg(2).size() == 1 && seg(3).size() == 2 &&
      seg(3)[0] == seg(2)[0] && seg(4).substr(0, 2) == seg(3) && !versioned(seg(4))) {
    for (std::string_view e : {".tar.gz", ".tgz", ".tar.bz2", ".zip"}) {
      if (file(seg(5), "-", e, "_+-")) return true;
    }
  }
  if (host == "hackage.haskell.org") {
    std::string a, b;
    if (n == 3 && seg(0) == "package" && file(seg(1), "-", "", "-", &a) &&
        file(seg(2), "-", ".tar.gz", "-", &b) && a == b) {
      return true;
    }
    if (n == 5 && seg(0) == "packages" && seg(1) == "archive" &&
        (seg(3) == "${version}" || seg(3) == "$version") && file(seg(4), "-", ".tar.gz", "-", &b) &&
        b == seg(2)) {
      return true;
    }
  }
  if ((host == "codeberg.org" || host == "gitea.com") && n == 4 && seg(2) == "archive" &&
      !versioned(seg(0)) && !versioned(seg(1))) {
    for (std::string_view e : {".tar.gz", ".zip"}) {
      for (std::string_view v : {"${version}", "$version"}) {
        const std::string tail = std::string(v) + std::string(e);
        const std::string_view f = seg(3);
        if (f.ends_with(tail) && !Contains(f.substr(0, f.size() - tail.size()), "$")) return true;
      }
    }
  }
  return false;
}

// The address with every version variable written "{version}".
std::string VersionTemplate(std::string_view a) {
  std::string out;
  for (size_t i = 0; i < a.size();) {
    if (a.compare(i, 10, "${version}") == 0) {
      out += "{version}";
      i += 10;
    } else if (a.compare(i, 8, "$version") == 0 && (i + 8 == a.size() || !IsNameChar(a[i + 8]))) {
      out += "{version}";
      i += 8;
    } else {
      out += a[i++];
    }
  }
  return out;
}

// The address with each "$NAME" or "${NAME}" of a helper written
// "${version}", and the helpers it names by the line that sets them.
std::string WithHelpers(std::string_view a,
                        const std::map<std::string, size_t, std::less<>>& helpers,
                        std::vector<std::string>& used) {
  std::string out;
  std::map<size_t, std::string> byLine;
  for (size_t i = 0; i < a.size();) {
    const Reference r = a[i] == '$' ? ReferenceAt(a, i) : Reference{};
    const auto helper = r.end != 0 && r.op.empty() ? helpers.find(r.name) : helpers.end();
    if (helper == helpers.end()) {
      out += a[i++];
      continue;
    }
    out += "${version}";
    byLine[helper->second] = helper->first;
    i = r.end;
  }
  for (const auto& [line, name] : byLine) used.push_back(name);
  return out;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The checksum arrays, read line by line: the value of each assignment
// that is no comment, to the first ")" of the text when it opens with "(".
// Sets OtherAlgorithmSums; gives the number of SHA-256 sums.
size_t Sums(std::string_view text, const std::vector<std::string>& raw,
            const std::vector<std::string_view>& lines, recipe::PackageInfo& info) {
  std::vector<bool> sha256(text.size(), false);
  size_t at = 0;  // where the raw line starts in the text
  for (size_t i = 0; i < lines.size(); at += raw[i].size() + 1, ++i) {
    const std::string_view name = AssignedName(lines[i]);
    if (name.empty()) continue;
    const auto names = [&](std::string_view array) {
      return name == array || (name.size() > array.size() + 1 && name.starts_with(array) &&
                               name[array.size()] == '_');
    };
    const bool isSha256 = names("sha256sums");
    bool other = false;
    for (std::string_view a :
         {"md5sums", "sha1sums", "sha224sums", "sha384sums", "sha512sums", "b2sums", "cksums"}) {
      other = other || names(a);
    }
    if (!isSha256 && !other) continue;
    size_t from = at + static_cast<size_t>(lines[i].data() - raw[i].data()) + name.size() + 1;
    size_t to = at + static_cast<size_t>(lines[i].data() - raw[i].data()) + lines[i].size();
    if (from < text.size() && text[from] == '(') {
      ++from;
      to = std::min(text.find(')', from), text.size());
    }
    if (isSha256) {
      for (size_t p = from; p < to; ++p) sha256[p] = true;
      continue;
    }
    for (size_t p = from, run = 0; p < to; ++p) {
      run = IsHex(text[p]) ? run + 1 : 0;
      if (run >= 8) info.OtherAlgorithmSums = true;
    }
  }
  // Whole runs of 64 digits inside the sha256sums values.
  size_t runs = 0;
  for (size_t p = 0; p < text.size();) {
    if (!IsHex(text[p])) {
      ++p;
      continue;
    }
    size_t q = p;
    bool inside = true;
    for (; q < text.size() && IsHex(text[q]); ++q) inside = inside && sha256[q];
    if (q - p == 64 && inside) ++runs;
    p = q;
  }
  return runs;
}

// The facts of `text`; `withinBudget` tells whether the reader's forms
// stayed within what they may cost it (past that, it leaves some as written
// and its upstream facts may differ).
recipe::PackageInfo Reference(std::string_view text, bool full, bool* withinBudget = nullptr) {
  recipe::PackageInfo info;
  info.Name = "pkg";
  Variables vars;
  std::vector<std::string_view> lines;
  const std::vector<std::string> raw = fuzz::Split(text, '\n');
  // Per name: the lines that assign it, and the line of the last simple one
  // when that starts at the first column.
  struct Assigned {
    size_t lines = 0;
    std::optional<size_t> firstColumn;
  };
  std::map<std::string, Assigned, std::less<>> assigned;
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string_view line = Trim(raw[i]);
    lines.push_back(line);
    if (line.starts_with("version=")) Value(line, "version=", info.Version);
    Sources(line, info.Sources);
    if (line.starts_with("desc=")) Value(line, "desc=", info.Description);
    if (full && line.starts_with("homepage=")) Value(line, "homepage=", info.Homepage);
    const std::string_view name = AssignedName(line);
    if (name.empty()) continue;
    Assigned& a = assigned[std::string(name)];
    ++a.lines;
    a.firstColumn.reset();
    if (TakeVariable(line, vars) && line.data() == raw[i].data()) a.firstColumn = i;
  }
  if (!full) return info;
  // A helper: set once, simply, at the first column, to the plain version.
  std::map<std::string, size_t, std::less<>> helpers;
  std::set<std::string, std::less<>> helperNames;
  bool plain = !info.Version.empty() && info.Version.front() != '.' && info.Version.back() != '.' &&
               !Contains(info.Version, "..");
  for (const char c : info.Version) plain = plain && ((c >= '0' && c <= '9') || c == '.');
  for (const auto& [name, a] : assigned) {
    if (plain && name != "version" && a.lines == 1 && a.firstColumn &&
        vars.at(name).value == info.Version) {
      helpers[name] = *a.firstColumn;
      helperNames.insert(name);
    }
  }
  const size_t sha256Sums = Sums(text, raw, lines, info);
  Expander expander(vars, helperNames, text.size());
  std::set<std::string> versioned;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("#")) continue;  // a comment downloads nothing
    std::vector<std::string> addresses;
    Sources(expander.Expanded(lines[i]), addresses);
    const bool downloadBefore = !info.DownloadAddress.empty();
    std::string registry;
    std::vector<std::string> registryHelpers;
    for (const std::string& a : addresses) {
      std::vector<std::string> used;
      const std::string cut = WithHelpers(a.substr(0, a.find(')')), helpers, used);
      if (!Contains(cut, "#") && IsDownloadVersioned(cut)) versioned.insert(VersionTemplate(cut));
      if (downloadBefore || !info.DownloadAddress.empty()) continue;
      if (IsDownload(cut)) {
        info.DownloadAddress = cut;
        info.DownloadHelpers = used;
      } else if (IsDownload(cut, true)) {
        info.CloneAddress = true;
      } else if (registry.empty() && IsRegistry(cut)) {
        registry = cut;
        registryHelpers = used;
      }
    }
    // Only a line before the GitHub address's own gives the registry address.
    if (!downloadBefore && info.DownloadAddress.empty() && info.RegistryAddress.empty()) {
      info.RegistryAddress = registry;
      info.RegistryHelpers = registryHelpers;
    }
  }
  info.SeveralVersionedDownloads = sha256Sums >= 2 && versioned.size() >= 2;
  if (!info.DownloadAddress.empty()) info.CloneAddress = false;
  for (const std::string& s : info.Sources) {
    info.SourceRepository = Repository(expander.Expanded(s));
    if (!info.SourceRepository.empty()) break;
  }
  info.HomepageRepository = Repository(expander.Expanded(info.Homepage));
  if (withinBudget != nullptr) *withinBudget = expander.WithinBudget();
  return info;
}

void ExpectSame(const recipe::PackageInfo& got, const recipe::PackageInfo& want, const char* what,
                bool upstream = true) {
  Check(got.Name == want.Name, what, got.Name);
  Check(got.Version == want.Version, what, got.Version);
  Check(got.Description == want.Description, what, got.Description);
  Check(got.Homepage == want.Homepage, what, got.Homepage);
  if (upstream) {
    Check(got.DownloadAddress == want.DownloadAddress, what, got.DownloadAddress);
    Check(got.RegistryAddress == want.RegistryAddress, what, got.RegistryAddress);
    Check(got.SourceRepository == want.SourceRepository, what, got.SourceRepository);
    Check(got.HomepageRepository == want.HomepageRepository, what, got.HomepageRepository);
    Check(got.CloneAddress == want.CloneAddress, what, "git clone passed over");
    Check(got.DownloadHelpers == want.DownloadHelpers, what, "the download address's helpers");
    Check(got.RegistryHelpers == want.RegistryHelpers, what, "the registry address's helpers");
    Check(got.SeveralVersionedDownloads == want.SeveralVersionedDownloads, what,
          "several versioned downloads");
  }
  Check(got.OtherAlgorithmSums == want.OtherAlgorithmSums, what, "sums of another algorithm");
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

  const recipe::PackageInfo full = recipe::ParseRecipe("pkg", text, recipe::Reader::kFull);
  bool withinBudget = false;
  const recipe::PackageInfo want = Reference(text, true, &withinBudget);
  ExpectSame(full, want, "the full reader follows the line rules", withinBudget);
  ExpectSame(recipe::ParseRecipe("pkg", text, recipe::Reader::kShort), Reference(text, false),
             "the short reader follows the line rules without the homepage");
  ExpectSame(recipe::ParseRecipe("pkg", WithCRLF(text), recipe::Reader::kFull), full,
             "CR LF line endings read like LF", withinBudget);
  return 0;
}
