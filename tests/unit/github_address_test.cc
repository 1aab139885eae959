#include "internal/generator/download_address.h"
#include "internal/generator/github_address.h"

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
    const auto repo = generator::RepositoryOf(address);
    EXPECT_EQ(repo ? repo->FullName() : "", want) << address;
  }
  EXPECT_TRUE(generator::SameRepository("BurntSushi/Ripgrep", "burntsushi/ripgrep"));
  EXPECT_FALSE(generator::SameRepository("o/n", "o/n2"));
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
    const auto repo = generator::RepositoryOf(address);
    ASSERT_TRUE(repo) << address;
    EXPECT_EQ(generator::IsReleaseAddress(address, *repo), want) << address;
  }
}

TEST(DownloadAddressTest, VersionedNoCloneAndItsTagPrefix) {
  struct Case {
    std::string address;
    bool download;
    std::string prefix, tmpl;
  };
  const std::string gh = "https://github.com/o/n";
  const Case cases[] = {
      {gh + "/archive/v${version}.tar.gz", true, "v", gh + "/archive/v{version}.tar.gz"},
      {gh + "/archive/$version.tar.gz", true, "", gh + "/archive/{version}.tar.gz"},
      {gh + "/releases/download/cli/v$version/n-$version.tgz", true, "cli/v",
       gh + "/releases/download/cli/v{version}/n-{version}.tgz"},
      {gh + "/releases/download/n-${version}/x", true, "n-",
       gh + "/releases/download/n-{version}/x"},
      // Not a release address: the prefix starts after the last "/".
      {gh + "<&>/releases/download/cli/v${version}/x", true, "v",
       gh + "<&>/releases/download/cli/v{version}/x"},
      {gh + "/tree/main/releases/download/cli/n-$version/x", true, "n-",
       gh + "/tree/main/releases/download/cli/n-{version}/x"},
      {gh + "/archive/v$version/releases/download/x", true, "v",
       gh + "/archive/v{version}/releases/download/x"},
      {gh + "/archive/v$versions.tar.gz", false, "", ""},  // another variable
      {gh + "/archive/v${version}-${arch}.tar.gz", false, "", ""},
      {gh + "/archive/v1.0.tar.gz", false, "", ""},
      {gh + ".git#tag=v${version}", false, "", ""},
      {gh + "#tag=v${version}", false, "", ""},
      {"https://dl.example.org/n-${version}.tar.gz", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generator::IsDownloadAddress(c.address), c.download) << c.address;
    if (!c.download) continue;
    EXPECT_EQ(generator::TagPrefixOf(c.address), c.prefix) << c.address;
    EXPECT_EQ(generator::VersionTemplateOf(c.address), c.tmpl) << c.address;
  }
}

}  // namespace
