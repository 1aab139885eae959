#include "internal/recipe/parameter_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using recipe::ParseForm;

// What the reader makes of `value` through `form` ("${v…}"); "(as written)"
// when the form is not understood or refuses the value.
std::string Applied(std::string_view value, std::string_view form) {
  const std::optional<recipe::ParameterForm> f = ParseForm(form);
  if (!f) return "(as written)";
  std::string out;
  switch (recipe::ApplyForm(*f, value, 4096, out)) {
    case recipe::FormResult::kApplied:
      return out;
    case recipe::FormResult::kTooLong:
      return "(too long)";
    case recipe::FormResult::kAsWritten:
      break;
  }
  return "(as written)";
}

// A value in bash's $'…' quoting, byte by byte.
std::string BashQuoted(std::string_view s) {
  std::string out = "$'";
  for (unsigned char c : s) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + "'";
}

// The value may hold raw bytes that are not UTF-8. The form is the whole expansion, braces
// included, because it is also pasted unchanged into a bash script; it must therefore always name
// the variable v.
struct Row {
  std::string value;
  std::string form;
  std::string want;
};

// Each expectation is what bash 5.2 (LC_ALL=C.UTF-8) gives for
// `r=${v…}` with v set to the value: the table is the shell's own
// behaviour, and BashAgrees below checks it against /bin/bash.
const std::vector<Row>& ShellRows() {
  static const std::vector<Row> rows = {
      // Prefixes and suffixes, shortest and longest.
      {"python-foo", "${v#python-}", "foo"},
      {"foo", "${v#python-}", "foo"},
      {"a-b-c", "${v#*-}", "b-c"},
      {"a-b-c", "${v##*-}", "c"},
      {"a-b-c", "${v%-*}", "a-b"},
      {"a-b-c", "${v%%-*}", "a"},
      {"tera-git", "${v%-git}", "tera"},
      {"a/b/c", "${v##*/}", "c"},
      {"a/b/c", "${v%/*}", "a/b"},
      {"abc", "${v#*}", "abc"},
      {"abc", "${v##*}", ""},
      {"abc", "${v%*}", "abc"},
      {"abc", "${v%%*}", ""},
      {"abc", "${v#}", "abc"},
      {"abc", "${v#?}", "bc"},
      {"abc", "${v%??}", "a"},
      {"abc", "${v#????}", "abc"},
      {"", "${v%%*}", ""},
      // Sets.
      {"x.y.z", "${v%[.]*}", "x.y"},
      {"a1b22", "${v//[0-9]/_}", "a_b__"},
      {"aXbXc", "${v/[XY]/-}", "a-bXc"},
      {"aXbXc", "${v//[!a-b]/-}", "a-b--"},
      {"aXbXc", "${v//[^a]/-}", "a----"},
      {"a]b", "${v//[]]/_}", "a_b"},
      {"ab", "${v#[!]]}", "b"},
      {"a]b-e!", "${v//[a-c-e]/_}", "_]___!"},
      {"a-b]c", "${v//[a-]/_}", "__b]c"},
      {"a-b]c", "${v//[-a]/_}", "__b]c"},
      {"abc", "${v//[c-a]/_}", "abc"},
      {"abc", "${v//[b-b-]/_}", "a_c"},
      {"a]b-e!", "${v//[a\\-c]/_}", "_]b_e!"},
      {"a\\b", "${v//[\\\\]/_}", "a_b"},
      {"a]b", "${v//[\\]]/_}", "a_b"},
      {"a[b", "${v//[[]/_}", "a_b"},
      // Escapes in PATTERN.
      {"a*b?c", "${v/\\*/S}", "aSb?c"},
      {"a*b?c", "${v/\\?/Q}", "a*bQc"},
      {"a*b?c", "${v//[*?]/_}", "a_b_c"},
      {"abc", "${v/\\b/X}", "aXc"},
      {"a\\b", "${v/\\\\/X}", "aXb"},
      {"a/b", "${v/\\//_}", "a_b"},
      {"a}b", "${v/\\}/_}", "a_b"},
      // Replacements.
      {"abcabc", "${v/b/X}", "aXcabc"},
      {"abcabc", "${v//b/X}", "aXcaXc"},
      {"abcabc", "${v/#a/X}", "Xbcabc"},
      {"abcabc", "${v/#b/X}", "abcabc"},
      {"abcabc", "${v/%c/X}", "abcabX"},
      {"abcabc", "${v/%b/X}", "abcabc"},
      {"abcabc", "${v/b}", "acabc"},
      {"abcabc", "${v//b}", "acac"},
      {"abcabc", "${v//}", "abcabc"},
      {"abcabc", "${v/}", "abcabc"},
      {"abcabc", "${v///X}", "abcabc"},
      {"abcabc", "${v/#/X}", "Xabcabc"},
      {"abcabc", "${v/%/X}", "abcabcX"},
      {"abcabc", "${v//*/X}", "X"},
      {"abcabc", "${v/*/X}", "X"},
      {"abcabc", "${v/b*/X}", "aX"},
      {"abcabc", "${v/*b/X}", "Xc"},
      {"abcabc", "${v/%b*/X}", "aX"},
      {"abcabc", "${v/#*b/X}", "Xc"},
      {"abcabc", "${v/#b*/X}", "abcabc"},
      {"", "${v//*/X}", "X"},
      {"", "${v/*/X}", "X"},
      {"", "${v/x/y}", ""},
      {"", "${v/#/X}", "X"},
      {"", "${v/%/X}", "X"},
      {"aaa", "${v//a/b}", "bbb"},
      {"aaaaa", "${v//aa/b}", "bba"},
      {"abab", "${v//?b/X}", "XX"},
      {"abc", "${v/b/x/y}", "ax/yc"},
      {"js-foo", "${v/js-/-}", "-foo"},
      // STRING: "\c" is c, "&" the match.
      {"abc", "${v/b/<&>}", "a<b>c"},
      {"abc", "${v/b/\\&}", "a&c"},
      {"abc", "${v/b/\\\\}", "a\\c"},
      {"abc", "${v/b/\\\\&}", "a\\bc"},
      {"abc", "${v/b/\\\\\\&}", "a\\&c"},
      {"abc", "${v//?/&&}", "aabbcc"},
      {"abc", "${v/b/\\}}", "a}c"},
      {"abc", "${v/#/&}", "abc"},
      {"abc", "${v/b/x\\y}", "axyc"},
      // Case: the first character or all of them.
      {"akiraux", "${v^}", "Akiraux"},
      {"-abc", "${v^}", "-abc"},
      {"abc", "${v^^}", "ABC"},
      {"ABC", "${v,}", "aBC"},
      {"A-B", "${v,,}", "a-b"},
      {"", "${v^}", ""},
      // Characters of UTF-8, a byte outside it being one.
      {"h\u00e9llo", "${v/?l/X}", "hXlo"},
      {"h\u00e9llo", "${v#??}", "llo"},
      {"h\u00e9llo", "${v//[\u00e0-\u00ea]/E}", "hEllo"},
      {"\u65e5\u672c\u8a9e", "${v%?}", "\u65e5\u672c"},
      {"a\xff\xfe"
       "b",
       "${v//?/_}", "____"},
      {"a\xff"
       "b",
       "${v#??}", "b"},
      {"x\xe6\x97", "${v//?/_}", "___"},
      // Substrings: OFFSET, then LENGTH characters or to LENGTH before the end.
      {"foo", "${v::1}", "f"},
      {"abcdef", "${v:1}", "bcdef"},
      {"abcdef", "${v:0}", "abcdef"},
      {"abcdef", "${v:1:2}", "bc"},
      {"abcdef", "${v:0:0}", ""},
      {"abcdef", "${v:2:100}", "cdef"},
      {"abcdef", "${v: 2}", "cdef"},
      {"abcdef", "${v:(2)}", "cdef"},
      {"abcdef", "${v:1:-2}", "bcd"},
      {"abcdef", "${v:1: -2}", "bcd"},
      {"abcdef", "${v:1:(-2)}", "bcd"},
      {"abcdef", "${v:1:-5}", ""},
      {"abcdef", "${v:1:-0}", ""},
      {"abcdef", "${v::-1}", "abcde"},
      {"abcdef", "${v:3:-3}", ""},
      // A negative OFFSET counts from the end.
      {"abcdef", "${v: -2}", "ef"},
      {"abcdef", "${v:(-2)}", "ef"},
      {"abcdef", "${v: (-2)}", "ef"},
      {"abcdef", "${v:\t-2}", "ef"},
      {"abcdef", "${v:  -2:1}", "e"},
      {"abcdef", "${v: -3:-1}", "de"},
      {"abcdef", "${v: -3:-3}", ""},
      {"abcdef", "${v: -6}", "abcdef"},
      {"abcdef", "${v: -0}", "abcdef"},
      // An OFFSET past either end gives nothing, whatever LENGTH says.
      {"abcdef", "${v:6}", ""},
      {"abcdef", "${v:7}", ""},
      {"abcdef", "${v:10:-20}", ""},
      {"abcdef", "${v: -7}", ""},
      {"abcdef", "${v: -7:-20}", ""},
      {"", "${v:0}", ""},
      {"", "${v:1}", ""},
      {"", "${v: -1}", ""},
      {"", "${v::0}", ""},
      // Numbers past 64 bits wrap, as bash's arithmetic does.
      {"abcdef", "${v:1:9223372036854775807}", "bcdef"},
      {"abcdef", "${v:1:4294967296}", "bcdef"},
      {"abcdef", "${v:9223372036854775807}", ""},
      {"abcdef", "${v:9223372036854775808}", ""},
      {"abcdef", "${v: -9223372036854775808}", ""},
      {"abcdef", "${v:18446744073709551617}", "bcdef"},
      {"abcdef", "${v:1:18446744073709551617}", "b"},
      {"abcdef", "${v: -18446744073709551615:2}", "bc"},
      {"abcdef", "${v:1:-18446744073709551615}", "b"},
      // Over characters of UTF-8, a byte outside it being one.
      {"h\u00e9llo", "${v:1:1}", "\u00e9"},
      {"h\u00e9llo", "${v:2}", "llo"},
      {"\u65e5\u672c\u8a9e", "${v: -1}", "\u8a9e"},
      {"\u65e5\u672c\u8a9e", "${v:1:-1}", "\u672c"},
      {"x\xf0\x9f\x98\x80y", "${v:1:1}", "\xf0\x9f\x98\x80"},
      {"a\xff\xfe"
       "b",
       "${v:1:2}", "\xff\xfe"},
      {"a\xff"
       "b",
       "${v:2}", "b"},
      {"x\xe6\x97", "${v:1:1}", "\xe6"},
      {"x\xe6\x97", "${v: -1}", "\x97"},
      {"x\xed\xa0\x80y", "${v: -2}", "\x80y"},
      {"x\xc0\xafy", "${v:1:1}", "\xc0"},
  };
  return rows;
}

TEST(ParameterFormTest, FormsAsTheShellExpandsThem) {
  for (const Row& row : ShellRows()) {
    EXPECT_EQ(Applied(row.value, row.form), row.want) << "v=" << row.value << " " << row.form;
  }
}

// The table above is bash's: run it through /bin/bash.
TEST(ParameterFormTest, BashAgrees) {
  std::string script = "LC_ALL=C.UTF-8\n";
  for (const Row& row : ShellRows()) {
    script += "v=" + BashQuoted(row.value) + "\nr=" + row.form + "\nprintf '%s\\0' \"$r\"\n";
  }
  const testing_support::RunResult r = testing_support::RunProgram({"/bin/bash", "-c", script});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got;
  for (size_t start = 0, nul; (nul = r.out.find('\0', start)) != std::string::npos;
       start = nul + 1) {
    got.push_back(r.out.substr(start, nul - start));
  }
  ASSERT_EQ(got.size(), ShellRows().size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Row& row = ShellRows()[i];
    EXPECT_EQ(got[i], row.want) << "bash: v=" << row.value << " " << row.form;
  }
}

// Substrings bash refuses with an error (a LENGTH that ends before OFFSET,
// what its arithmetic cannot read, "${v:}"): the reader leaves them as
// written. RefusedByBash checks each against /bin/bash.
const std::vector<std::pair<std::string, std::string>>& RefusedRows() {
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"abcdef", "${v:1:-6}"},
      {"abcdef", "${v:3:-4}"},
      {"abcdef", "${v: -1:-2}"},
      {"abc", "${v:3:-1}"},
      {"", "${v::-1}"},
      {"", "${v:0:-1}"},
      {"h\u00e9llo", "${v:2:-4}"},
      {"abcdef", "${v:1:9223372036854775808}"},
      {"abcdef", "${v:1:-9223372036854775807}"},
      {"abcdef", "${v:}"},
      {"abcdef", "${v:08}"},
      {"abcdef", "${v:1:2:3}"},
      {"abcdef", "${v:#}"},
      {"abcdef", "${v:1:\\2}"},
      {"abcdef", "${v:(-2}"},
  };
  return rows;
}

TEST(ParameterFormTest, RefusedSubstringsStayAsWritten) {
  for (const auto& [value, form] : RefusedRows()) {
    EXPECT_EQ(Applied(value, form), "(as written)") << "v=" << value << " " << form;
  }
}

TEST(ParameterFormTest, RefusedByBash) {
  std::string script = "LC_ALL=C.UTF-8\n";
  for (const auto& [value, form] : RefusedRows()) {
    script += "(v=" + BashQuoted(value) + "; r=" + form + "; printf expanded)\nprintf '\\0'\n";
  }
  const testing_support::RunResult r = testing_support::RunProgram({"/bin/bash", "-c", script});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(RefusedRows().size(), '\0'));
  EXPECT_NE(r.err, "");
}

// Where the reader keeps to its own rules rather than bash's.
TEST(ParameterFormTest, OwnRules) {
  const Row rows[] = {
      // ASCII letters only change case (bash also changes "é").
      {"\u00e9t\u00e9", "${v^}", "\u00e9t\u00e9"},
      {"\u00e9t\u00e9", "${v^^}", "\u00e9T\u00e9"},
      // A negated set with a "]" first is the set (bash's "/" misses it).
      {"a]b", "${v/[!]]/_}", "_]b"},
      // A byte outside UTF-8 is its own character, in sets too.
      {"a\xff"
       "b",
       "${v//[\xff]/_}", "a_b"},
      {"a\xff"
       "b",
       "${v//[!a-z]/_}", "a_b"},
      // Past U+10FFFF is outside UTF-8, four characters (bash's C library
      // takes the four bytes as one).
      {"x\xf4\x90\x80\x80y", "${v:1:1}", "\xf4"},
      {"x\xf4\x90\x80\x80y", "${v#??}", "\x90\x80\x80y"},
  };
  for (const Row& row : rows) EXPECT_EQ(Applied(row.value, row.form), row.want) << row.form;
}

TEST(ParameterFormTest, FormsLeftAsWritten) {
  const char* const forms[] = {
      "${v:-x}",     "${v:=x}",    "${v=x}",           "${v@Q}",       "${v^x}",
      "${v^^^}",     "${v,x}",     "${v/[/x}",         "${v#[}",       "${v#[!]}",
      "${v#[^]}",    "${v#[a}",    "${v#[[:alpha:]]}", "${v#[[.a.]]}", "${v#[[=a=]]}",
      "${v//[[:]/}", "${v/a/$x}",  "${v#$x}",          "${v#'a'}",     "${v#\"a\"}",
      "${v#`a`}",    "${v/a/'b'}", "${v%a-[}",         "${v}",         "${v#a}b}",
  };
  for (const char* form : forms) EXPECT_EQ(Applied("abc", form), "(as written)") << form;
  // Substrings bash reads as arithmetic (or octal) and expands, and the
  // other forms of ":".
  const char* const substrings[] = {
      "${v:01}",   "${v:00}",   "${v: -01}",  "${v:0x1}",  "${v: +1}",   "${v:1+1}",
      "${v:x}",    "${v::}",    "${v:1:}",    "${v:1 }",   "${v:1: 2 }", "${v: - 2}",
      "${v:( 1)}", "${v:(1 )}", "${v:((1))}", "${v:(1)2}", "${v:1:$x}",  "${v:1:'2'}",
      "${v:-2}",   "${v:+1}",   "${v:=1}",    "${v:?1}",   "${v::-}",    "${v:1:--1}",
  };
  for (const char* form : substrings) EXPECT_EQ(Applied("abc", form), "(as written)") << form;
}

TEST(ParameterFormTest, ResultsPastTheLimit) {
  // "(…)": too long; "[…]": refused.
  const auto applied = [](std::string_view value, std::string_view form, size_t limit) {
    std::string out = "kept";
    switch (recipe::ApplyForm(*ParseForm(form), value, limit, out)) {
      case recipe::FormResult::kApplied:
        return out;
      case recipe::FormResult::kTooLong:
        return "(" + out + ")";
      case recipe::FormResult::kAsWritten:
        break;
    }
    return "[" + out + "]";
  };
  EXPECT_EQ(applied("abc", "${v^^}", 3), "keptABC");
  EXPECT_EQ(applied("abcd", "${v^^}", 3), "(kept)");
  EXPECT_EQ(applied("aaa", "${v//a/xy}", 6), "keptxyxyxy");
  EXPECT_EQ(applied("aaaa", "${v//a/xy}", 6), "(kept)");
  EXPECT_EQ(applied("ab", "${v/b/&&&&}", 4), "(kept)");
  EXPECT_EQ(applied("abcd", "${v#a}", 3), "keptbcd");
  EXPECT_EQ(applied("abcd", "${v:1}", 3), "keptbcd");
  EXPECT_EQ(applied("abcde", "${v:1}", 3), "(kept)");
  EXPECT_EQ(applied("abcde", "${v:1:-5}", 3), "[kept]");
}

TEST(ReferenceScannerTest, ReferencesInOrder) {
  const std::string text =
      "$a ${b} ${c#x} ${d:-$e} $ $1 ${f#a ${g^^} ${h/x/${i}} $j_k${l,}${m#\\}}x";
  recipe::ReferenceScanner scanner(text);
  std::vector<std::string> got;
  recipe::ParameterReference ref;
  for (size_t from = 0; scanner.Next(from, ref); from = ref.at + 1) {
    got.push_back(std::string(ref.name) + (ref.form ? "~" : "") + "=" +
                  text.substr(ref.at, ref.end - ref.at));
  }
  const std::vector<std::string> want = {
      "a=$a",   "b=${b}",   "c~=${c#x}", "e=$e",        "g~=${g^^}",
      "i=${i}", "j_k=$j_k", "l~=${l,}",  "m~=${m#\\}}",
  };
  EXPECT_EQ(got, want);
}

// A ":" after the name starts a substring unless a default or alternative
// value follows ("-", "=", "+", "?"), whose words are read on.
TEST(ReferenceScannerTest, SubstringsAndTheOtherFormsOfAColon) {
  const std::string text =
      "${a:1} ${b: -2:1} ${c::1} ${d:=$e} ${f:+$g} ${h:?$i} ${j:} ${k:1:$l} ${m:x} ${n:(-1)}";
  recipe::ReferenceScanner scanner(text);
  std::vector<std::string> got;
  recipe::ParameterReference ref;
  for (size_t from = 0; scanner.Next(from, ref); from = ref.at + 1) {
    got.push_back(std::string(ref.name) + (ref.form ? "~" : "") + "=" +
                  text.substr(ref.at, ref.end - ref.at));
  }
  const std::vector<std::string> want = {
      "a~=${a:1}", "b~=${b: -2:1}", "c~=${c::1}", "e=$e",         "g=$g",
      "i=$i",      "l=$l",          "m~=${m:x}",  "n~=${n:(-1)}",
  };
  EXPECT_EQ(got, want);
}

TEST(ReferenceScannerTest, AFormEndsOnItsLine) {
  const std::string text = "${a#x\n}";
  recipe::ReferenceScanner scanner(text);
  recipe::ParameterReference ref;
  EXPECT_FALSE(scanner.Next(0, ref));
}

}  // namespace
