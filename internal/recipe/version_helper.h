#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/recipe/recipe_variables.h"

// Version helpers. Many recipes keep the version a second time, in a variable
// their download addresses use ("_pkgver=1.60.0" beside "version=1.60.0").
// Such a variable stands for the version in those addresses, and a plugin
// rewrites its line as it rewrites the version's.
namespace recipe {

// Digits with single dots between: what a plugin can compare and write back.
bool IsPlainVersion(std::string_view version);

// The variables of `vars` that are version helpers if no other line of the
// recipe assigns them: simple variables other than "version" whose line
// starts with their name and whose value as written equals `version`, the
// recipe's version value, which is plain. None in most recipes.
std::vector<std::string_view> VersionHelperCandidates(const RecipeVariables& vars,
                                                      std::string_view version);

// Marks `names`, candidates that no other line assigns, as version helpers.
void MarkVersionHelpers(RecipeVariables& vars, std::span<const std::string_view> names);

// `address` with each reference to a version helper, "$NAME" or "${NAME}",
// written "${version}". The helpers it refers to are added to `helpers`, each
// once, in the order of their lines.
std::string WithHelpersAsVersion(std::string_view address, const RecipeVariables& vars,
                                 std::vector<std::string>& helpers);

}  // namespace recipe
