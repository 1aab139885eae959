/*
 * Paths are joined and split as text alone, and the cases pin down how empty parts, doubled
 * slashes, "." and ".." come out.
 */
#include "internal/util/path.h"

#include <gtest/gtest.h>

namespace {

TEST(PathTest, JoinResolvesLexically) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    std::string want;
  };
  // In "a" with "../../c" the first ".." cancels "a" and the second has nothing left to cancel, so
  // it stays: "../c". Under "/" such a ".." is dropped instead, giving "/x".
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
    // An initializer_list cannot be indexed, and exactly two parts are read here.
    EXPECT_EQ(util::JoinPath(c.parts), c.want)
        << *c.parts.begin() << " + " << *(c.parts.begin() + 1);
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

}  // namespace
