#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/recipe/parameter_form.h"

// The simple variables of a recipe and their expansion in addresses. The
// recipe is never run: only what a single line sets to a single word counts.
namespace recipe {

// Name and value are views of the recipe text.
struct RecipeVariable {
  std::string_view name;
  std::string_view value;
  bool literal = false;  // single-quoted: the shell expands nothing in it
  // Its value, expanded, may hold "https://" or a piece of it that text
  // around it completes.
  bool holdsAddressPart = false;
  bool firstColumn = false;    // its line starts with its name
  bool versionHelper = false;  // it stands for the version (version_helper.h)
};

// A name stands once; it is found by hashing, so a recipe of many variables
// costs time in proportion to their number.
class RecipeVariables {
 public:
  // nullptr when `name` is no simple variable.
  const RecipeVariable* Find(std::string_view name) const;
  // Most "$" of a recipe start names of no variable, or of one that cannot
  // form an address: these pass them over without reading or looking up
  // the name, which is much of the reader's work (bench/README.md). False when
  // no variable but "version" has a name that starts with `c`; false when
  // none that may form an address has a name this long.
  bool MayStartName(char c) const {
    const auto b = static_cast<unsigned char>(c);
    return (nameStarts_[b >> 6] >> (b & 63)) & 1;
  }
  bool MayBeFormingName(std::string_view name) const {
    return (formingLengths_ >> std::min<size_t>(name.size(), 63)) & 1;
  }
  bool HasVersionHelpers() const { return hasVersionHelpers_; }

 private:
  friend void TakeVariable(RecipeVariables& vars, std::string_view name, std::string_view value,
                           bool firstColumn);
  friend std::vector<std::string_view> VersionHelperCandidates(const RecipeVariables& vars,
                                                               std::string_view version);
  friend void MarkVersionHelpers(RecipeVariables& vars, std::span<const std::string_view> names);

  std::vector<RecipeVariable> vars_;
  bool hasVersionHelpers_ = false;
  std::unordered_map<std::string_view, uint32_t> index_;
  // Bit n: a variable that may form an address (or did, before a later
  // line) has a name of n bytes (63: or more).
  uint64_t formingLengths_ = 0;
  std::array<uint64_t, 4> nameStarts_{};  // bit c: a name but "version" starts with byte c
};

// Shell variable names: [A-Za-z_][A-Za-z0-9_]*.
inline bool IsVariableNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsVariableNameChar(char c) { return IsVariableNameStart(c) || (c >= '0' && c <= '9'); }

// Takes the line "NAME=VALUE" (trimmed, split at its first "=") when VALUE is
// one word: '...' without "'", "..." without '"', "`" or "$(", or unquoted
// without white space, quotes, "`" or "(". The word may be followed by a
// comment: spaces or tabs, "#", anything. A later line of a name replaces an
// earlier one. `firstColumn`: the line's name starts its line, with no white
// space before it.
void TakeVariable(RecipeVariables& vars, std::string_view name, std::string_view value,
                  bool firstColumn = false);

// Offset of the first reference in `text`, at or after `from`, to a variable
// that may form an address, or npos: only a line with one, or with
// "https://" itself, can hold an address once expanded. Any form of
// "${NAME…}" counts: what it cuts or changes may make one.
size_t FindAddressPartReference(std::string_view text, size_t from, const RecipeVariables& vars);

// A text whose expansion would be longer is used as written.
inline constexpr size_t kExpansionLimit = 4096;
// Values are expanded at most this many levels deep.
inline constexpr int kExpansionLevels = 8;

// What the forms of one recipe may cost, beyond the limits of its texts, so
// that it costs time and memory in proportion to its size: a small fixed
// amount and an amount per byte of the recipe, of work (for each form
// applied, the bytes of its value plus one, times its pattern's parts plus
// two) and of memory (kFormEntryBytes and its text for each form met, and
// each result kept). No real recipe comes near; in one that gets there,
// the forms past it stay as written.
inline constexpr size_t kFormWorkBase = size_t{1} << 16;
inline constexpr size_t kFormWorkPerByte = 64;
inline constexpr size_t kFormMemoryBase = size_t{1} << 16;
inline constexpr size_t kFormMemoryPerByte = 16;
inline constexpr size_t kFormEntryBytes = 256;

// The expansion of the texts of one recipe. "$NAME" (the longest name),
// "${NAME}" and the forms of parameter_form.h of every simple variable but
// "version" and its helpers are replaced by its value, values expanded in turn at most eight
// levels deep (a form counts as a reference); every other "$" stays as
// written, and so does a form that refuses the value it applies to at that
// level (a substring whose LENGTH ends before its OFFSET). A text is
// expanded only when its expansion, the value each form applies to and each
// form's result are at most kExpansionLimit bytes.
//
// What each variable and form gives at each level is worked out once per
// recipe and reused, so a text costs time in proportion to its length and
// the limit, however its variables refer to each other.
class VariableExpander {
 public:
  // `vars` must outlive the expander; `recipeSize` sets what its forms may
  // cost.
  VariableExpander(const RecipeVariables& vars, size_t recipeSize);
  ~VariableExpander();
  VariableExpander(const VariableExpander&) = delete;
  VariableExpander& operator=(const VariableExpander&) = delete;

  // Appends the expansion of `text` to `out`; false, with nothing appended,
  // when there was nothing to replace or it is past the limit.
  bool Expand(std::string_view text, std::string& out);

 private:
  struct Form;
  struct Resolved;
  // A value or form at a level.
  struct LevelKey {
    const void* what;
    int level;
    bool operator==(const LevelKey&) const = default;
  };
  struct LevelKeyHash {
    size_t operator()(const LevelKey& k) const;
  };

  bool Resolve(std::string_view text, const ParameterReference& ref, Resolved& out);
  int32_t TextLength(std::string_view text, int level, bool& replaced);
  int32_t ValueLength(const RecipeVariable& var, int level);
  int32_t FormLength(Form& form, int level);
  void AppendText(std::string_view text, int level, std::string& out);
  void AppendValue(const RecipeVariable& var, int level, std::string& out);

  const RecipeVariables& vars_;
  // Lengths of a value at levels 1 to 8 (negative: not yet known, or past
  // the limit), for the variables with a "$" in their value that were met.
  std::unordered_map<const RecipeVariable*, std::array<int32_t, kExpansionLevels>> lengths_;
  // The results of forms, and the expansions of values that are shorter
  // than the value as written (walking the value again would cost more than
  // copying them), by level.
  std::unordered_map<LevelKey, std::string, LevelKeyHash> kept_;
  // Forms met, by their text.
  std::unordered_map<std::string_view, std::unique_ptr<Form>> forms_;
  size_t formWorkLeft_;
  size_t formMemoryLeft_;
};

}  // namespace recipe
