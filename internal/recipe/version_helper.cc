#include "internal/recipe/version_helper.h"

#include <algorithm>
#include <unordered_set>

#include "internal/recipe/parameter_form.h"

namespace recipe {

bool IsPlainVersion(std::string_view version) {
  bool digit = false;
  for (const char c : version) {
    if (c == '.' && digit) {
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

void MarkVersionHelpers(RecipeVariables& vars, std::string_view version) {
  if (!IsPlainVersion(version)) return;
  std::unordered_set<std::string_view> candidates;
  for (const RecipeVariable& var : vars.vars_) {
    if (var.lines == 1 && var.firstColumn && var.value == version && var.name != "version") {
      candidates.insert(var.name);
    }
  }
  if (candidates.empty()) return;
  for (std::string_view name : vars.otherAssignments_) candidates.erase(name);
  for (RecipeVariable& var : vars.vars_) {
    if (candidates.contains(var.name)) {
      var.versionHelper = true;
      vars.hasVersionHelpers_ = true;
    }
  }
}

std::string WithHelpersAsVersion(std::string_view address, const RecipeVariables& vars,
                                 std::vector<std::string>& helpers) {
  std::vector<const RecipeVariable*> used;
  std::string out;
  ReferenceScanner scanner(address);
  ParameterReference ref;
  size_t copied = 0;
  size_t from = 0;
  while (scanner.Next(from, ref)) {
    const RecipeVariable* var = ref.form ? nullptr : vars.Find(ref.name);
    if (var == nullptr || !var->versionHelper) {
      from = ref.at + 1;
      continue;
    }
    out.append(address.substr(copied, ref.at - copied)).append("${version}");
    copied = from = ref.end;
    if (std::ranges::find(used, var) == used.end()) used.push_back(var);
  }
  out.append(address.substr(copied));
  // Names are views of the recipe: their order there is that of their lines.
  std::ranges::sort(used, {}, [](const RecipeVariable* v) { return v->name.data(); });
  for (const RecipeVariable* var : used) helpers.emplace_back(var->name);
  return out;
}

}  // namespace recipe
