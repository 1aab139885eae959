/*
 * Finds variables whose value repeats the recipe's version, and rewrites references to them in an
 * address as "${version}". Candidates are picked by value, marked by name, and the rewriting goes
 * by those marks, so with nothing marked an address comes back unchanged.
 */
#include "internal/recipe/version_helper.h"

#include <algorithm>

#include "internal/recipe/parameter_form.h"

namespace recipe {

bool IsPlainVersion(std::string_view version) {
  bool digit = false;
  for (const char c : version) {
    // A dot needs a digit just before it and clears the flag: "1.60.0" passes, while "", ".5",
    // "1..2" and "1." fail.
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

std::vector<std::string_view> VersionHelperCandidates(const RecipeVariables& vars,
                                                      std::string_view version) {
  std::vector<std::string_view> candidates;
  if (!IsPlainVersion(version)) return candidates;
  for (const RecipeVariable& var : vars.vars_) {
    if (var.firstColumn && var.value == version && var.name != "version") {
      candidates.push_back(var.name);
    }
  }
  return candidates;
}

void MarkVersionHelpers(RecipeVariables& vars, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    // at() throws std::out_of_range for a name that is not in the index.
    vars.vars_[vars.index_.at(name)].versionHelper = true;
    vars.hasVersionHelpers_ = true;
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
      // Only the scan moves on, by one byte, so a reference inside a skipped form can still be
      // met; `copied` stays, so the skipped text is later copied as written.
      from = ref.at + 1;
      continue;
    }
    out.append(address.substr(copied, ref.at - copied)).append("${version}");
    copied = from = ref.end;
    used.push_back(var);
  }
  out.append(address.substr(copied));
  // Names are views of the recipe: their order there is that of their lines.
  std::ranges::sort(used, {}, [](const RecipeVariable* v) { return v->name.data(); });
  // unique drops only neighbours, and the sort has put repeats of one variable side by side.
  const auto [last, end] = std::ranges::unique(used);
  used.erase(last, end);
  for (const RecipeVariable* var : used) helpers.emplace_back(var->name);
  return out;
}

}  // namespace recipe
