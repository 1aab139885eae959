#pragma once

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

// Marks the version helpers among `vars`, for the recipe's version value
// `version`: each simple variable other than "version" that is assigned on
// exactly one line of the recipe, a simple line whose name starts it, and
// whose value as written equals `version`, which is plain.
void MarkVersionHelpers(RecipeVariables& vars, std::string_view version);

// `address` with each reference to a version helper, "$NAME" or "${NAME}",
// written "${version}". The helpers it refers to are added to `helpers`, each
// once, in the order of their lines.
std::string WithHelpersAsVersion(std::string_view address, const RecipeVariables& vars,
                                 std::vector<std::string>& helpers);

}  // namespace recipe
