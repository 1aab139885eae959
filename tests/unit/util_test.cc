/*
 * Checks path joining and splitting, which work on the text of a path alone, and the trimming,
 * counting and quoting of UTF-8 text. The cases are mostly edges: empty parts, doubled slashes,
 * ".." beyond the start, stray bytes and invisible characters.
 */
#include <gtest/gtest.h>

#include "internal/util/path.h"
#include "internal/util/text.h"

namespace {

TEST(PathTest, JoinResolvesLexically) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    std::string want;
  };
  // Empty parts drop out before the rest is cleaned. A ".." removes the name before it: "a" with
  // "../../c" uses up "a" and keeps one "..", giving "../c", while at "/" there is nothing above
  // to keep.
  const Case cases[] = {
      {{"", ""}, ""},
      {{"", "repo"}, "repo"},
      {{"/srv/repos", "vyr-repo"}, "/srv/repos/vyr-repo"},
      {{"/srv/repos/", "/vyr-repo/"}, "/srv/repos/vyr-repo"},
      {{"a//b", "./c"}, "a/b/c"},
      {{"a/b", "../c"}, "a/c"},
      {{"a", "../../c"}, "../c"},
      {{"/", "../x"}, "/x"},
      {{"..", ".."}, "../.."},
      {{".", "."}, "."},
      {{"plugins", "foo.star"}, "plugins/foo.star"},
      {{"plugins", ".star"}, "plugins/.star"},
  };
  for (const Case& c : cases) {
    // The message reads two parts, so a case needs at least two.
    EXPECT_EQ(util::JoinPath(c.parts), c.want) << *c.parts.begin() << " + " << *(c.parts.begin() + 1);
  }
}

TEST(PathTest, BaseAndDir) {
  EXPECT_EQ(util::BaseName(util::DirName("repo/foo/vyr.sh")), "foo");
  EXPECT_EQ(util::BaseName(util::DirName("vyr.sh")), ".");
  EXPECT_EQ(util::BaseName(util::DirName("/vyr.sh")), "/");
  EXPECT_EQ(util::BaseName("a/b/"), "b");
  EXPECT_EQ(util::BaseName(""), ".");
  EXPECT_EQ(util::DirName("/a/b"), "/a");
}

TEST(TextTest, TrimSpaceIsUnicodeAware) {
  EXPECT_EQ(util::TrimSpace(" \t version=1\r"), "version=1");
  EXPECT_EQ(util::TrimSpace("\u00a0\u3000x\u2029\u0085"), "x");
  EXPECT_EQ(util::TrimSpace("\xff x \xff"), "\xff x \xff");
  EXPECT_EQ(util::TrimSpace("   "), "");
  EXPECT_EQ(util::TrimSpace("\u00e9"), "\u00e9");
}

TEST(TextTest, RuneCountCountsInvalidBytesSingly) {
  EXPECT_EQ(util::RuneCount("пакет"), 5u);
  EXPECT_EQ(util::RuneCount("a\xff\xfe"), 3u);
  EXPECT_EQ(util::RuneCount("\xe2\x82"), 2u);
}

TEST(TextTest, QuoteEscapesLikeALiteral) {
  EXPECT_EQ(util::Quote("/etc/vyr-updater/config.toml"), "\"/etc/vyr-updater/config.toml\"");
  EXPECT_EQ(util::Quote("a\"b\\c\n\t\x01\x7f"), "\"a\\\"b\\\\c\\n\\t\\x01\\x7f\"");
  // The stray byte becomes \xff, the printable letter stays, and the invisible U+200B is escaped
  // by its code point.
  EXPECT_EQ(util::Quote("\xff\u00e9\u200b"), "\"\\xff\u00e9\\u200b\"");
  EXPECT_EQ(util::Quote("%d"), "\"%d\"");
  EXPECT_EQ(util::QuoteRune('x'), "'x'");
  EXPECT_EQ(util::QuoteRune('\''), "'\\''");
  EXPECT_EQ(util::QuoteRune('"'), "'\"'");
  EXPECT_EQ(util::QuoteRune(0xE9), "'\u00e9'");
}

}  // namespace
