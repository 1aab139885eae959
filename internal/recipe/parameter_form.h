#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/recipe/shell_pattern.h"

// What stands at a "$" of a recipe text: "$NAME" (the longest name),
// "${NAME}", or one of the parameter expansions of "${NAME…}" the reader
// understands, and what such a form does to a value.
namespace recipe {

// A reference by its spelling alone, whether NAME is a variable or not.
struct ParameterReference {
  std::string_view name;
  size_t at = 0;      // offset of its "$"
  size_t end = 0;     // offset just past it
  bool form = false;  // "${NAME…}" with an operator: see ParseForm
};

// The references of one text, left to right. A form whose end is far ahead
// is looked for once, not once per "$" before it, so a text costs time in
// proportion to its length whatever it holds.
class ReferenceScanner {
 public:
  explicit ReferenceScanner(std::string_view text) : text_(text) {}

  // Sets `ref` to the first reference whose "$" is at or after `from`; false
  // when there is none. A "$" that starts none stands for itself, and what
  // follows it is read on (so "${x:-$y}" holds the reference "$y"). Filling
  // `ref` in place, not returning it, halves the time the "$" of a recipe
  // take.
  bool Next(size_t from, ParameterReference& ref);
  // Sets `ref` to the reference the "$" at `at` starts; false when it starts
  // none. Calls of At and Next go left to right.
  bool At(size_t at, ParameterReference& ref);

 private:
  size_t CloseAtOrAfter(size_t from);

  std::string_view text_;
  // Searched from closeFrom_, the first unescaped "}" of the line is at
  // close_ (closeFound_), or the line ends there.
  size_t closeFrom_ = 0;
  size_t close_ = 0;
  bool closeFound_ = false;
  bool closeKnown_ = false;
};

// What a form does. Patterns are shell patterns (shell_pattern.h).
enum class FormOp {
  kRemoveShortestPrefix,  // ${NAME#PATTERN}
  kRemoveLongestPrefix,   // ${NAME##PATTERN}
  kRemoveShortestSuffix,  // ${NAME%PATTERN}
  kRemoveLongestSuffix,   // ${NAME%%PATTERN}
  kReplaceFirst,          // ${NAME/PATTERN/STRING}: the first, longest match
  kReplaceAll,            // ${NAME//PATTERN/STRING}: every match, left to right
  kReplaceStart,          // ${NAME/#PATTERN/STRING}: a match at the start
  kReplaceEnd,            // ${NAME/%PATTERN/STRING}: a match at the end
  kUpperFirst,            // ${NAME^}
  kUpperAll,              // ${NAME^^}
  kLowerFirst,            // ${NAME,}
  kLowerAll,              // ${NAME,,}
  kSubstring,             // ${NAME:OFFSET}, ${NAME:OFFSET:LENGTH}: characters
};

struct ParameterForm {
  FormOp op;
  std::string_view patternText;  // as written
  ShellPattern pattern;
  std::string_view replacement;  // as written: "\c" is c, "&" the matched text
  // kSubstring: from character OFFSET (counted from the end when negative)
  // LENGTH characters, or to LENGTH characters before the end when
  // negative; no LENGTH: to the end. Both are modulo 2^64, as bash's
  // arithmetic wraps.
  int64_t offset = 0;
  std::optional<int64_t> length;
};

// The form a reference marked `form` spells (the whole "${…}"); nullopt for
// one that stays as written: its PATTERN or STRING holds "$", a quote or a
// backquote, its PATTERN is one ShellPattern::Parse leaves alone, its OFFSET
// or LENGTH is no decimal integer (spaces or tabs before it, or parentheses
// around it, allowed; no "+", no leading zero, since bash reads that as
// octal; OFFSET may be empty before ":LENGTH"), or it is another form
// ("${NAME:-x}", "${NAME^x}", "${NAME:}").
std::optional<ParameterForm> ParseForm(std::string_view text);

enum class FormResult {
  kApplied,    // the result is appended
  kTooLong,    // it would be longer than the limit
  kAsWritten,  // the form refuses this value, as bash does: it stays as written
};

// Appends what `form` makes of `value`; with `out` as it was unless
// applied. Case changes touch ASCII letters only; the result is not read
// again for references. A substring whose LENGTH ends before its OFFSET is
// refused; one whose OFFSET is past either end is empty.
FormResult ApplyForm(const ParameterForm& form, std::string_view value, size_t limit,
                     std::string& out);

}  // namespace recipe
