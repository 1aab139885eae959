#include "internal/recipe/recipe_variables.h"

#include <algorithm>
#include <optional>

#include "internal/recipe/parameter_form.h"
#include "internal/upstream/github.h"
#include "internal/util/text.h"

namespace recipe {

namespace {

constexpr std::string_view::size_type npos = std::string_view::npos;

// A length not yet worked out; kOver: past the limit; kAsWritten: a form
// that refuses its value at that level and stays as written.
constexpr int32_t kUnknown = -2;
constexpr int32_t kOver = -1;
constexpr int32_t kAsWritten = -3;

// Whether `value` could put "https://", or part of it that the text around
// completes, into a line: it holds a reference or the whole of it, starts
// with an end of it, ends with a start of it or lies inside it (the empty
// value too, which joins the text around it).
bool MayFormAddress(std::string_view value) {
  if (value.contains('$') || value.contains(upstream::kHTTPS) || upstream::kHTTPS.contains(value))
    return true;
  for (size_t n = 1; n < upstream::kHTTPS.size(); ++n) {
    if (value.ends_with(upstream::kHTTPS.substr(0, n)) ||
        value.starts_with(upstream::kHTTPS.substr(n)))
      return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the value of `var` at `level` is its text as written. A text is at
// level 0, the values it refers to at level 1, and so on; at the last level
// a value stays as written.
bool IsAsWritten(const RecipeVariable& var, int level) {
  return level == kExpansionLevels || var.literal || !var.value.contains('$');
}

struct Word {
  std::string_view text;
  bool literal;
};

// The one word `value` consists of, which a comment may follow (spaces or
// tabs, "#", anything); nullopt when it is not that.
std::optional<Word> OneWord(std::string_view value) {
  Word word{value, false};
  size_t end = npos;  // where what follows the word starts
  const char quote = value.empty() ? '\0' : value[0];
  if (quote == '\'' || quote == '"') {
    const size_t close = value.find(quote, 1);
    if (close == npos) return std::nullopt;
    word.text = value.substr(1, close - 1);
    word.literal = quote == '\'';
    if (!word.literal && (word.text.contains('`') || word.text.contains("$("))) {
      return std::nullopt;
    }
    if (close + 1 < value.size()) end = close + 1;
  } else {
    // One pass, to the first blank or to a character no word holds.
    size_t i = 0;
    for (; i < value.size() && !IsBlank(value[i]); ++i) {
      const char c = value[i];
      if (util::IsASCIISpace(c) || c == '\'' || c == '"' || c == '`' || c == '(') {
        return std::nullopt;
      }
    }
    word.text = value.substr(0, i);
    if (i < value.size()) end = i;
  }
  if (end == npos) return word;
  size_t hash = end;
  while (hash < value.size() && IsBlank(value[hash])) ++hash;
  if (hash == end || hash == value.size() || value[hash] != '#') return std::nullopt;
  return word;
}

}  // namespace

const RecipeVariable* RecipeVariables::Find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &vars_[it->second];
}

void TakeVariable(RecipeVariables& vars, std::string_view name, std::string_view value,
                  bool firstColumn) {
  const std::optional<Word> word = OneWord(value);
  if (!word) return;
  const auto [it, added] = vars.index_.try_emplace(name, static_cast<uint32_t>(vars.vars_.size()));
  if (added) {
    vars.vars_.emplace_back();
    const auto first = static_cast<unsigned char>(name[0]);
    if (name != "version") vars.nameStarts_[first >> 6] |= uint64_t{1} << (first & 63);
  }
  RecipeVariable& var = vars.vars_[it->second];
  var = RecipeVariable{name, word->text, word->literal, MayFormAddress(word->text), firstColumn};
  if (var.holdsAddressPart)
    vars.formingLengths_ |= uint64_t{1} << std::min<size_t>(name.size(), 63);
}

size_t FindAddressPartReference(std::string_view text, size_t from, const RecipeVariables& vars) {
  ReferenceScanner scanner(text);
  ParameterReference ref;
  for (size_t at = text.find('$', from); at != npos; at = text.find('$', at + 1)) {
    const size_t name = at + (at + 1 < text.size() && text[at + 1] == '{' ? 2 : 1);
    if (name == text.size() || !vars.MayStartName(text[name]) || !scanner.At(at, ref)) continue;
    if (ref.name == "version" || (!ref.form && !vars.MayBeFormingName(ref.name))) continue;
    const RecipeVariable* var = vars.Find(ref.name);
    if (var != nullptr && !var->versionHelper && (ref.form || var->holdsAddressPart)) return at;
  }
  return npos;
}

// A form met in a text: its own copy of the text, what it does, and its
// length at each level of the value it applies to.
struct VariableExpander::Form {
  std::string text;
  const RecipeVariable* var = nullptr;
  std::optional<ParameterForm> form;  // nullopt: it stays as written
  std::array<int32_t, kExpansionLevels> length;
};

struct VariableExpander::Resolved {
  const RecipeVariable* var = nullptr;
  Form* form = nullptr;
};

size_t VariableExpander::LevelKeyHash::operator()(const LevelKey& k) const {
  return std::hash<const void*>()(k.what) ^ (static_cast<size_t>(k.level) << 48);
}

VariableExpander::VariableExpander(const RecipeVariables& vars, size_t recipeSize)
    : vars_(vars),
      formWorkLeft_(kFormWorkBase + kFormWorkPerByte * recipeSize),
      formMemoryLeft_(kFormMemoryBase + kFormMemoryPerByte * recipeSize) {}

VariableExpander::~VariableExpander() = default;

// The variable or form a reference stands for; false when it stands for
// none and stays as written.
bool VariableExpander::Resolve(std::string_view text, const ParameterReference& ref,
                               Resolved& out) {
  if (ref.name == "version") return false;
  const RecipeVariable* var = vars_.Find(ref.name);
  if (var == nullptr || var->versionHelper) return false;
  out = Resolved{var, nullptr};
  if (!ref.form) return true;
  const std::string_view spelled = text.substr(ref.at, ref.end - ref.at);
  auto it = forms_.find(spelled);
  if (it == forms_.end()) {
    const size_t cost = kFormEntryBytes + spelled.size();
    if (cost > formMemoryLeft_) return false;
    formMemoryLeft_ -= cost;
    auto form = std::make_unique<Form>();
    form->text.assign(spelled);
    form->var = var;
    form->form = ParseForm(form->text);
    form->length.fill(kUnknown);
    it = forms_.emplace(form->text, std::move(form)).first;
  }
  out.form = it->second.get();
  return out.form->form.has_value();
}

int32_t VariableExpander::TextLength(std::string_view text, int level, bool& replaced) {
  ReferenceScanner scanner(text);
  size_t total = 0;
  size_t copied = 0;
  size_t from = 0;
  ParameterReference ref;
  while (scanner.Next(from, ref)) {
    // Nothing is worked out past the limit.
    if (total + (ref.at - copied) > kExpansionLimit) return kOver;
    Resolved r;
    if (!Resolve(text, ref, r)) {
      from = ref.at + 1;
      continue;
    }
    const int32_t n =
        r.form != nullptr ? FormLength(*r.form, level + 1) : ValueLength(*r.var, level + 1);
    if (n == kOver) return kOver;
    if (n == kAsWritten) {
      from = ref.at + 1;
      continue;
    }
    total += ref.at - copied + static_cast<size_t>(n);
    if (total > kExpansionLimit) return kOver;
    copied = from = ref.end;
    replaced = true;
  }
  total += text.size() - copied;
  return total > kExpansionLimit ? kOver : static_cast<int32_t>(total);
}

int32_t VariableExpander::ValueLength(const RecipeVariable& var, int level) {
  if (IsAsWritten(var, level)) {
    return var.value.size() > kExpansionLimit ? kOver : static_cast<int32_t>(var.value.size());
  }
  auto [it, added] = lengths_.try_emplace(&var);
  if (added) it->second.fill(kUnknown);
  // References to the map's elements outlive its rehashing.
  int32_t& length = it->second[level - 1];
  if (length == kUnknown) {
    bool replaced = false;
    length = TextLength(var.value, level, replaced);
  }
  return length;
}

int32_t VariableExpander::FormLength(Form& form, int level) {
  int32_t& length = form.length[level - 1];
  if (length != kUnknown) return length;
  // The value a form applies to is held to the limit like a text.
  const int32_t n = ValueLength(*form.var, level);
  length = kOver;
  if (n == kOver) return length;
  const size_t work = (static_cast<size_t>(n) + 1) * (form.form->pattern.size() + 2);
  if (work > formWorkLeft_) return length;
  formWorkLeft_ -= work;
  std::string value;
  value.reserve(static_cast<size_t>(n));
  AppendValue(*form.var, level, value);
  std::string result;
  const FormResult applied = ApplyForm(*form.form, value, kExpansionLimit, result);
  if (applied == FormResult::kAsWritten) {
    length = kAsWritten;
  } else if (applied == FormResult::kApplied && result.size() <= formMemoryLeft_) {
    formMemoryLeft_ -= result.size();
    length = static_cast<int32_t>(result.size());
    kept_[{&form, level}] = std::move(result);
  }
  return length;
}

// Only called for texts within the limit, whose lengths are known.
void VariableExpander::AppendText(std::string_view text, int level, std::string& out) {
  ReferenceScanner scanner(text);
  size_t copied = 0;
  size_t from = 0;
  ParameterReference ref;
  while (scanner.Next(from, ref)) {
    Resolved r;
    // A form's length at level + 1 is length[level].
    if (!Resolve(text, ref, r) || (r.form != nullptr && r.form->length[level] == kAsWritten)) {
      from = ref.at + 1;
      continue;
    }
    out.append(text.substr(copied, ref.at - copied));
    if (r.form != nullptr) {
      out.append(kept_.at({r.form, level + 1}));
    } else if (ValueLength(*r.var, level + 1) > 0) {
      AppendValue(*r.var, level + 1, out);
    }
    copied = from = ref.end;
  }
  out.append(text.substr(copied));
}

void VariableExpander::AppendValue(const RecipeVariable& var, int level, std::string& out) {
  if (IsAsWritten(var, level)) {
    out.append(var.value);
    return;
  }
  const LevelKey key{&var, level};
  if (const auto it = kept_.find(key); it != kept_.end()) {
    out.append(it->second);
    return;
  }
  // Walking the value costs its length as written, plus the lengths of
  // what it refers to: paid for by the expansion unless that is shorter.
  const size_t start = out.size();
  AppendText(var.value, level, out);
  if (out.size() - start < var.value.size()) kept_.emplace(key, out.substr(start));
}

bool VariableExpander::Expand(std::string_view text, std::string& out) {
  bool replaced = false;
  const int32_t n = TextLength(text, 0, replaced);
  if (!replaced || n == kOver) return false;
  out.reserve(out.size() + static_cast<size_t>(n));
  AppendText(text, 0, out);
  return true;
}

}  // namespace recipe
