#include "internal/recipe/recipe_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using recipe::kExpansionLimit;
using recipe::RecipeVariables;

// A text as the reader expands it, on its own (what its forms may cost is
// then set by the text's length, as for a recipe of that size).
std::string Expanded(std::string_view text, const RecipeVariables& vars) {
  std::string out;
  return recipe::VariableExpander(vars, text.size()).Expand(text, out) ? out : std::string(text);
}

TEST(RecipeVariablesTest, OneWordValuesOnlyAndTheLastLineWins) {
  RecipeVariables vars;
  const std::pair<std::string_view, std::string_view> lines[] = {
      {"a", "plain"},      {"b", "'$a single'"}, {"c", "\"$a double\""},
      {"d", "two words"},  {"e", "\"x`y\""},     {"f", "$(cmd)"},
      {"g", "\"$(cmd)\""}, {"h", "'it''s'"},     {"i", "(x y)"},
      {"j", ""},           {"a", "again"},
  };
  for (const auto& [name, value] : lines) recipe::TakeVariable(vars, name, value);
  EXPECT_EQ(Expanded("$a|${b}|$c|$d|$e|$f|$g|$h|$i|[$j]", vars),
            "again|$a single|again double|$d|$e|$f|$g|$h|$i|[]");
}

TEST(RecipeVariablesTest, ExpandsSimpleReferencesOnly) {
  RecipeVariables vars;
  recipe::TakeVariable(vars, "pkgname", "foo");
  recipe::TakeVariable(vars, "version", "1.0");
  recipe::TakeVariable(vars, "url", "\"https://github.com/o/$pkgname\"");
  recipe::TakeVariable(vars, "loop", "$loop-x");
  const std::pair<std::string, std::string> cases[] = {
      {"$url/archive/v$version.tar.gz", "https://github.com/o/foo/archive/v$version.tar.gz"},
      {"${pkgname}launcher/$pkgname-bin", "foolauncher/foo-bin"},
      {"$pkgnamex ${pkgname:-x} ${#pkgname} $(pkgname) ${unknown} $1 $",
       "$pkgnamex ${pkgname:-x} ${#pkgname} $(pkgname) ${unknown} $1 $"},
      {"${pkgname%o} ${pkgname/o/0}", "fo f0o"},
      {"${version}", "${version}"},
      // Eight levels deep, then the reference stays.
      {"$loop", "$loop-x-x-x-x-x-x-x-x"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Expanded(text, vars), want) << text;
}

// Variables from recipe lines "NAME=VALUE", kept here: variables are views.
class Recipe {
 public:
  explicit Recipe(std::vector<std::string> lines, size_t size = 4096)
      : lines_(std::move(lines)), expander_(vars_, size) {
    for (const std::string& line : lines_) {
      const std::string_view l = line;
      const size_t eq = l.find('=');
      recipe::TakeVariable(vars_, l.substr(0, eq), l.substr(eq + 1));
    }
  }
  // One expander for all texts, as the reader has.
  std::string Expanded(std::string_view text) {
    std::string out;
    return expander_.Expand(text, out) ? out : std::string(text);
  }

 private:
  std::vector<std::string> lines_;
  RecipeVariables vars_;
  recipe::VariableExpander expander_;
};

std::string Refs(std::string_view ref, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += ref;
  return out;
}

TEST(RecipeVariablesTest, AWordMayEndInAComment) {
  const std::pair<std::string, std::string> cases[] = {
      {"tera-cli # the upstream's name", "tera-cli"},
      {"tera-cli\t# x", "tera-cli"},
      {"tera-cli \t #", "tera-cli"},
      {"a # 'b' \"c $(d) `e`", "a"},
      {"'a b' # c", "a b"},
      {"\"a # b\" # c", "a # b"},
      {"\"a # b\"", "a # b"},
      {" # nothing but a comment", ""},
      // Without white space before it, "#" is part of the value.
      {"a#b", "a#b"},
      {"'a'#b", "$x"},
      // Not one word before the comment.
      {"a b # c", "$x"},
      {"'a' 'b' # c", "$x"},
      {"\"$(cmd)\" # c", "$x"},
      {"a\v# c", "$x"},
  };
  for (const auto& [value, want] : cases) {
    Recipe r({"x=" + value});
    EXPECT_EQ(r.Expanded("$x"), want) << value;
  }
}

TEST(RecipeVariablesTest, FormsOfVariables) {
  Recipe r({
      "pkgname=python-foo-git", "s=git",
      "p=foo-$s",  // a form applies to the value expanded, and is not read again
      "q=${p%-git}", "amp='a&b'", "ref='$s'", "version=1.2", "v=foo-${version}",
      "f=${f%a}b",  // a form is one of the eight levels
  });
  const std::pair<std::string, std::string> cases[] = {
      {"${pkgname#python-}", "foo-git"},
      {"${pkgname%-git}", "python-foo"},
      {"${pkgname%%-*}/${pkgname##*-}", "python/git"},
      {"${p%-git} $q ${q^^}", "foo foo FOO"},
      {"${amp/&/+} ${ref/x/y} ${ref#?}", "a+b $s s"},
      {"${version%.*}", "${version%.*}"},
      {"${v%-*} ${v#*-}", "foo ${version}"},
      {"${f}", "${f%a}bbbbbbbb"},
      {"${unknown#x} ${pkgname:-x} ${pkgname#[[:alpha:]]}",
       "${unknown#x} ${pkgname:-x} ${pkgname#[[:alpha:]]}"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(r.Expanded(text), want) << text;
}

TEST(RecipeVariablesTest, Substrings) {
  Recipe r({
      "_name=foo", "version=1.0", "x=abcdef", "u=h\u00e9llo",
      "y=${x:1:-6}",   // refused, so it stays in the value as written
      "g=${g:0:-7}x",  // refused at every other level (see below)
  });
  const std::pair<std::string, std::string> cases[] = {
      {"sources=(\"https://files.pythonhosted.org/packages/source/${_name::1}/${_name}/"
       "${_name}-${version}.tar.gz\")",
       "sources=(\"https://files.pythonhosted.org/packages/source/f/foo/foo-${version}.tar.gz\")"},
      {"${x:1:2}|${x: -2}|${x:(-2)}|${x:1:-1}|${x:10}|[${x:10:-20}]", "bc|ef|ef|bcde||[]"},
      {"${u:1:1}${u: -3}", "\u00e9llo"},
      {"${version:0:1}", "${version:0:1}"},
      {"${x:1:-6}", "${x:1:-6}"},
      {"${x:1:-6}$_name", "${x:1:-6}foo"},
      {"$y", "${x:1:-6}"},
      {"${x:-2} ${x:=2} ${x:+2} ${x:01} ${x: +1} ${x:$_name}",
       "${x:-2} ${x:=2} ${x:+2} ${x:01} ${x: +1} ${x:foo}"},
      // At the eighth level g is as written (ten characters), at the
      // seventh "${gx" (four), which the form refuses, so at the sixth g is
      // as written again, and so on.
      {"$g", "${gx"},
      {"${g:0:-7}|$g", "${g:0:-7}|${gx"},
      {"${g:0:-1}", "${g"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(r.Expanded(text), want) << text;
}

// A text whose expansion would pass the limit is used as written, however
// its variables grow or refer to each other, and it costs no more than the
// limit (the cases that grow without end end at once).
TEST(RecipeVariablesTest, TheLimit) {
  const std::string k(1024, 'k');
  std::vector<std::string> lines = {
      "b=" + k,
      "c=$b$b$b$b",  // exactly the limit
      "d=${c}x",     // one byte over
      "h=${homepage}", "homepage=${homepage}${homepage}", "hhh=${hhh}${hhh}${hhh}", "a0=x",
  };
  // Each of eight levels ten times the one below, and two hundred references
  // to an empty value at each.
  for (int i = 1; i <= 8; ++i) {
    lines.push_back("a" + std::to_string(i) + "=" + Refs("$a" + std::to_string(i - 1), 10));
  }
  lines.push_back("e8=");
  for (int i = 7; i >= 1; --i) {
    lines.push_back("e" + std::to_string(i) + "=" + Refs("${e" + std::to_string(i + 1) + "}", 200));
  }
  lines.push_back("x4097=" + std::string(4097, 'x'));
  lines.push_back("x4096=" + std::string(4096, 'x'));
  Recipe r(lines);
  const std::string address = "https://github.com/o/${a8}/archive/v${version}.tar.gz";
  const std::pair<std::string, std::string> cases[] = {
      {"$c", k + k + k + k},
      {"${b}$b$b$b", k + k + k + k},
      {"$c.", "$c."},
      {"$d", "$d"},
      {"$b$d", "$b$d"},
      {std::string(4095, '.') + "$a0", std::string(4095, '.') + "x"},
      {std::string(4096, '.') + "$a0", std::string(4096, '.') + "$a0"},
      {"$a3", std::string(1000, 'x')},
      {"$a4", "$a4"},
      {address, address},
      {"[$e1]", "[]"},
      {"[" + Refs("$e1", 1000) + "]", "[]"},
      // Eight levels of "${homepage}${homepage}": the 128 copies at the last
      // are 2,816 bytes; three copies a level are far past the limit.
      {"${homepage}", Refs("${homepage}", 256)},
      {"$h", Refs("${homepage}", 128)},  // a level later
      {"${hhh}", "${hhh}"},
      // The value a form applies to is held to the limit, and its result
      // counts toward that of the text.
      {"${x4096%x}", std::string(4095, 'x')},
      {"${x4097%x}", "${x4097%x}"},
      {"${c^^}", std::string(4096, 'K')},
      {"${c^^}.", "${c^^}."},
      {"${b//k/kkkk}", std::string(4096, 'k')},
      {"${b//k/kkkkk}", "${b//k/kkkkk}"},
      {"${a4#x}", "${a4#x}"},
      {"${e1/#/y}${e1^}", "y"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(r.Expanded(text), want) << text.substr(0, 80);
  }
}

// Distinct forms of a long value, each kept: past what forms may cost a
// recipe of its size, the later ones stay as written and the earlier ones
// keep theirs.
TEST(RecipeVariablesTest, WhatFormsMayCostARecipe) {
  const std::string b(4000, 'b');
  const auto form = [](int i) { return "${b%" + std::to_string(i) + "}"; };
  Recipe r({"b=" + b}, 100000);  // as if each form had a line of a hundred bytes
  int expanded = 0;
  while (expanded < 1000 && r.Expanded(form(expanded)) == b) ++expanded;
  EXPECT_GE(expanded, 100);
  EXPECT_LT(expanded, 1000);
  EXPECT_EQ(r.Expanded(form(expanded + 1)), form(expanded + 1));
  EXPECT_EQ(r.Expanded(form(0) + "!"), b + "!");
}

TEST(RecipeVariablesTest, ManyVariables) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i)
    lines.push_back("v" + std::to_string(i) + "=" + std::to_string(i));
  lines.push_back("v7=seven");
  Recipe r(lines);
  EXPECT_EQ(r.Expanded("$v0 $v7 ${v19999} $v20000"), "0 seven 19999 $v20000");
}

TEST(RecipeVariablesTest, ReferencesThatMayFormAnAddress) {
  RecipeVariables vars;
  recipe::TakeVariable(vars, "url", "https://github.com/o/n");
  recipe::TakeVariable(vars, "scheme", "https:");
  recipe::TakeVariable(vars, "name", "foo");
  const std::string text = "cd $name\nx=$scheme//github.com/o/n/$version\ny=${url}";
  EXPECT_EQ(recipe::FindAddressPartReference(text, 0, vars), text.find("$scheme"));
  EXPECT_EQ(recipe::FindAddressPartReference(text, text.find("//"), vars), text.find("${url}"));
  EXPECT_EQ(recipe::FindAddressPartReference("cd $name", 0, vars), std::string_view::npos);
  // A form may cut or change its value into a piece of an address.
  recipe::TakeVariable(vars, "version", "https:");
  const std::string forms = "${version%x} ${name:-x} ${other#x} $version ${name/o/0}";
  EXPECT_EQ(recipe::FindAddressPartReference(forms, 0, vars), forms.find("${name/"));
  const std::string substrings = "${name:-x} ${name:=x} ${name:} ${version:1} ${name::1}";
  EXPECT_EQ(recipe::FindAddressPartReference(substrings, 0, vars), substrings.find("${name::"));
}

}  // namespace
