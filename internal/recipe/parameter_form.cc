#include "internal/recipe/parameter_form.h"

#include <algorithm>

#include "internal/recipe/recipe_variables.h"

namespace recipe {

namespace {

constexpr size_t npos = std::string_view::npos;

// Offset of the first `c` at or after `from` that no "\" escapes, or npos.
size_t FindUnescaped(std::string_view text, size_t from, char c) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == c) {
      return i;
    }
  }
  return npos;
}

// Appends `s`, unless that makes `out` longer than `max`.
bool AppendWithin(std::string& out, std::string_view s, size_t max) {
  if (s.size() > max - out.size()) return false;
  out.append(s);
  return true;
}

// STRING as bash 5.2 reads it: "\c" is c, an unescaped "&" the matched text.
bool AppendReplacement(std::string_view replacement, std::string_view match, size_t max,
                       std::string& out) {
  size_t from = 0;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '\\' && c != '&') continue;
    if (!AppendWithin(out, replacement.substr(from, i - from), max)) return false;
    if (c == '&') {
      if (!AppendWithin(out, match, max)) return false;
      from = i + 1;
    } else {
      from = ++i;  // the escaped character starts the next run
    }
  }
  return AppendWithin(out, replacement.substr(std::min(from, replacement.size())), max);
}

char ChangeCase(char c, bool upper) {
  if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// The value a form cuts or replaces in, as characters.
class Subject {
 public:
  explicit Subject(std::string_view value) : value_(value), chars_(value) {}

  std::string_view value() const { return value_; }
  const Characters& chars() const { return chars_; }
  size_t size() const { return chars_.size(); }
  // The text from character `a` to character `b`.
  std::string_view Part(size_t a, size_t b) const {
    return value_.substr(chars_.Offset(a), chars_.Offset(b) - chars_.Offset(a));
  }

 private:
  std::string_view value_;
  Characters chars_;
};

using Want = ShellPattern::Want;

// The value with its first or every ASCII letter in upper or lower case.
bool AppendCased(std::string_view value, bool upper, bool all, size_t max, std::string& out) {
  const size_t start = out.size();
  if (!AppendWithin(out, value, max)) return false;
  for (size_t i = start; i < out.size() && (all || i == start); ++i) {
    out[i] = ChangeCase(out[i], upper);
  }
  return true;
}

// The first (shortest) or last (longest) start of a match that runs to the
// end; -1 when none does.
int32_t SuffixStart(const ShellPattern& pattern, const Subject& s, bool longest) {
  const std::vector<int32_t> ends = pattern.Ends(s.chars(), Want::kWhole);
  int32_t found = -1;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (ends[i] < 0) continue;
    found = static_cast<int32_t>(i);
    if (longest) break;
  }
  return found;
}

// value[0, a) + STRING for the match [a, b) + value[b, n)
bool AppendReplaced(const ParameterForm& form, const Subject& s, size_t a, size_t b, size_t max,
                    std::string& out) {
  return AppendWithin(out, s.Part(0, a), max) &&
         AppendReplacement(form.replacement, s.Part(a, b), max, out) &&
         AppendWithin(out, s.Part(b, s.size()), max);
}

bool AppendWithoutPrefix(const ParameterForm& form, const Subject& s, bool longest, size_t max,
                         std::string& out) {
  const int32_t end = form.pattern.Ends(s.chars(), longest ? Want::kLongest : Want::kShortest)[0];
  return AppendWithin(out, s.Part(end < 0 ? 0 : static_cast<size_t>(end), s.size()), max);
}

bool AppendWithoutSuffix(const ParameterForm& form, const Subject& s, bool longest, size_t max,
                         std::string& out) {
  const int32_t begin = SuffixStart(form.pattern, s, longest);
  return AppendWithin(out, s.Part(0, begin < 0 ? s.size() : static_cast<size_t>(begin)), max);
}

// "/#": the longest match at the start replaced.
bool AppendReplacedStart(const ParameterForm& form, const Subject& s, size_t max,
                         std::string& out) {
  const int32_t end = form.pattern.Ends(s.chars(), Want::kLongest)[0];
  return end < 0 ? AppendWithin(out, s.value(), max)
                 : AppendReplaced(form, s, 0, static_cast<size_t>(end), max, out);
}

// "/%": the longest match that runs to the end replaced.
bool AppendReplacedEnd(const ParameterForm& form, const Subject& s, size_t max, std::string& out) {
  const int32_t begin = SuffixStart(form.pattern, s, true);
  return begin < 0 ? AppendWithin(out, s.value(), max)
                   : AppendReplaced(form, s, static_cast<size_t>(begin), s.size(), max, out);
}

// "/": the first, longest match replaced. An empty PATTERN changes nothing.
bool AppendReplacedFirst(const ParameterForm& form, const Subject& s, size_t max,
                         std::string& out) {
  if (form.patternText.empty()) return AppendWithin(out, s.value(), max);
  const std::vector<int32_t> ends = form.pattern.Ends(s.chars(), Want::kLongest);
  size_t i = 0;
  while (i <= s.size() && ends[i] < 0) ++i;
  return i > s.size() ? AppendWithin(out, s.value(), max)
                      : AppendReplaced(form, s, i, static_cast<size_t>(ends[i]), max, out);
}

// "//": every longest match replaced, left to right, none overlapping. An
// empty PATTERN changes nothing.
bool AppendReplacedAll(const ParameterForm& form, const Subject& s, size_t max, std::string& out) {
  if (form.patternText.empty()) return AppendWithin(out, s.value(), max);
  const std::vector<int32_t> ends = form.pattern.Ends(s.chars(), Want::kLongest);
  // Only a pattern of stars matches the empty text, and it takes all the
  // rest of the text wherever it starts.
  if (s.size() == 0 && ends[0] >= 0) return AppendReplacement(form.replacement, "", max, out);
  for (size_t i = 0; i < s.size();) {
    const bool match = ends[i] > static_cast<int32_t>(i);
    const size_t next = match ? static_cast<size_t>(ends[i]) : i + 1;
    if (!(match ? AppendReplacement(form.replacement, s.Part(i, next), max, out)
                : AppendWithin(out, s.Part(i, next), max))) {
      return false;
    }
    i = next;
  }
  return true;
}

// Appends what `form` makes of `value`, keeping `out` within `max` bytes;
// false when it would pass them, with `out` partly written.
bool AppendForm(const ParameterForm& form, std::string_view value, size_t max, std::string& out) {
  switch (form.op) {
    case FormOp::kUpperFirst:
      return AppendCased(value, true, false, max, out);
    case FormOp::kUpperAll:
      return AppendCased(value, true, true, max, out);
    case FormOp::kLowerFirst:
      return AppendCased(value, false, false, max, out);
    case FormOp::kLowerAll:
      return AppendCased(value, false, true, max, out);
    default:
      break;
  }
  const Subject s(value);
  switch (form.op) {
    case FormOp::kRemoveShortestPrefix:
      return AppendWithoutPrefix(form, s, false, max, out);
    case FormOp::kRemoveLongestPrefix:
      return AppendWithoutPrefix(form, s, true, max, out);
    case FormOp::kRemoveShortestSuffix:
      return AppendWithoutSuffix(form, s, false, max, out);
    case FormOp::kRemoveLongestSuffix:
      return AppendWithoutSuffix(form, s, true, max, out);
    case FormOp::kReplaceStart:
      return AppendReplacedStart(form, s, max, out);
    case FormOp::kReplaceEnd:
      return AppendReplacedEnd(form, s, max, out);
    case FormOp::kReplaceFirst:
      return AppendReplacedFirst(form, s, max, out);
    case FormOp::kReplaceAll:
      return AppendReplacedAll(form, s, max, out);
    default:
      return true;
  }
}

// An OFFSET or LENGTH: a decimal integer, after spaces or tabs or in
// parentheses, modulo 2^64 as bash's arithmetic wraps; nullopt for any
// other text, which bash would read as an expression (or as octal, after a
// leading zero).
std::optional<int64_t> SubstringNumber(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  if (text.starts_with('(')) {
    if (!text.ends_with(')') || text.size() < 2) return std::nullopt;
    text = text.substr(1, text.size() - 2);
  }
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<int64_t>(negative ? 0 - n : n);
}

// "${NAME:…}" past the ":": OFFSET, or OFFSET (perhaps empty) and LENGTH.
bool ParseSubstring(std::string_view body, ParameterForm& form) {
  form.op = FormOp::kSubstring;
  const size_t colon = body.find(':');
  if (colon == npos || colon > 0) {
    const std::optional<int64_t> offset = SubstringNumber(body.substr(0, colon));
    if (!offset) return false;
    form.offset = *offset;
  }
  if (colon != npos) {
    form.length = SubstringNumber(body.substr(colon + 1));
    if (!form.length) return false;
  }
  return true;
}

// The characters [a, b) of a value of `n` characters that a substring
// takes, as bash 5.2 works them out; false when it refuses (a LENGTH that
// ends before OFFSET). An OFFSET past either end takes nothing, whatever
// LENGTH says.
bool SubstringRange(const ParameterForm& form, size_t n, size_t& a, size_t& b) {
  const auto size = static_cast<int64_t>(n);
  const int64_t offset = form.offset < 0 ? form.offset + size : form.offset;
  if (offset < 0 || offset > size) {
    a = b = n;
    return true;
  }
  int64_t end = size;
  if (form.length && *form.length < 0) {
    end = *form.length + size;
    if (end < offset) return false;
  } else if (form.length && *form.length < size - offset) {
    end = offset + *form.length;
  }
  a = static_cast<size_t>(offset);
  b = static_cast<size_t>(end);
  return true;
}

}  // namespace

size_t ReferenceScanner::CloseAtOrAfter(size_t from) {
  // `from` follows an operator, never a "\", so a search from an earlier
  // place pairs the escapes after it the same way.
  if (!closeKnown_ || from < closeFrom_ || from > close_) {
    closeFrom_ = from;
    closeKnown_ = true;
    // No text that is expanded holds a line feed: a whole recipe searched
    // for references is searched line by line.
    const size_t stop = std::min(text_.find('\n', from), text_.size());
    const size_t close = FindUnescaped(text_.substr(0, stop), from, '}');
    closeFound_ = close != npos;
    close_ = closeFound_ ? close : stop;
  }
  return closeFound_ ? close_ : npos;
}

bool ReferenceScanner::At(size_t at, ParameterReference& ref) {
  const char* const text = text_.data();
  const char* const stop = text + text_.size();
  const char* p = text + at + 1;
  const bool braced = p != stop && *p == '{';
  const char* const name = p + (braced ? 1 : 0);
  if (name >= stop || !IsVariableNameStart(*name)) return false;
  for (p = name + 1; p != stop && IsVariableNameChar(*p);) ++p;
  const auto end = static_cast<size_t>(p - text);
  ref.name = std::string_view(name, static_cast<size_t>(p - name));
  ref.at = at;
  ref.end = end;
  ref.form = false;
  if (!braced) return true;
  if (p == stop) return false;
  const char op = *p;
  if (op == '}') {
    ref.end = end + 1;
    return true;
  }
  if (op == '^' || op == ',') {
    size_t close = end + 1;
    if (close < text_.size() && text_[close] == op) ++close;
    if (close == text_.size() || text_[close] != '}') return false;
    ref.end = close + 1;
    ref.form = true;
    return true;
  }
  if (op == ':') {
    // ":-", ":=", ":+" and ":?" give a default or alternative value, whose
    // words are read on; "${NAME:}" is no form at all.
    const char next = end + 1 < text_.size() ? text_[end + 1] : '}';
    if (std::string_view("-=+?}").contains(next)) return false;
  } else if (op != '#' && op != '%' && op != '/') {
    return false;
  }
  const size_t close = CloseAtOrAfter(end + 1);
  if (close == npos) return false;
  // Stops at the first "$" at the latest, so the texts searched for the
  // forms of one text do not overlap.
  if (text_.substr(end + 1, close - end - 1).find_first_of("$'\"`") != npos) return false;
  ref.end = close + 1;
  ref.form = true;
  return true;
}

bool ReferenceScanner::Next(size_t from, ParameterReference& ref) {
  for (size_t at = text_.find('$', from); at != npos; at = text_.find('$', at + 1)) {
    if (At(at, ref)) return true;
  }
  return false;
}

std::optional<ParameterForm> ParseForm(std::string_view text) {
  size_t at = 2;  // past "${"
  while (at < text.size() && IsVariableNameChar(text[at])) ++at;
  if (!text.starts_with("${") || at == 2 || at == text.size() || !text.ends_with('}')) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(at, text.size() - at - 1);  // operator and body
  if (rest.empty()) return std::nullopt;
  const auto twice = [&](char c) { return rest.size() > 1 && rest[1] == c; };
  ParameterForm form{};
  switch (rest[0]) {
    case '^':
    case ',':
      if (rest.size() > 2 || (rest.size() == 2 && !twice(rest[0]))) return std::nullopt;
      form.op = rest[0] == '^' ? (twice('^') ? FormOp::kUpperAll : FormOp::kUpperFirst)
                               : (twice(',') ? FormOp::kLowerAll : FormOp::kLowerFirst);
      return form;
    case '#':
      form.op = twice('#') ? FormOp::kRemoveLongestPrefix : FormOp::kRemoveShortestPrefix;
      form.patternText = rest.substr(twice('#') ? 2 : 1);
      break;
    case '%':
      form.op = twice('%') ? FormOp::kRemoveLongestSuffix : FormOp::kRemoveShortestSuffix;
      form.patternText = rest.substr(twice('%') ? 2 : 1);
      break;
    case '/': {
      const char kind = rest.size() > 1 ? rest[1] : '\0';
      form.op = kind == '/'   ? FormOp::kReplaceAll
                : kind == '#' ? FormOp::kReplaceStart
                : kind == '%' ? FormOp::kReplaceEnd
                              : FormOp::kReplaceFirst;
      const std::string_view body = rest.substr(form.op == FormOp::kReplaceFirst ? 1 : 2);
      // PATTERN ends at the first unescaped "/", inside "[...]" too.
      const size_t slash = FindUnescaped(body, 0, '/');
      form.patternText = body.substr(0, slash);
      if (slash != npos) form.replacement = body.substr(slash + 1);
      break;
    }
    case ':':
      // ":-", ":=", ":+" and ":?" are other forms. OFFSET and LENGTH hold
      // nothing the checks below look for.
      if (rest.size() > 1 && std::string_view("-=+?").contains(rest[1])) return std::nullopt;
      if (!ParseSubstring(rest.substr(1), form)) return std::nullopt;
      return form;
    default:
      return std::nullopt;
  }
  // The form ends at its first unescaped "}".
  if (FindUnescaped(text, at, '}') != text.size() - 1 ||
      rest.find_first_of("$'\"`") != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<ShellPattern> pattern = ShellPattern::Parse(form.patternText);
  if (!pattern) return std::nullopt;
  form.pattern = std::move(*pattern);
  return form;
}

FormResult ApplyForm(const ParameterForm& form, std::string_view value, size_t limit,
                     std::string& out) {
  const size_t start = out.size();
  if (form.op == FormOp::kSubstring) {
    const Characters chars(value);
    size_t a = 0;
    size_t b = 0;
    if (!SubstringRange(form, chars.size(), a, b)) return FormResult::kAsWritten;
    const std::string_view part = value.substr(chars.Offset(a), chars.Offset(b) - chars.Offset(a));
    return AppendWithin(out, part, start + limit) ? FormResult::kApplied : FormResult::kTooLong;
  }
  if (AppendForm(form, value, start + limit, out)) return FormResult::kApplied;
  out.resize(start);
  return FormResult::kTooLong;
}

}  // namespace recipe
