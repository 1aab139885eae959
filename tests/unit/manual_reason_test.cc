/*
 * Runs small recipe texts through the parser, the classifier and the plugin verdict, and checks
 * which single reason, if any, keeps a plugin from being generated. A table row gives a package
 * name, a recipe and the expected reason; a loop builds the package with FromRecipe and compares
 * the reason and canGenerate. Rows that break several rules pin the order in which the rules
 * speak: the form of the version, then UTF-8, then the addresses, then the checksums. The last
 * test fixes the code and the words that go with a reason.
 */
#include "internal/classify/manual_reason.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/classify/classifier.h"
#include "internal/recipe/recipe.h"

namespace {

using classify::ManualReason;

// The package a recipe gives, read and classified as the scan does.
classify::DetectedPackage FromRecipe(const std::string& name, const std::string& recipe) {
  // The same name goes to the parser and to the classifier. The result depends on it as much as on
  // the text: a "-bin" or "-git" ending changes what the same recipe gives.
  return classify::detectPackageType(name,
                                     recipe::ParseRecipe(name, recipe, recipe::Reader::kFull));
}

// One recipe per reason, and the first rule that fails when several do.
TEST(ManualReasonTest, TheFirstRuleThatFails) {
  const std::string gh = "https://github.com/";
  // "${version}" is plain text to C++; it reaches the recipe code unexpanded. The version line is
  // left out so that a row can put its own in front, and the row "no version" is this string
  // alone.
  const std::string archive = "sources=(\"" + gh + "o/n/archive/v${version}.tar.gz\")\n";
  // Stops in the middle of the file name: a row adds the rest and closes the quote. With
  // "linux.tar.gz" the address ends in "/v${version}/foo-linux.tar.gz".
  const std::string release = gh + "o/foo/releases/download/v${version}/foo-";
  const struct {
    // Labels the row in a failure message. The name would not do, since some rows hold bytes that
    // are not UTF-8.
    const char* what;
    std::string name, recipe;
    ManualReason reason;
    // Rows that leave this out get a valid repository name. One row sets it, to "vyr-\xff", to
    // show that the repository option falls under the UTF-8 rule just like the name and the tag
    // prefix.
    std::string repo = "vyr-repo";
  } cases[] = {
      {"a versioned download", "n", "version=1.0\n" + archive, ManualReason::kNone},
      {"a name in UTF-8", "café", "version=1.0\n" + archive, ManualReason::kNone},
      {"version with a build suffix", "n", "version=1.2.3+r4\n" + archive,
       ManualReason::kVersionNotPlain},
      {"no version", "n", archive, ManualReason::kVersionNotPlain},
      {"a name not in UTF-8", "caf\xe9", "version=1.0\n" + archive, ManualReason::kNotUTF8},
      {"a tag prefix not in UTF-8", "n",
       "version=1.0\nsources=(\"" + gh + "o/n/archive/\xe9-${version}.tar.gz\")\n",
       ManualReason::kNotUTF8},
      {"a repository option not in UTF-8", "n", "version=1.0\n" + archive, ManualReason::kNotUTF8,
       "vyr-\xff"},
      {"a git clone by tag", "n",
       "version=1.0\nsources=(\"git+" + gh + "o/n.git#tag=v${version}\")\n",
       ManualReason::kGitClone},
      {"a clone by fragment", "n", "version=1.0\nsources=(\"git+" + gh + "o/n#tag=${version}\")\n",
       ManualReason::kGitClone},
      {"an archive without the version", "n",
       "version=1.0\nsources=(\"" + gh + "o/n/archive/main.tar.gz\")\n",
       ManualReason::kNoDownloadAddress},
      {"a clone of a branch", "n", "version=1.0\nsources=(\"git+" + gh + "o/n.git#branch=main\")\n",
       ManualReason::kNoDownloadAddress},
      {"only a homepage", "n", "version=1.0\nhomepage=\"" + gh + "o/n\"\n",
       ManualReason::kNoDownloadAddress},
      {"-bin with its release address", "foo-bin",
       "version=1.0\nsources=(\"" + release + "linux.tar.gz\")\n", ManualReason::kNone},
      {"-bin from another host", "foo-bin",
       "version=1.0\nhomepage=\"" + gh +
           "o/foo\"\nsources=(\"https://x.org/foo-${version}.tgz\")\n",
       ManualReason::kNoReleaseAddress},
      {"-bin per architecture", "foo-bin",
       "version=1.0\nsource_x86_64=(\"" + release + "x86_64.tar.gz\")\nsource_aarch64=(\"" +
           release + "aarch64.tar.gz\")\n",
       ManualReason::kSeveralReleaseAddresses},
      {"a fixed template rewrites no address", "telegram-desktop-bin",
       "version=4.1\nhomepage=\"" + gh + "telegramdesktop/tdesktop\"\n", ManualReason::kNone},
      // Several rules fail: the first one is the reason.
      {"not plain, and a clone", "n",
       "version=1.2-3\nsources=(\"git+" + gh + "o/n.git#tag=v${version}\")\n",
       ManualReason::kVersionNotPlain},
      {"not UTF-8, and no download", "caf\xe9", "version=1.0\nhomepage=\"" + gh + "o/n\"\n",
       ManualReason::kNotUTF8},
      {"-bin: not plain, and several", "foo-bin",
       "version=r5\nsource_a=(\"" + release + "a.tar.gz\")\nsource_b=(\"" + release +
           "b.tar.gz\")\n",
       ManualReason::kVersionNotPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const classify::DetectedPackage pkg = FromRecipe(c.name, c.recipe);
    // The reasons in this table are those of GitHub release packages, so a row classified as
    // anything else would test the wrong rules. ASSERT ends the whole test at such a row, not just
    // this pass of the loop.
    ASSERT_EQ(pkg.PackageType, "github_release");
    // Comparing the codes instead of the enum values makes a failure print text such as
    // "git_clone".
    EXPECT_EQ(ReasonCode(ManualReasonOf(pkg, c.repo)), ReasonCode(c.reason));
    // The verdict is worked out by a separate call and has to agree with ManualReasonOf: for these
    // packages a plugin can be generated exactly when there is no reason against it.
    EXPECT_EQ(classify::VerdictOf(pkg, c.repo).canGenerate, c.reason == ManualReason::kNone);
  }
}

// Only a GitHub release package can get a plugin; the others have no reason
// of this kind, their type says it.
TEST(ManualReasonTest, OnlyGitHubReleasesCanBeGenerated) {
  // This recipe passes under the name "n". Two of the packages below keep the text and change only
  // the name, so the name alone turns the verdict; the third keeps the name and has no address.
  const std::string recipe =
      "version=1.0\nsources=(\"https://github.com/o/n/archive/v${version}.tar.gz\")\n";
  EXPECT_TRUE(classify::VerdictOf(FromRecipe("n", recipe), "r").canGenerate);
  for (const classify::DetectedPackage& pkg :
       {FromRecipe("n-git", recipe), FromRecipe("steamcmd", recipe),
        FromRecipe("n", "version=1.0\n")}) {
    const classify::PluginVerdict verdict = classify::VerdictOf(pkg, "r");
    EXPECT_FALSE(verdict.canGenerate) << pkg.Name;
    // kNone together with canGenerate false is a valid verdict. Code that reads a verdict must
    // therefore look at canGenerate and not take the lack of a reason for a yes.
    EXPECT_EQ(verdict.reason, ManualReason::kNone) << pkg.Name;
  }
}

// A registry's plugin needs a plain version and UTF-8 texts, nothing else:
// neither a GitHub repository nor an address of one.
TEST(ManualReasonTest, RegistryPackages) {
  // Rows add the project path to this prefix. Some write the address in quotes and some without,
  // and the version as "$version" without braces, so those spellings have to be read too.
  const std::string pypi = "https://files.pythonhosted.org/packages/source/";
  const struct {
    const char* what;
    std::string name, recipe;
    // The clone row expects kNone although a GitHub clone by tag gives kGitClone in the first
    // test: here the registry address comes first and decides the type, and the address rules for
    // GitHub are not applied.
    ManualReason reason;
  } cases[] = {
      {"PyPI alone", "py", "version=1.0\nsources=(\"" + pypi + "f/foo/foo-$version.zip\")\n",
       ManualReason::kNone},
      {"and a GitHub clone after", "py",
       "version=1.0\nsources=(\"" + pypi +
           "f/foo/foo-$version.zip\"\n \"git+https://github.com/o/n.git#tag=v$version\")\n",
       ManualReason::kNone},
      {"not plain", "py", "version=1.0rc1\nsources=(\"" + pypi + "f/foo/foo-$version.zip\")\n",
       ManualReason::kVersionNotPlain},
      {"a name not in UTF-8", "p\xff", "version=1\nsources=(" + pypi + "f/foo/foo-$version.zip)\n",
       ManualReason::kNotUTF8},
      {"a project not in UTF-8", "py", "version=1\nsources=(" + pypi + "f/f\xe9/f-$version.zip)\n",
       ManualReason::kNotUTF8},
      {"a tag prefix not in UTF-8", "t",
       "version=1\nsources=(https://gitlab.com/o/n/-/archive/\xe9$version/n.tgz)\n",
       ManualReason::kNotUTF8},
      {"not plain, and not UTF-8", "p\xff",
       "version=x\nsources=(" + pypi + "f/foo/foo-$version.zip)\n", ManualReason::kVersionNotPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const classify::DetectedPackage pkg = FromRecipe(c.name, c.recipe);
    // The rows mix PyPI and GitLab addresses, so the check rules out the GitHub type instead of
    // naming one type for the table.
    ASSERT_NE(pkg.PackageType, "github_release");
    const classify::PluginVerdict verdict = classify::VerdictOf(pkg, "vyr-repo");
    EXPECT_EQ(ReasonCode(verdict.reason), ReasonCode(c.reason));
    // Unlike the packages of the previous test, these can get a plugin, so kNone has to mean
    // canGenerate true here.
    EXPECT_EQ(verdict.canGenerate, c.reason == ManualReason::kNone);
  }
}

// The service computes one SHA-256 sum: a recipe that checks anything more
// would fail its check after the plugin's update. These rules come after
// every other.
TEST(ManualReasonTest, TheChecksumRulesComeLast) {
  // The array is left open, without its ")", so that a row can add a second download to it. A row
  // that needs just the one archive uses "one", which closes it.
  const std::string archive =
      "version=1.0\nsources=(\"https://github.com/o/n/archive/v${version}.tar.gz\"";
  const std::string one = archive + ")\n";
  // A SHA-256 sum written in hexadecimal has 64 digits.
  const std::string sum = std::string(64, 'a');
  // Two different sums, one in small letters and one in capitals. The rows that expect kTwo with
  // this text hold only if the capital digits count as a sum as well.
  const std::string sums =
      "sha256sums=('" + sum + "'\n            '" + std::string(64, 'B') + "')\n";
  const std::string release = "https://github.com/o/foo/releases/download/v${version}/foo-";
  const std::string pypi = "https://files.pythonhosted.org/packages/source/f/foo/foo-$version.zip";
  // Expected when an array other than sha256sums holds a real sum. What counts is a long enough
  // run of digits: 'deadbeef99' with ten is a sum, 'abc1234' with seven is not, and neither is
  // SKIP or a variable. A proper sha256sums array beside it does not help.
  const ManualReason kOther = ManualReason::kChecksumNotSHA256;
  // Expected when two different addresses follow the version and there are at least two sums. One
  // sum with a SKIP gives kNone, and so do two sums for an archive and a local patch. Addresses
  // are compared by what they expand to, so "v${version}" and "v$version" are one download. Sums
  // in separate arrays add up, even when they are equal.
  const ManualReason kTwo = ManualReason::kSeveralVersionedDownloads;
  const struct {
    const char* what;
    std::string name, recipe;
    ManualReason reason;
  } cases[] = {
      {"b2sums", "n", one + "b2sums=('4e0a3c0123456789')\n", kOther},
      {"sha512sums of one architecture, -bin", "foo-bin",
       "version=1.0\nsource_x86_64=(\"" + release + "linux.tar.gz\")\nsha512sums_x86_64=('" + sum +
           "')\n",
       kOther},
      {"md5sums beside sha256sums", "n",
       one + "sha256sums=('" + sum + "')\nmd5sums=('0123456789abcdef')\n", kOther},
      {"cksums are decimal", "n", one + "  cksums=('1234567890 2048')\n", kOther},
      {"the sum on the array's second line", "n", one + "b2sums=('SKIP'\n        'deadbeef99')\n",
       kOther},
      {"an array open to the end", "n", one + "b2sums=(\n'SKIP'\nx=1\n'deadbeef99'", kOther},
      {"a PyPI package", "py", "version=1.0\nsources=(\"" + pypi + "\")\nb2sums=(deadbeef99)\n",
       kOther},
      {"SKIP only", "n", one + "b2sums=('SKIP')\nsha512sums=(SKIP SKIP)\n", ManualReason::kNone},
      {"no sums", "n", one + "b2sums=()\nmd5sums=\n", ManualReason::kNone},
      {"a variable", "n", one + "b2sums=(\"$_b2sum\")\n", ManualReason::kNone},
      {"a short run", "n", one + "b2sums=('SKIP' 'abc1234')\n", ManualReason::kNone},
      {"commented out", "n", one + "#b2sums=('4e0a3c0123456789')\n", ManualReason::kNone},
      {"names that only hold the words", "n",
       one + "mysha512sums=('4e0a3c0123456789')\nsha256sums_b2sums=('4e0a3c0123456789')\n"
             "b2sums_=('4e0a3c0123456789')\nb2sums+=('4e0a3c0123456789')\n",
       ManualReason::kNone},
      {"the version is not plain first", "n",
       "version=1.0rc1\nsources=(\"https://github.com/o/n/archive/v${version}.tar.gz\")\n"
       "b2sums=('4e0a3c0123456789')\n",
       ManualReason::kVersionNotPlain},
      {"a clone first", "n",
       "version=1.0\nsources=(\"git+https://github.com/o/"
       "n.git#tag=v$version\")\nmd5sums=(deadbeef99)\n",
       ManualReason::kGitClone},
      // A second download that follows the version, with a sum of its own.
      {"two versioned archives, two sums", "n",
       archive + "\n         \"https://x.org/n-doc-$version.tar.gz\")\n" + sums, kTwo},
      {"the second through a variable", "n",
       "_site=https://x.org/files\n" + archive + "\n \"$_site/doc-$version.tar.gz\")\n" + sums,
       kTwo},
      {"one sum per architecture", "n",
       archive + " \"https://x.org/n-$version.zip\")\nsha256sums_x86_64=('" + sum +
           "')\nsha256sums_aarch64=('" + sum + "')\n",
       kTwo},
      {"a PyPI package and a second download", "py",
       "version=1.0\nsources=(\"" + pypi + "\" \"https://x.org/foo-${version}.tar.gz\")\n" + sums,
       kTwo},
      {"other sums are said first", "n",
       archive + " \"https://x.org/n-$version.zip\")\n" + sums + "md5sums=(deadbeef99 SKIP)\n",
       kOther},
      {"the archive and its signature", "n",
       archive + " \"https://github.com/o/n/archive/v${version}.tar.gz.sig\")\nsha256sums=('" +
           sum + "' 'SKIP')\n",
       ManualReason::kNone},
      {"an archive and a local patch", "n", archive + " \"fix.patch\")\n" + sums,
       ManualReason::kNone},
      {"the same address twice, written two ways", "n",
       archive + " \"https://github.com/o/n/archive/v$version.tar.gz\")\n" + sums,
       ManualReason::kNone},
      {"two versioned addresses, one sum", "n",
       archive + " \"https://x.org/n-$version.zip\")\nsha256sums=('" + sum + "' SKIP)\n",
       ManualReason::kNone},
      {"the second in a comment", "n", one + "# \"https://x.org/n-doc-$version.tar.gz\"\n" + sums,
       ManualReason::kNone},
      {"the second without the version", "n", archive + " \"https://x.org/n-doc.tar.gz\")\n" + sums,
       ManualReason::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const classify::DetectedPackage pkg = FromRecipe(c.name, c.recipe);
    // Both types are allowed because the checksum rules hold for a registry package as they do for
    // a GitHub release. Any other type ends the test here.
    ASSERT_TRUE(pkg.PackageType == "github_release" || pkg.PackageType == "pypi_release");
    const classify::PluginVerdict verdict = classify::VerdictOf(pkg, "vyr-repo");
    // Where a row breaks a checksum rule and an earlier one, the earlier one is expected: "a clone
    // first" gives kGitClone despite its md5sums.
    EXPECT_EQ(ReasonCode(verdict.reason), ReasonCode(c.reason));
    EXPECT_EQ(verdict.canGenerate, c.reason == ManualReason::kNone);
  }
}

// Pins both texts exactly: the code is a fixed ASCII identifier, the words are a Russian phrase
// for people. kNone has to give an empty string for both, so a caller can print the result without
// a special case. The table is written by hand, so a new reason is covered only once it has a row.
TEST(ManualReasonTest, CodesAndWords) {
  const struct {
    ManualReason reason;
    const char* code;
    const char* words;
  } cases[] = {
      {ManualReason::kNone, "", ""},
      {ManualReason::kVersionNotPlain, "version_not_plain", "версия не из чисел через точку"},
      {ManualReason::kNotUTF8, "not_utf8", "имя или адрес не в UTF-8"},
      {ManualReason::kGitClone, "git_clone", "сборка из git, нет архива с версией"},
      {ManualReason::kNoDownloadAddress, "no_download_address", "нет адреса загрузки с версией"},
      {ManualReason::kNoReleaseAddress, "no_release_address",
       "нет адреса релиза этого репозитория"},
      {ManualReason::kSeveralReleaseAddresses, "several_release_addresses",
       "несколько адресов релиза"},
      {ManualReason::kChecksumNotSHA256, "checksum_not_sha256",
       "суммы не SHA-256, сервис считает только SHA-256"},
      {ManualReason::kSeveralVersionedDownloads, "several_versioned_downloads",
       "несколько загрузок с версией, сервис считает одну сумму"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReasonCode(c.reason), c.code);
    EXPECT_EQ(ReasonWords(c.reason), c.words);
  }
}

}  // namespace
