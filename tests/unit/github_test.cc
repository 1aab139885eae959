#include "internal/upstream/github.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RepositoryOfTest, OnlyTheWebHostOwnerAndName) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://github.com/o/n", "o/n"},
      {"https://github.com/o/n/archive/v1.tar.gz", "o/n"},
      {"https://codeload.github.com/o/n/tar.gz/v1", "o/n"},
      {"https://github.com/o-1/n_2.js.git", "o-1/n_2.js"},
      {"https://github.com/o/n.git.git", "o/n.git"},  // one ".git" goes
      {"https://github.com/o/n?tab=readme", "o/n"},
      {"https://github.com/o/n#tag=v1", "o/n"},
      {"https://github.com/o/n)", "o/n"},
      {"https://github.com/o/.git", ""},
      {"https://github.com/o", ""},
      {"https://github.com/o/", ""},
      {"https://github.com//n", ""},
      {"https://github.com/o/$pkgname", ""},
      {"https://github.com/o/n${suffix}", ""},
      {"https://github.com/${o}/n", ""},
      {"https://github.com/o{x}/n", ""},
      {"https://github.com/o/>", ""},
      {"http://github.com/o/n", ""},
      {"https://raw.githubusercontent.com/o/n/main/x", ""},
      {"https://o.github.io/n", ""},
      {"https://api.github.com/repos/o/n", ""},
      {"https://user:token@github.com/o/n", ""},
      {"https://github.com.evil.example/o/n", ""},
      {"https://example.org/?u=https://github.com/o/n", ""},
  };
  for (const auto& [address, want] : cases) {
    const auto repo = upstream::RepositoryOf(address);
    EXPECT_EQ(repo ? repo->FullName() : "", want) << address;
  }
  EXPECT_TRUE(upstream::SameRepository("BurntSushi/Ripgrep", "burntsushi/ripgrep"));
  EXPECT_FALSE(upstream::SameRepository("o/n", "o/n2"));
}

TEST(ReleaseAddressTest, TheReleasePathRightAfterOwnerAndName) {
  const std::pair<std::string, bool> cases[] = {
      {"https://github.com/o/n/releases/download/v1/x", true},
      {"https://github.com/o/n/releases/download/", true},
      {"https://github.com/o/n.git/releases/download/v1/x", false},
      {"https://github.com/o/n<&>/releases/download/cli/v1/x", false},
      {"https://github.com/o/n/tree/releases/download/v1/x", false},
      {"https://github.com/o/n/releases/latest", false},
      {"https://github.com/o/n", false},
  };
  for (const auto& [address, want] : cases) {
    const auto repo = upstream::RepositoryOf(address);
    ASSERT_TRUE(repo) << address;
    EXPECT_EQ(upstream::IsReleaseAddress(address, *repo), want) << address;
  }
}

}  // namespace
