#include "internal/generator/recipe_variables.h"

#include <algorithm>

#include "internal/generator/github_address.h"
#include "internal/util/text.h"

namespace generator {

namespace {

constexpr int kMaxDepth = 8;

const RecipeVariable* Find(const RecipeVariables& vars, std::string_view name) {
  const auto it = std::ranges::find(vars, name, &RecipeVariable::name);
  return it == vars.end() ? nullptr : &*it;
}

// The simple variable that the reference starting at the "$" at `at` names,
// and the offset just past the reference; nullptr when it names none (or
// the version).
const RecipeVariable* ReferenceAt(std::string_view text, size_t at, const RecipeVariables& vars,
                                  size_t& end) {
  const bool braced = at + 1 < text.size() && text[at + 1] == '{';
  const size_t start = at + (braced ? 2 : 1);
  end = start;
  while (end < text.size() && IsVariableNameChar(text[end])) ++end;
  if (end == start || !IsVariableNameStart(text[start])) return nullptr;
  if (braced && (end == text.size() || text[end++] != '}')) return nullptr;
  const std::string_view name = text.substr(start, end - start - (braced ? 1 : 0));
  return name == "version" ? nullptr : Find(vars, name);
}

// Whether `value` could put "https://", or part of it that the text around
// completes, into a line: it holds a reference or the whole of it, starts
// with an end of it, ends with a start of it or lies inside it (the empty
// value too, which joins the text around it).
bool MayFormAddress(std::string_view value) {
  if (value.contains('$') || value.contains(kHTTPS) || kHTTPS.contains(value)) return true;
  for (size_t n = 1; n < kHTTPS.size(); ++n) {
    if (value.ends_with(kHTTPS.substr(0, n)) || value.starts_with(kHTTPS.substr(n))) return true;
  }
  return false;
}

// Appends the expansion of `text`; false, with nothing appended, when it
// refers to no simple variable.
bool Expand(std::string_view text, const RecipeVariables& vars, int depth, std::string& out) {
  if (depth == kMaxDepth) return false;
  size_t copied = 0;
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    size_t end = 0;
    const RecipeVariable* var = ReferenceAt(text, at, vars, end);
    if (var == nullptr) continue;
    out.append(text.substr(copied, at - copied));
    if (var->literal || !Expand(var->value, vars, depth + 1, out)) out.append(var->value);
    copied = end;
    at = end - 1;
  }
  if (copied == 0) return false;
  out.append(text.substr(copied));
  return true;
}

}  // namespace

void TakeVariable(RecipeVariables& vars, std::string_view name, std::string_view value) {
  bool literal = false;
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    value = value.substr(1, value.size() - 2);
    if (value.contains('\'')) return;
    literal = true;
  } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    if (value.contains('"') || value.contains('`') || value.contains("$(")) return;
  } else if (std::ranges::any_of(value, [](char c) {
               return util::IsASCIISpace(c) || c == '\'' || c == '"' || c == '`' || c == '(';
             })) {
    return;
  }
  auto it = std::ranges::find(vars, name, &RecipeVariable::name);
  if (it == vars.end()) it = vars.insert(it, RecipeVariable{name, {}, false, false});
  it->value = value;
  it->literal = literal;
  it->mayFormAddress = MayFormAddress(value);
}

size_t FindFormingReference(std::string_view text, size_t from, const RecipeVariables& vars) {
  // Most lines of a recipe refer to variables, few of them to one that may
  // form an address: only those are looked for.
  if (std::ranges::none_of(vars, &RecipeVariable::mayFormAddress)) return std::string_view::npos;
  for (size_t at = text.find('$', from); at != std::string_view::npos;
       at = text.find('$', at + 1)) {
    const bool braced = at + 1 < text.size() && text[at + 1] == '{';
    const std::string_view rest = text.substr(at + (braced ? 2 : 1));
    for (const RecipeVariable& var : vars) {
      if (!var.mayFormAddress || !rest.starts_with(var.name)) continue;
      const size_t after = var.name.size();
      if (braced ? after < rest.size() && rest[after] == '}'
                 : after == rest.size() || !IsVariableNameChar(rest[after])) {
        return at;
      }
    }
  }
  return std::string_view::npos;
}

bool ExpandVariables(std::string_view text, const RecipeVariables& vars, std::string& out) {
  return Expand(text, vars, 0, out);
}

}  // namespace generator
