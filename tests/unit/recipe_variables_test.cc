#include "internal/generator/recipe_variables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using generator::RecipeVariables;

std::string Expanded(std::string_view text, const RecipeVariables& vars) {
  std::string out;
  return generator::ExpandVariables(text, vars, out) ? out : std::string(text);
}

TEST(RecipeVariablesTest, OneWordValuesOnlyAndTheLastLineWins) {
  RecipeVariables vars;
  const std::pair<std::string_view, std::string_view> lines[] = {
      {"a", "plain"},      {"b", "'$a single'"}, {"c", "\"$a double\""},
      {"d", "two words"},  {"e", "\"x`y\""},     {"f", "$(cmd)"},
      {"g", "\"$(cmd)\""}, {"h", "'it''s'"},     {"i", "(x y)"},
      {"j", ""},           {"a", "again"},
  };
  for (const auto& [name, value] : lines) generator::TakeVariable(vars, name, value);
  EXPECT_EQ(Expanded("$a|${b}|$c|$d|$e|$f|$g|$h|$i|[$j]", vars),
            "again|$a single|again double|$d|$e|$f|$g|$h|$i|[]");
}

TEST(RecipeVariablesTest, ExpandsSimpleReferencesOnly) {
  RecipeVariables vars;
  generator::TakeVariable(vars, "pkgname", "foo");
  generator::TakeVariable(vars, "version", "1.0");
  generator::TakeVariable(vars, "url", "\"https://github.com/o/$pkgname\"");
  generator::TakeVariable(vars, "loop", "$loop-x");
  const std::pair<std::string, std::string> cases[] = {
      {"$url/archive/v$version.tar.gz", "https://github.com/o/foo/archive/v$version.tar.gz"},
      {"${pkgname}launcher/$pkgname-bin", "foolauncher/foo-bin"},
      {"$pkgnamex ${pkgname%.*} ${pkgname/o/0} $(pkgname) ${unknown} $1 $",
       "$pkgnamex ${pkgname%.*} ${pkgname/o/0} $(pkgname) ${unknown} $1 $"},
      {"${version}", "${version}"},
      // Eight levels deep, then the reference stays.
      {"$loop", "$loop-x-x-x-x-x-x-x-x"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Expanded(text, vars), want) << text;
}

TEST(RecipeVariablesTest, ReferencesThatMayFormAnAddress) {
  RecipeVariables vars;
  generator::TakeVariable(vars, "url", "https://github.com/o/n");
  generator::TakeVariable(vars, "scheme", "https:");
  generator::TakeVariable(vars, "name", "foo");
  const std::string text = "cd $name\nx=$scheme//github.com/o/n/$version\ny=${url}";
  EXPECT_EQ(generator::FindFormingReference(text, 0, vars), text.find("$scheme"));
  EXPECT_EQ(generator::FindFormingReference(text, text.find("//"), vars), text.find("${url}"));
  EXPECT_EQ(generator::FindFormingReference("cd $name", 0, vars), std::string_view::npos);
}

}  // namespace
