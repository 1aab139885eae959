/*
 * Checks which shell globs parse and where a parsed glob matches. A pattern goes through Parse,
 * the text is wrapped in Characters, and Ends returns one entry per start position, holding the
 * match's end or a negative value. Positions count characters, so "?" ends at 1 on a three-byte
 * letter.
 */
#include "internal/recipe/shell_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using recipe::Characters;
using recipe::ShellPattern;
using Want = ShellPattern::Want;

TEST(ShellPatternTest, PatternsLeftAlone) {
  // Rejected: sets that never close or hold nothing, and bracketed class forms. In "[\\]" the
  // backslash takes the bracket, so the set stays open.
  for (const char* p : {"[", "[a", "a[b", "[!]", "[^]", "[]", "[\\]", "[[:alpha:]]",
                        "[a-[:alpha:]]", "[[.a.]]", "[[=a=]]", "x[[:]"}) {
    EXPECT_FALSE(ShellPattern::Parse(p).has_value()) << p;
  }
  // A "]" placed first, or after "!", is a member, so "[]]" parses while "[]" does not.
  for (const char* p : {"", "[[]", "[]]", "[!]]", "\\[", "[a-]", "a\\", "[\\]]", "*?[a-z]"}) {
    EXPECT_TRUE(ShellPattern::Parse(p).has_value()) << p;
  }
}

// From the first character: the ends of the shortest and the longest match;
// and every start of a match that runs to the end of the text.
TEST(ShellPatternTest, Matches) {
  struct Case {
    std::string pattern, text;
    int shortest, longest;
    std::vector<int> whole;
  };
  const Case cases[] = {
      {"a*", "abab", 1, 4, {0, 2}},
      {"*b", "abab", 2, 4, {0, 1, 2, 3}},
      {"**", "ab", 0, 2, {0, 1, 2}},
      {"", "ab", 0, 0, {2}},
      {"?", "\u65e5\u672c", 1, 1, {1}},
      {"[!a]", "ab", -1, -1, {1}},
      {"[a-c]?", "bxca", 2, 2, {2}},
      {"\\*", "*a", 1, 1, {}},
      {"a", "", -1, -1, {}},
      {"*", "", 0, 0, {0}},
      {"??", "a", -1, -1, {}},
      {"\xff", "a\xff", -1, -1, {1}},
      {"[\xfe-\xff]", "\xff", 1, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.text);
    const std::optional<ShellPattern> p = ShellPattern::Parse(c.pattern);
    // Must be fatal, because p is dereferenced below.
    ASSERT_TRUE(p.has_value());
    const Characters text(c.text);
    EXPECT_EQ(p->Ends(text, Want::kShortest)[0], c.shortest);
    EXPECT_EQ(p->Ends(text, Want::kLongest)[0], c.longest);
    std::vector<int> whole;
    const std::vector<int32_t> ends = p->Ends(text, Want::kWhole);
    for (size_t i = 0; i < ends.size(); ++i) {
      if (ends[i] >= 0) whole.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(whole, c.whole);
  }
}

}  // namespace
