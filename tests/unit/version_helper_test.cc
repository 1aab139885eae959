/*
 * Feeds short recipe texts to recipe::ParseRecipe with the full reader and compares the addresses
 * it returns, along with the helper variables recorded for each address. A variable accepted as a
 * helper appears in the address as the literal text ${version}, while an ordinary variable is
 * expanded to its value. The last test checks recipe::IsPlainVersion by itself, the form of
 * version that a helper's value must have.
 */
#include "internal/recipe/version_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/recipe/recipe.h"

namespace {

const std::string kArchive = "https://github.com/o/n/archive/";

// A variable that holds the version stands for it in the download address,
// when nothing else sets it and its line starts at the first column.
TEST(VersionHelperTest, AHelperStandsForTheVersionInTheDownloadAddress) {
  const struct {
    const char* what;
    std::string text;
    // Empty when the parser is expected to take no download address from the text.
    std::string download;
    // Names without the dollar sign, in the order of their assignments rather than of their use:
    // the "two" row uses _a first but lists _b first.
    std::vector<std::string> helpers;
  } cases[] = {
      {"one used",
       "_ver=2.1\nversion=2.1\nsource=(" + kArchive + "v$_ver/n-${_ver}.tar.gz)\n",
       kArchive + "v${version}/n-${version}.tar.gz",
       {"_ver"}},
      {"quoted, after the version",
       "version=2.1\n_v='2.1'\nsource=(" + kArchive + "$_v.zip)\n",
       kArchive + "${version}.zip",
       {"_v"}},
      {"two, in the order of their lines",
       "_b=1.0\n_a=\"1.0\"\nversion=1.0\nsource=(" + kArchive + "$_a-${_b}.tgz)\n",
       kArchive + "${version}-${version}.tgz",
       {"_b", "_a"}},
      {"through another variable",
       "_v=1.0\n_file=n-${_v}.tar.gz\nversion=1.0\nsource=(" + kArchive + "$_file)\n",
       kArchive + "n-${version}.tar.gz",
       {"_v"}},
      {"equal to the version but not used",
       "_x=1.0\nversion=1.0\nsource=(" + kArchive + "v${version}.tar.gz)\n",
       kArchive + "v${version}.tar.gz",
       {}},
      {"written as the version: today's rule",
       "_v=${version}\nversion=1.0\nsource=(" + kArchive + "v$_v.tar.gz)\n",
       kArchive + "v${version}.tar.gz",
       {}},
      // None of these is a helper: the address holds the value, not the version.
      {"indented", "  _v=1.0\nversion=1.0\nsource=(" + kArchive + "v$_v.tar.gz)\n", "", {}},
      {"assigned twice",
       "_v=1.0\n_v=1.0\nversion=1.0\nsource=(" + kArchive + "v$_v.tar.gz)\n",
       "",
       {}},
      {"also assigned otherwise",
       "_v=1.0\nversion=1.0\nf() {\n  _v=$(date)\n}\nsource=(" + kArchive + "v$_v.tar.gz)\n",
       "",
       {}},
      {"another value", "_v=1.0.0\nversion=1.0\nsource=(" + kArchive + "v$_v.tar.gz)\n", "", {}},
      {"a version that is not plain",
       "_v=1.0rc1\nversion=1.0rc1\nsource=(" + kArchive + "v$_v.tar.gz)\n",
       "",
       {}},
      {"named version",
       "version=1.0\nversion=1.0\nsource=(" + kArchive + "v$version.tar.gz)\n",
       kArchive + "v$version.tar.gz",
       {}},
      {"cut by a form", "_v=1.0\nversion=1.0\nsource=(" + kArchive + "v${_v%.*}.tar.gz)\n", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const recipe::PackageInfo got = recipe::ParseRecipe("n", c.text, recipe::Reader::kFull);
    EXPECT_EQ(got.DownloadAddress, c.download);
    EXPECT_EQ(got.DownloadHelpers, c.helpers);
    // The addresses in this table are all GitHub ones, so the registry's list stays empty even
    // where a download helper is found.
    EXPECT_TRUE(got.RegistryHelpers.empty());
  }
}

// The same for a registry's address, and only the address taken keeps its helpers.
TEST(VersionHelperTest, RegistryAddressesKeepTheirOwnHelpers) {
  const std::string pypi = "https://files.pythonhosted.org/packages/source/f/foo/";
  // The two addresses stand on separate lines of the array, so both are taken. _name holds foo,
  // not the version, and is expanded; _pkgver equals 1.60.0 and turns into ${version}.
  const recipe::PackageInfo got = recipe::ParseRecipe(
      "python-foo",
      "_name=foo\n_pkgver=1.60.0\nversion=1.60.0\nsources=(\"" + pypi +
          "${_name}-${_pkgver}.tar.gz\"\n         \"" + kArchive + "v$_pkgver.tar.gz\")\n",
      recipe::Reader::kFull);
  EXPECT_EQ(got.RegistryAddress, pypi + "foo-${version}.tar.gz");
  // The same helper serves both addresses and is recorded once for each, so either list can be
  // used without the other.
  EXPECT_EQ(got.RegistryHelpers, std::vector<std::string>{"_pkgver"});
  EXPECT_EQ(got.DownloadAddress, kArchive + "v${version}.tar.gz");
  EXPECT_EQ(got.DownloadHelpers, std::vector<std::string>{"_pkgver"});

  // A GitHub address on the same line comes first: the registry's is dropped, helpers and all.
  const recipe::PackageInfo one =
      recipe::ParseRecipe("python-foo",
                          "_pkgver=1.0\nversion=1.0\nsources=(" + pypi + "foo-${_pkgver}.tar.gz " +
                              kArchive + "$_pkgver.zip)\n",
                          recipe::Reader::kFull);
  EXPECT_EQ(one.RegistryAddress, "");
  EXPECT_TRUE(one.RegistryHelpers.empty());
}

TEST(VersionHelperTest, PlainVersions) {
  for (const char* v : {"1", "1.2.3", "10.0.0.1", "0"}) EXPECT_TRUE(recipe::IsPlainVersion(v)) << v;
  // Each of these breaks the form of digit runs joined by single dots: nothing at all, a dot
  // without digits on both sides, or a byte that is neither digit nor dot.
  for (const char* v : {"", ".", "1.", ".1", "1..2", "1.2a", "v1", "1-2", " 1"}) {
    EXPECT_FALSE(recipe::IsPlainVersion(v)) << v;
  }
}

}  // namespace
