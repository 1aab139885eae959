/*
 * Checks how packages are classified: table rows are turned into recipe text, recipe::ParseRecipe
 * reads it in full mode, classify::detectPackageType gets the result, and the repository, kind,
 * asset pattern, address template and tag prefix are compared with the row. Other tests skip the
 * reader and fill the record by hand, to count release addresses or to set the name argument apart
 * from the record's name, or pass bare strings to IsPlainVersion. In expected values {repo}, {tag}
 * and {version} are literal text that must come back unfilled. The tests share only constants, so
 * they can run in any order.
 */
#include "internal/classify/classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/upstream/github.h"

namespace {

using classify::DetectedPackage;
using recipe::PackageInfo;

const std::string kHost(upstream::kGitHubHost);

std::string GH(std::string_view path) { return "https://" + kHost + std::string(path); }

// Expected for a package outside -bin and -git whose sources give no usable address with a version
// variable in it. No repository is needed for it: the row "owner" finds none and still expects
// this template.
const std::string kArchive = GH("/{repo}/archive/{tag}.tar.gz");
// Comes from the name's rule and not from the sources: "telegram-discord-bin" has no sources at
// all and still expects it. It uses both placeholders, {tag} for the release directory and
// {version} for the file name, as in v5 and tsetup.5.
const std::string kTelegram =
    GH("/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz");
// Expected for a -bin name that no narrower rule claims, such as "foo-bin", or "Telegram-bin" with
// its capital T. The test compares the pattern as text and does not run it as a regular
// expression.
const std::string kCatchAll = R"(.*linux.*\.(tar\.gz|tar\.xz|zip|AppImage)$)";
const std::string kTarGz = R"(.*\.tar\.gz$)";

// Rows are filled by position, so a field added or moved here shifts the meaning of each row
// below. The first three fields are input, the other five are the expected result.
struct Case {
  std::string name;
  std::vector<std::string> sources;
  // When empty, the recipe gets no homepage line at all, rather than one with an empty value.
  std::string homepage;
  // Expected:
  std::string repo;
  // Empty when no repository is found and the name itself settles no kind, as in "owner" or
  // "discord-bin". A -git name and steamcmd have their kind even without a repository.
  std::string type;
  std::string asset;
  std::string url;
  // Empty in every row of this table: the sources carry literal versions such as v1 or
  // release-0.5.2, and a prefix is learned only where a version variable marks its end.
  std::string prefix;
};

// Inside the binary rules precedence goes by rule, not by position in the name:
// "electron-code-bin" and "code-electron-bin" both expect the electron pattern, and
// "telegram-discord-bin" expects the telegram one.
TEST(DetectPackageTypeTest, Table) {
  // A literal version, so the address names the repository o/n but cannot serve as a template:
  // "steamcmd" with this source still expects kArchive.
  const std::string src = GH("/o/n/archive/v1.tar.gz");
  const Case cases[] = {
      // Binary table, in its order.
      {"telegram-desktop-bin",
       {GH("/telegramdesktop/tdesktop/releases/download/v5/tsetup.5.tar.xz")},
       "",
       "telegramdesktop/tdesktop",
       "github_release",
       R"(tsetup\..*\.tar\.xz)",
       kTelegram,
       ""},
      {"discord-bin", {}, "", "", "", kTarGz, "", ""},
      {"obsidian-bin", {src}, "", "o/n", "github_release", R"(.*\.AppImage$)", "", ""},
      {"electron25-bin", {src}, "", "o/n", "github_release", R"(.*-linux-x64\.zip$)", "", ""},
      {"vscode-bin", {}, "", "", "", kTarGz, "", ""},
      {"code-bin", {}, "", "", "", kTarGz, "", ""},
      {"foo-bin", {src}, "", "o/n", "github_release", kCatchAll, "", ""},
      // Precedence inside the table.
      {"electron-code-bin", {}, "", "", "", R"(.*-linux-x64\.zip$)", "", ""},
      {"code-electron-bin", {}, "", "", "", R"(.*-linux-x64\.zip$)", "", ""},
      {"discord-code-bin", {}, "", "", "", kTarGz, "", ""},
      {"telegram-discord-bin", {}, "", "", "", R"(tsetup\..*\.tar\.xz)", kTelegram, ""},
      // Case-sensitive, and only the "-bin" suffix counts.
      {"Telegram-bin", {}, "", "", "", kCatchAll, "", ""},
      {"telegram", {}, "", "", "", "", kArchive, ""},
      {"foo-bin-git", {src}, "", "o/n", "git_commits", "", "", ""},
      // Suffix "-git" and the names with rules of their own.
      {"foo-git", {src}, "", "o/n", "git_commits", "", "", ""},
      {"foo-git", {}, "", "", "git_commits", "", "", ""},
      // md4c has no rule of its own: its prefix comes from its address.
      {"md4c",
       {GH("/mity/md4c/archive/release-0.5.2.tar.gz")},
       "",
       "mity/md4c",
       "github_release",
       "",
       kArchive,
       ""},
      {"md4c-git", {GH("/mity/md4c")}, "", "mity/md4c", "git_commits", "", "", ""},
      {"md4c2", {}, "", "", "", "", kArchive, ""},
      {"steamcmd", {src}, "", "o/n", "http_lastmodified", "", kArchive, ""},
      {"steamcmd", {}, "", "", "http_lastmodified", "", kArchive, ""},
      // Where the repository comes from.
      {"hp", {"https://e.org/x.tar.gz"}, GH("/h/p"), "h/p", "github_release", "", kArchive, ""},
      {"hp-none", {}, "https://e.org", "", "", "", kArchive, ""},
      {"first-source",
       {"https://e.org/a", GH("/a/b/x"), GH("/c/d")},
       GH("/h/p"),
       "a/b",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner-only-then-next",
       {GH("/owner"), GH("/c/d")},
       "",
       "c/d",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner-only-homepage",
       {GH("/owner")},
       GH("/h/p"),
       "h/p",
       "github_release",
       "",
       kArchive,
       ""},
      // Repository shapes.
      {"release",
       {GH("/o/n/releases/download/v1/n-linux.tar.gz")},
       "",
       "o/n",
       "github_release",
       "",
       kArchive,
       ""},
      {"owner", {GH("/owner")}, "", "", "", "", kArchive, ""},
      {"owner-slash", {GH("/owner/")}, "", "", "", "", kArchive, ""},
      {"exact", {GH("/o/n")}, "", "o/n", "github_release", "", kArchive, ""},
      // Owner and name end where their characters do; one ".git" goes.
      {"dotgit", {GH("/o/n.git")}, "", "o/n", "github_release", "", kArchive, ""},
      {"query", {GH("/o/n?tab=readme")}, "", "o/n", "github_release", "", kArchive, ""},
      {"plain-http", {}, "http://" + kHost + "/o/n", "", "", "", kArchive, ""},
      {"other-host", {"https://gitlab.example/o/n"}, "", "", "", "", kArchive, ""},
      {"dot-is-literal", {"https://githubxcom/o/n"}, "", "", "", "", kArchive, ""},
  };
  // Going through recipe text instead of filling PackageInfo by hand means the classifier sees
  // exactly what the full reader produces, including any address the reader adds to the sources.
  for (const Case& c : cases) {
    // The recipe the full reader reads these facts from.
    std::string recipe = "version=1.0\ndesc=d\nsources=(";
    // Each source is quoted and preceded by a space, so two of them give sources=( "a" "b"). A row
    // without sources leaves the empty array sources=().
    for (const std::string& source : c.sources) recipe += " \"" + source + "\"";
    recipe += ")\n";
    if (!c.homepage.empty()) recipe += "homepage=\"" + c.homepage + "\"\n";
    const PackageInfo info = recipe::ParseRecipe(c.name, recipe, recipe::Reader::kFull);
    // The full reader appends an https homepage to the sources, after those written in the array.
    // For "hp" the list is therefore the e.org address followed by the address of h/p. An ASSERT
    // is used because the expectations below mean nothing if the reader delivered other facts; it
    // ends the whole test at the first such row.
    ASSERT_EQ(
        info.Sources, c.homepage.empty() ? c.sources : [&] {
          std::vector<std::string> s = c.sources;
          // An http homepage is not appended, which is why "plain-http" ends up with no sources
          // and expects no repository.
          if (c.homepage.starts_with("https://")) s.push_back(c.homepage);
          return s;
        }());
    // The record is passed without std::move because the comparisons at the end of the loop still
    // read it.
    DetectedPackage got = classify::detectPackageType(c.name, info);
    // The first source is added because names repeat: "foo-git" and "steamcmd" each appear once
    // with a source and once without.
    const std::string where = c.name + (c.sources.empty() ? "" : " " + c.sources.front());
    EXPECT_EQ(got.GitHubRepo, c.repo) << where;
    EXPECT_EQ(got.PackageType, c.type) << where;
    EXPECT_EQ(got.AssetPattern, c.asset) << where;
    EXPECT_EQ(got.URLTemplate, c.url) << where;
    EXPECT_EQ(got.VersionPrefix, c.prefix) << where;
    // The recipe's facts come along unchanged.
    EXPECT_EQ(got.Name, info.Name) << where;
    EXPECT_EQ(got.Version, info.Version) << where;
    EXPECT_EQ(got.Sources, info.Sources) << where;
    EXPECT_EQ(got.Description, info.Description) << where;
    EXPECT_EQ(got.Homepage, info.Homepage) << where;
  }
}

// A registry address that comes first decides the kind of every package but
// -bin, -git and steamcmd; the GitHub repository stays what GitHub's rules find.
TEST(DetectPackageTypeTest, RegistryUpstreams) {
  // C++ does not touch ${version} in a literal, so the recipe receives it as a shell variable. The
  // expected template holds {version} in the same place, without the dollar sign.
  const std::string pypi =
      "https://files.pythonhosted.org/packages/source/f/foo/foo-${version}.zip";
  // Has a subgroup: the expected project is gitlab.com/g/s/n, host and full path together. The "v"
  // in front of the version variable becomes the prefix.
  const std::string gitlab = "https://gitlab.com/g/s/n/-/archive/v${version}/n-v${version}.tar.gz";
  const std::string github = GH("/o/n/archive/${version}.tar.gz");
  const std::string pypiTemplate =
      "https://files.pythonhosted.org/packages/source/f/foo/foo-{version}.zip";
  // Hides the outer Case inside this test. An empty project means that no registry decided the
  // kind, an empty repo that no source named a GitHub repository.
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string type, project, repo, prefix, url;
  };
  // The first three rows hold the same package with different addresses. With PyPI first and
  // GitHub second the kind is pypi_release while the repository is still o/n; in the reverse order
  // the kind is github_release and the project stays empty. The npm row writes $version without
  // braces, which must give the same {version}, and keeps its scope in the project, @s/md4c.
  const Case cases[] = {
      {"py", {pypi}, "pypi_release", "foo", "", "", pypiTemplate},
      {"py", {pypi, github}, "pypi_release", "foo", "o/n", "", pypiTemplate},
      {"py", {github, pypi}, "github_release", "", "o/n", "", GH("/o/n/archive/{version}.tar.gz")},
      {"tweaks",
       {gitlab},
       "gitlab_release",
       "gitlab.com/g/s/n",
       "",
       "v",
       "https://gitlab.com/g/s/n/-/archive/v{version}/n-v{version}.tar.gz"},
      {"c",
       {"https://static.crates.io/crates/c/c-${version}.crate"},
       "crates_release",
       "c",
       "",
       "",
       "https://static.crates.io/crates/c/c-{version}.crate"},
      {"md4c",
       {"https://registry.npmjs.org/@s/md4c/-/md4c-$version.tgz"},
       "npm_release",
       "@s/md4c",
       "",
       "",
       "https://registry.npmjs.org/@s/md4c/-/md4c-{version}.tgz"},
      // The names with rules of their own keep them.
      {"py-bin", {pypi, github}, "github_release", "", "o/n", "", ""},
      {"py-git", {pypi}, "git_commits", "", "", "", ""},
      {"steamcmd", {pypi}, "http_lastmodified", "", "", "", kArchive},
  };
  for (const Case& c : cases) {
    std::string recipe = "version=1.0\n";
    // One += line for each address, in row order. The order must survive, since the rows with both
    // PyPI and GitHub differ in nothing else.
    for (const std::string& line : c.lines) recipe += "sources+=(\"" + line + "\")\n";
    // Shows the whole recipe on failure, since three rows are called "py" and the name alone would
    // not tell them apart.
    SCOPED_TRACE(c.name + "\n" + recipe);
    const DetectedPackage got = classify::detectPackageType(
        c.name, recipe::ParseRecipe(c.name, recipe, recipe::Reader::kFull));
    EXPECT_EQ(got.PackageType, c.type);
    EXPECT_EQ(got.UpstreamProject, c.project);
    EXPECT_EQ(got.GitHubRepo, c.repo);
    EXPECT_EQ(got.VersionPrefix, c.prefix);
    EXPECT_EQ(got.URLTemplate, c.url);
    // Either a repository or a registry project is enough. The "py" rows with a project give true,
    // while "py-git" and "steamcmd" have neither here and give false, although their kind is set.
    EXPECT_EQ(classify::HasUpstream(got), !c.repo.empty() || !c.project.empty());
  }
}

// The name argument decides, not the record's Name field.
TEST(DetectPackageTypeTest, UsesTheNameArgument) {
  // Only the name is filled in, and "x" matches no suffix rule. A result of git_commits can then
  // come only from the argument "x-git".
  PackageInfo info;
  info.Name = "x";
  DetectedPackage got = classify::detectPackageType("x-git", info);
  EXPECT_EQ(got.PackageType, "git_commits");
  // A -git package gets no address template, not even the archive one used when nothing better is
  // found.
  EXPECT_EQ(got.URLTemplate, "");
}

// Recipes as maintainers write them: where the repository, the download
// address and the tag's form come from, read by the full reader.
TEST(DetectPackageTypeTest, RepositoryAndTagFormFromRealRecipeLines) {
  // Holds no expected kind: these rows are about where the repository, prefix and template come
  // from. The recipe is written without its last newline, which the loop adds.
  struct Line {
    const char* what;
    std::string name;
    std::string recipe;
    std::string repo;
    std::string prefix;
    std::string url;  // URLTemplate
  };
  // Expected wherever the recipe gives no usable address with a version: a literal version, a git
  // clone, another host, or a variable that cannot be expanded.
  const std::string archive = GH("/{repo}/archive/{tag}.tar.gz");
  // The prefix is the part of the tag before the version: collectd-${version} gives "collectd-",
  // and under releases/download the tag may hold a slash, so cli/v${version} gives "cli/v".
  // Variables are expanded before the repository is read: ${pkgname}launcher/${pkgname} with
  // pkgname=foo gives foolauncher/foo. One that cannot be expanded in the owner or name leaves the
  // address without a repository, and the homepage may then supply it, as h/p does. A variable
  // that holds $version counts as the version itself, so v${_v} gives the prefix "v".
  const Line cases[] = {
      // The plain cases keep what they had.
      {"archive with v", "fzf",
       "sources=(\"" + GH("/junegunn/fzf/archive/v${version}.tar.gz") + "\")", "junegunn/fzf", "v",
       GH("/junegunn/fzf/archive/v{version}.tar.gz")},
      {"tag is the version", "ripgrep",
       "sources=(\"" + GH("/BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz") +
           "\")",
       "BurntSushi/ripgrep", "",
       GH("/BurntSushi/ripgrep/archive/{version}/ripgrep-{version}.tar.gz")},
      {"refs/tags", "n", "sources=(\"" + GH("/o/n/archive/refs/tags/$version.tar.gz") + "\")",
       "o/n", "", GH("/o/n/archive/refs/tags/{version}.tar.gz")},
      {"fixed version", "n", "sources=(\"" + GH("/o/n/archive/v1.0.tar.gz") + "\")", "o/n", "",
       archive},
      // The tag's own prefix.
      {"name prefix", "collectd",
       "sources=(\"" + GH("/collectd/collectd/archive/collectd-${version}.tar.gz") + "\")",
       "collectd/collectd", "collectd-",
       GH("/collectd/collectd/archive/collectd-{version}.tar.gz")},
      {"release path prefix", "gh",
       "source=(\"" + GH("/cli/cli/releases/download/cli/v${version}/gh_${version}.tar.gz") + "\")",
       "cli/cli", "cli/v", GH("/cli/cli/releases/download/cli/v{version}/gh_{version}.tar.gz")},
      {"a release path that does not follow the name", "n",
       "sources=(\"" + GH("/o/n<&>/releases/download/cli/v${version}/x") + "\")", "o/n", "v",
       GH("/o/n<&>/releases/download/cli/v{version}/x")},
      {"release tag prefix", "zfs",
       "sources=(\"" + GH("/openzfs/zfs/releases/download/zfs-${version}/zfs-${version}.tar.gz") +
           "\")",
       "openzfs/zfs", "zfs-",
       GH("/openzfs/zfs/releases/download/zfs-{version}/zfs-{version}.tar.gz")},
      {"md4c learns its prefix too", "md4c",
       "sources=(\"" + GH("/mity/md4c/archive/release-${version}.tar.gz") + "\")", "mity/md4c",
       "release-", GH("/mity/md4c/archive/release-{version}.tar.gz")},
      {"md4c without an address", "md4c", "homepage=" + GH("/mity/md4c"), "mity/md4c", "", archive},
      {"codeload", "n", "sources=(\"https://codeload." + kHost + "/o/n/tar.gz/v${version}\")",
       "o/n", "v", "https://codeload." + kHost + "/o/n/tar.gz/v{version}"},
      // Simple variables.
      {"homepage variable", "n",
       "homepage=\"" + GH("/o/n") + "\"\nsources=(\"${homepage}/archive/v${version}.tar.gz\")",
       "o/n", "v", GH("/o/n/archive/v{version}.tar.gz")},
      {"variables in owner and name", "foo",
       "pkgname=foo\n_gh='${pkgname}'\nsources=(\"" +
           GH("/${pkgname}launcher/${pkgname}/archive/v${version}.tar.gz") + "\")",
       "foolauncher/foo", "v", GH("/foolauncher/foo/archive/v{version}.tar.gz")},
      {"bare variable", "asahi",
       "pkgname=asahi-scripts\nurl=" + GH("/AsahiLinux/$pkgname") +
           "\nsources=(\"$url/archive/refs/tags/v$version.tar.gz\")",
       "AsahiLinux/asahi-scripts", "v",
       GH("/AsahiLinux/asahi-scripts/archive/refs/tags/v{version}.tar.gz")},
      {"the last assignment counts", "n",
       "_o=old\n_o=o\nsources=(\"" + GH("/$_o/n/archive/v$version.tar.gz") + "\")", "o/n", "v",
       GH("/o/n/archive/v{version}.tar.gz")},
      {"unknown variable names nothing", "n",
       "sources=(\"" + GH("/AsahiLinux/$pkgname/archive/v$version.tar.gz") +
           "\")\nhomepage=" + GH("/h/p"),
       "h/p", "", archive},
      {"command substitution is no simple variable", "n",
       "_o=$(echo o)\nsources=(\"" + GH("/${_o}/n/archive/v${version}.tar.gz") + "\")", "", "",
       archive},
      {"words with spaces are no simple variable", "n",
       "_o=o n\n_p=\"o\"x\nsources=(\"" + GH("/${_o}/n/v${version}.tar.gz") + "\" \"" +
           GH("/$_p/n/v${version}.tar.gz") + "\")",
       "", "", archive},
      {"single quotes expand nothing", "n",
       "_r='$pkgname'\npkgname=n\nsources=(\"" + GH("/o/${_r}/archive/v${version}.tar.gz") + "\")",
       "", "", archive},
      {"a version variable is never expanded", "n",
       "version=1.0\n_v=$version\nsources=(\"" + GH("/o/n/archive/v${_v}.tar.gz") + "\")", "o/n",
       "v", GH("/o/n/archive/v{version}.tar.gz")},
      {"a loop of variables stops", "n",
       "a=$b\nb=$a\nsources=(\"" + GH("/o/n/archive/$a-${version}.tar.gz") + "\")", "o/n", "",
       archive},
      // Addresses that are not the download, and repositories they name or not.
      {"git clone", "86box",
       "sources=(\"86Box::git+" + GH("/86Box/86Box.git#tag=v${version}") + "\")", "86Box/86Box", "",
       archive},
      {"git clone in an unquoted array", "aptos",
       "sources=(git+" + GH("/aptos-labs/aptos-core#tag=aptos-cli-v${version}") + ")",
       "aptos-labs/aptos-core", "", archive},
      {"name cut short", "n", "homepage=\"" + GH("/JMoerman/>") + "\"", "", "", archive},
      {"unquoted array", "n", "sources=(" + GH("/o/n/archive/v${version}.tar.gz") + ")", "o/n", "v",
       GH("/o/n/archive/v{version}.tar.gz")},
      {"another host first", "n",
       "homepage=" + GH("/o/n") + "\nsources=(\"https://dl.example.org/n-${version}.tar.gz\")",
       "o/n", "", archive},
      {"raw, pages and api hosts name nothing", "n",
       "sources=(\"https://raw.githubusercontent.com/o/n/v${version}/x\" "
       "\"https://o.github.io/n/\" "
       "\"https://api." +
           kHost + "/repos/o/n\")",
       "", "", archive},
      {"an address inside another's path", "n",
       "sources=(\"https://web.archive.org/web/2020/" + GH("/o/n/archive/v${version}.tar.gz") +
           "\")",
       "", "", archive},
      {"the download address wins over the first source", "n",
       "homepage=" + GH("/h/p") + "\nsources=(\"" + GH("/doc/n/raw/main/README") + "\" \"" +
           GH("/o/n/archive/v${version}.tar.gz") + "\")",
       "o/n", "v", GH("/o/n/archive/v{version}.tar.gz")},
      {"-bin keeps its rules", "foo-bin",
       "sources=(\"" + GH("/o/foo/releases/download/v${version}/foo-${version}-linux.tar.gz") +
           "\")",
       "o/foo", "v", ""},
  };
  for (const Line& c : cases) {
    // Most rows use the package name "n", so the label is what identifies a failing one.
    SCOPED_TRACE(c.what);
    PackageInfo info = recipe::ParseRecipe(c.name, c.recipe + "\n", recipe::Reader::kFull);
    // The record can be moved here because nothing reads it afterwards.
    const DetectedPackage got = classify::detectPackageType(c.name, std::move(info));
    EXPECT_EQ(got.GitHubRepo, c.repo);
    EXPECT_EQ(got.VersionPrefix, c.prefix);
    EXPECT_EQ(got.URLTemplate, c.url);
  }
}

// What the plugin's address pattern would replace: the addresses of the
// package's own releases, each as written up to an unquoted array's ")".
TEST(ReleaseAddressesTest, DistinctAddressesOfTheOwnRepositoryOnly) {
  // Same release, different file: this address and the next share everything up to the file name
  // and must still count as two.
  const std::string x86 = GH("/o/foo/releases/download/v1/foo-x86_64.tar.gz");
  const std::string arm = GH("/o/foo/releases/download/v1/foo-aarch64.tar.gz");
  using classify::ReleaseAddresses;
  // The count distinguishes none, one and several, so three assets give the same answer as two.
  // Only addresses of the form owner/name/releases/download/ count: an archive address, a path
  // below tree/main and another owner's release add nothing. A name followed by ".git", "<&>" or
  // ")" breaks that form, so those rows expect kNone.
  const struct {
    const char* what;
    std::vector<std::string> sources;
    ReleaseAddresses count;
  } cases[] = {
      {"other addresses and repositories",
       {x86, GH("/o/foo/archive/v1.tar.gz"), GH("/other/foo/releases/download/v1/x"),
        GH("/o/foo/tree/main/releases/download/v1/x")},
       ReleaseAddresses::kOne},
      {"the repository in other letter case",
       {GH("/O/FOO/releases/download/v1/x")},
       ReleaseAddresses::kOne},
      {"two assets", {x86, arm}, ReleaseAddresses::kSeveral},
      {"the same address twice", {x86, x86}, ReleaseAddresses::kOne},
      {"a second address after repeats of the first",
       {x86, x86, x86, arm},
       ReleaseAddresses::kSeveral},
      {"three assets", {x86, arm, GH("/o/foo/releases/download/v1/x")}, ReleaseAddresses::kSeveral},
      // The source regex keeps the bracket; the pattern stops before it.
      {"in an unquoted array and quoted in a comment", {x86 + ")", x86}, ReleaseAddresses::kOne},
      {"the bracket and what follows it", {x86 + ")" + arm, x86 + "))"}, ReleaseAddresses::kOne},
      {"told apart as written",
       {x86, GH("/O/FOO/releases/download/v1/FOO-X86_64.TAR.GZ")},
       ReleaseAddresses::kSeveral},
      {"a clone's name", {GH("/o/foo.git/releases/download/v1/x")}, ReleaseAddresses::kNone},
      {"a release path that does not follow the name",
       {GH("/o/foo<&>/releases/download/cli/v1/x"), GH("/o/foo)/releases/download/v1/x")},
       ReleaseAddresses::kNone},
      {"none", {}, ReleaseAddresses::kNone},
  };
  for (const auto& c : cases) {
    DetectedPackage pkg;
    // Written in another letter case than the sources, so each match with o/foo depends on
    // comparing the repository without regard to case. The addresses themselves are compared
    // exactly: FOO-X86_64.TAR.GZ is a second address next to foo-x86_64.tar.gz.
    pkg.GitHubRepo = "O/Foo";
    // Sources are set directly, which keeps a trailing ")" just as the row writes it.
    pkg.Sources = c.sources;
    EXPECT_EQ(classify::HowManyReleaseAddresses(pkg), c.count) << c.what;
  }
}

TEST(PlainVersionTest, DigitsWithSingleDots) {
  // A single number without a dot is enough, and leading zeros are allowed, as in the 03 of
  // 2024.03.10.
  for (const char* v : {"1", "1.2", "2024.03.10", "0.10.0"})
    EXPECT_TRUE(classify::IsPlainVersion(v)) << v;
  // Each string breaks the rule in one place: nothing at all, a dot at an end or doubled, a letter
  // or underscore, a variable left unexpanded, or text after the version. Nothing is trimmed
  // first, so "1.2 # x" fails as a whole.
  for (const char* v :
       {"", "1.", ".1", "1..2", "2.005R", "2.0.0_rc5", "0.1b0", "v1", "${_ver}", "1.2 # x"}) {
    EXPECT_FALSE(classify::IsPlainVersion(v)) << v;
  }
}

}  // namespace
