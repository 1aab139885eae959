#include "internal/recipe/download_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    EXPECT_EQ(recipe::IsDownloadAddress(c.address), c.download) << c.address;
    if (!c.download) continue;
    EXPECT_EQ(recipe::TagPrefixOf(c.address), c.prefix) << c.address;
    EXPECT_EQ(recipe::VersionTemplateOf(c.address), c.tmpl) << c.address;
  }
}

// A registry's address needs the version variable, no other "$", no "#" and
// the shape of a registry kind (registry_test.cc has the shapes).
TEST(DownloadAddressTest, RegistryAddresses) {
  const std::string pypi = "https://files.pythonhosted.org/packages/source/f/foo/";
  const std::pair<std::string, bool> cases[] = {
      {pypi + "foo-${version}.tar.gz", true},
      {pypi + "foo-$version.tar.gz", true},
      {pypi + "foo-1.0.tar.gz", false},
      {pypi + "foo-${version}-${arch}.tar.gz", false},
      {pypi + "foo-$versions.tar.gz", false},
      {pypi + "foo-${version}.tar.gz#sha256=00", false},
      {"https://gitlab.com/o/n/-/archive/v${version}/n-v${version}.tar.gz", true},
      {"https://github.com/o/n/archive/v${version}.tar.gz", false},
  };
  for (const auto& [address, want] : cases) {
    EXPECT_EQ(recipe::IsRegistryDownloadAddress(address), want) << address;
  }
}

}  // namespace
