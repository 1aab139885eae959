#include "internal/generator/parameter_form.h"

#include <algorithm>

#include "internal/generator/recipe_variables.h"

namespace generator {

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
  if (op != '#' && op != '%' && op != '/') return false;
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
  const std::string_view spec = text.substr(at, text.size() - at - 1);  // operator and body
  if (spec.empty()) return std::nullopt;
  const auto twice = [&](char c) { return spec.size() > 1 && spec[1] == c; };
  ParameterForm form{};
  std::string_view body;
  switch (spec[0]) {
    case '^':
    case ',':
      if (spec.size() > 2 || (spec.size() == 2 && !twice(spec[0]))) return std::nullopt;
      form.op = spec[0] == '^' ? (twice('^') ? FormOp::kUpperAll : FormOp::kUpperFirst)
                               : (twice(',') ? FormOp::kLowerAll : FormOp::kLowerFirst);
      return form;
    case '#':
      form.op = twice('#') ? FormOp::kRemoveLongestPrefix : FormOp::kRemoveShortestPrefix;
      form.patternText = spec.substr(twice('#') ? 2 : 1);
      break;
    case '%':
      form.op = twice('%') ? FormOp::kRemoveLongestSuffix : FormOp::kRemoveShortestSuffix;
      form.patternText = spec.substr(twice('%') ? 2 : 1);
      break;
    case '/': {
      const char kind = spec.size() > 1 ? spec[1] : '\0';
      form.op = kind == '/'   ? FormOp::kReplaceAll
                : kind == '#' ? FormOp::kReplaceStart
                : kind == '%' ? FormOp::kReplaceEnd
                              : FormOp::kReplaceFirst;
      body = spec.substr(form.op == FormOp::kReplaceFirst ? 1 : 2);
      // PATTERN ends at the first unescaped "/", inside "[...]" too.
      const size_t slash = FindUnescaped(body, 0, '/');
      form.patternText = body.substr(0, slash);
      if (slash != npos) form.replacement = body.substr(slash + 1);
      break;
    }
    default:
      return std::nullopt;
  }
  // The form ends at its first unescaped "}".
  if (FindUnescaped(text, at, '}') != text.size() - 1 ||
      spec.find_first_of("$'\"`") != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<ShellPattern> pattern = ShellPattern::Parse(form.patternText);
  if (!pattern) return std::nullopt;
  form.pattern = std::move(*pattern);
  return form;
}

bool ApplyForm(const ParameterForm& form, std::string_view value, size_t limit, std::string& out) {
  const size_t start = out.size();
  const size_t max = start + limit;
  const auto fail = [&] {
    out.resize(start);
    return false;
  };
  const auto cased = [&](bool upper, bool all) {
    if (value.size() > limit) return fail();
    out.append(value);
    for (size_t i = start; i < out.size() && (all || i == start); ++i) {
      out[i] = ChangeCase(out[i], upper);
    }
    return true;
  };
  switch (form.op) {
    case FormOp::kUpperFirst:
      return cased(true, false);
    case FormOp::kUpperAll:
      return cased(true, true);
    case FormOp::kLowerFirst:
      return cased(false, false);
    case FormOp::kLowerAll:
      return cased(false, true);
    default:
      break;
  }

  const Characters chars(value);
  const size_t n = chars.size();
  using Want = ShellPattern::Want;
  // The text from character `a` to character `b`.
  const auto part = [&](size_t a, size_t b) {
    return value.substr(chars.Offset(a), chars.Offset(b) - chars.Offset(a));
  };
  // value[0, a) + STRING for the match [a, b) + value[b, n)
  const auto replaced = [&](size_t a, size_t b) {
    return AppendWithin(out, part(0, a), max) &&
           AppendReplacement(form.replacement, part(a, b), max, out) &&
           AppendWithin(out, part(b, n), max);
  };
  // The first or last start of a match that runs to the end.
  const auto suffix = [&](bool longest) -> int32_t {
    const std::vector<int32_t> ends = form.pattern.Ends(chars, Want::kWhole);
    int32_t found = -1;
    for (size_t i = 0; i <= n; ++i) {
      if (ends[i] < 0) continue;
      found = static_cast<int32_t>(i);
      if (longest) break;
    }
    return found;
  };
  bool ok = true;
  switch (form.op) {
    case FormOp::kRemoveShortestPrefix:
    case FormOp::kRemoveLongestPrefix: {
      const bool longest = form.op == FormOp::kRemoveLongestPrefix;
      const int32_t end = form.pattern.Ends(chars, longest ? Want::kLongest : Want::kShortest)[0];
      ok = AppendWithin(out, part(end < 0 ? 0 : static_cast<size_t>(end), n), max);
      break;
    }
    case FormOp::kRemoveShortestSuffix:
    case FormOp::kRemoveLongestSuffix: {
      const int32_t begin = suffix(form.op == FormOp::kRemoveLongestSuffix);
      ok = AppendWithin(out, part(0, begin < 0 ? n : static_cast<size_t>(begin)), max);
      break;
    }
    case FormOp::kReplaceStart: {
      const int32_t end = form.pattern.Ends(chars, Want::kLongest)[0];
      ok = end < 0 ? AppendWithin(out, value, max) : replaced(0, static_cast<size_t>(end));
      break;
    }
    case FormOp::kReplaceEnd: {
      const int32_t begin = suffix(true);
      ok = begin < 0 ? AppendWithin(out, value, max) : replaced(static_cast<size_t>(begin), n);
      break;
    }
    case FormOp::kReplaceFirst:
    case FormOp::kReplaceAll: {
      // An empty PATTERN changes nothing.
      if (form.patternText.empty()) {
        ok = AppendWithin(out, value, max);
        break;
      }
      const std::vector<int32_t> ends = form.pattern.Ends(chars, Want::kLongest);
      if (form.op == FormOp::kReplaceFirst) {
        size_t i = 0;
        while (i <= n && ends[i] < 0) ++i;
        ok = i > n ? AppendWithin(out, value, max) : replaced(i, static_cast<size_t>(ends[i]));
        break;
      }
      // Only a pattern of stars matches the empty text, and it takes all the
      // rest of the text wherever it starts.
      if (n == 0 && ends[0] >= 0) {
        ok = AppendReplacement(form.replacement, "", max, out);
        break;
      }
      for (size_t i = 0; i < n && ok;) {
        if (ends[i] > static_cast<int32_t>(i)) {
          const auto end = static_cast<size_t>(ends[i]);
          ok = AppendReplacement(form.replacement, part(i, end), max, out);
          i = end;
        } else {
          ok = AppendWithin(out, part(i, i + 1), max);
          ++i;
        }
      }
      break;
    }
    default:
      break;
  }
  return ok ? true : fail();
}

}  // namespace generator
