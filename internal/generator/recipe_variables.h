#pragma once

#include <string>
#include <string_view>
#include <vector>

// The simple variables of a recipe and their expansion in addresses. The
// recipe is never run: only what a single line sets to a single word counts.
namespace generator {

// Name and value are views of the recipe text.
struct RecipeVariable {
  std::string_view name;
  std::string_view value;
  bool literal = false;  // single-quoted: the shell expands nothing in it
  // Its value, expanded, may hold "https://" or a piece of it that text
  // around it completes.
  bool mayFormAddress = false;
};

// A name stands once.
using RecipeVariables = std::vector<RecipeVariable>;

// Shell variable names: [A-Za-z_][A-Za-z0-9_]*.
inline bool IsVariableNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsVariableNameChar(char c) { return IsVariableNameStart(c) || (c >= '0' && c <= '9'); }
inline bool IsVariableName(std::string_view name) {
  if (name.empty() || !IsVariableNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsVariableNameChar(c)) return false;
  }
  return true;
}

// Takes the line "NAME=VALUE" (trimmed, split at its first "=") when VALUE is
// one word: '...' without "'", "..." without '"', "`" or "$(", or unquoted
// without white space, quotes, "`" or "(". A later line of a name replaces
// an earlier one.
void TakeVariable(RecipeVariables& vars, std::string_view name, std::string_view value);

// Offset of the first reference in `text`, at or after `from`, to a variable
// that may form an address, or npos: only a line with one, or with
// "https://" itself, can hold an address once expanded.
size_t FindFormingReference(std::string_view text, size_t from, const RecipeVariables& vars);

// Appends `text` to `out` with "$NAME" (the longest name) and "${NAME}" of
// every simple variable but "version" replaced by its value, values expanded
// in turn at most eight levels deep. Every other form stays as written. False,
// with nothing appended, when nothing was to be replaced.
bool ExpandVariables(std::string_view text, const RecipeVariables& vars, std::string& out);

}  // namespace generator
