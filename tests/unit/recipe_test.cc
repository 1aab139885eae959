/*
 * Checks the recipe parser and its file readers against tables of recipe texts and directory
 * layouts. The parsing tests hand text straight to ParseRecipe and compare the fields of the
 * PackageInfo that comes back. The file tests build recipes in a temporary directory and send each
 * path through ReadRecipeText into both analyzePackage, which reports a failure, and
 * analyzePackageFile, which gives a PackageInfo in either case. Rows carry a short label that a
 * failed check prints, and an empty expected string means that the field must stay empty.
 */
#include "internal/recipe/recipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "internal/upstream/github.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using recipe::PackageInfo;
using testing_support::TempDir;

// An owned string, so that the helpers below can join it to literals with +. One row of LineRules
// uses it without the https prefix, to show that the host name alone makes no source.
const std::string kHost(upstream::kGitHubHost);

// An address on the GitHub web host.
std::string GH(std::string_view path) { return "https://" + kHost + std::string(path); }

// One recipe text and the four fields it must give. A field left empty is checked like the others,
// so a row about one rule also shows that the text sets nothing else. The package name is missing
// here because it comes from the caller, not from the text.
struct RecipeCase {
  const char* what;
  std::string text;
  std::string version;
  std::vector<std::string> sources;
  std::string desc;
  std::string homepage;
};

// Uses EXPECT rather than ASSERT, so that one wrong field does not hide the other three.
void ExpectInfo(const PackageInfo& got, const RecipeCase& c) {
  EXPECT_EQ(got.Version, c.version) << c.what;
  EXPECT_EQ(got.Sources, c.sources) << c.what;
  EXPECT_EQ(got.Description, c.desc) << c.what;
  EXPECT_EQ(got.Homepage, c.homepage) << c.what;
}

// How a line starts once white space is trimmed decides whether it sets a key; the value is then
// the first non-empty one on that line. So version='' # version=2 gives 2, while local version=3
// gives nothing. A later line replaces an earlier value unless its own is empty. Addresses follow
// looser rules: they are collected from every line, comments included, in order and with
// duplicates. Trimming knows Unicode white space, but inside an address a vertical tab or a
// no-break space is an ordinary character.
TEST(ParseRecipeTest, LineRules) {
  const RecipeCase cases[] = {
      {"single quotes", "version='1.2.3'\n", "1.2.3", {}, "", ""},
      {"double quotes", "version=\"1.2.3\"", "1.2.3", {}, "", ""},
      {"no quotes", "version=1.2.3", "1.2.3", {}, "", ""},
      {"unquoted value keeps its comment", "version=1.2 # bump me", "1.2 # bump me", {}, "", ""},
      {"quoted value stops at the quote", "version='1.2' # bump me", "1.2", {}, "", ""},
      {"variable is not expanded", "version=${_ver}", "${_ver}", {}, "", ""},
      {"empty value keeps earlier", "version=1\nversion=\n", "1", {}, "", ""},
      {"empty quotes keep earlier", "version=1\nversion=''\nversion=\"\"", "1", {}, "", ""},
      {"match further along the line", "version='' # version=2", "2", {}, "", ""},
      {"indented line in a function",
       "build() {\n\tversion=9\n  version=\"10\"\n}\n",
       "10",
       {},
       "",
       ""},
      {"later line replaces", "version=1\ndesc=a\nversion=2\ndesc=b", "2", {}, "b", ""},
      {"key must start the line", "local version=3\nxdesc='no'\n# desc=x", "", {}, "", ""},
      {"CR LF endings",
       "version='4.5'\r\ndesc=\"A tool\"\r\nhomepage='https://e.org/x'\r\n",
       "4.5",
       {"https://e.org/x"},
       "A tool",
       "https://e.org/x"},
      {"homepage address is also a source",
       "homepage=https://example.org/p",
       "",
       {"https://example.org/p"},
       "",
       "https://example.org/p"},
      {"comment line address counted",
       "# see " + GH("/o/n/issues/1"),
       "",
       {GH("/o/n/issues/1")},
       "",
       ""},
      {"quoted address in parentheses",
       "sources=(\"" + GH("/o/n/archive/v${version}.tar.gz") + "\")",
       "",
       {GH("/o/n/archive/v${version}.tar.gz")},
       "",
       ""},
      {"invalid UTF-8 bytes are characters like any other",
       "desc='a\xff b'\nversion=1\xfe\nsrc=https://a.org/\xff/x",
       "1\xfe",
       {"https://a.org/\xff/x"},
       "a\xff b",
       ""},
      {"single-quoted address", "src='https://a.org/x'", "", {"https://a.org/x"}, "", ""},
      {"host without https adds nothing",
       "url=http://" + kHost + "/o/n\n" + kHost + "/o/n\nhttps://",
       "",
       {},
       "",
       ""},
      {"several addresses in order, duplicates kept",
       "sources=(https://b.org/2 'https://a.org/1'\t\"https://b.org/2\")\nmirror=https://a.org/1",
       "",
       {"https://b.org/2", "https://a.org/1", "https://b.org/2", "https://a.org/1"},
       "",
       ""},
      {"addresses run into each other",
       "https://a.org/https://b.org",
       "",
       {"https://a.org/https://b.org"},
       "",
       ""},
      {"only ASCII space ends an address",
       "x=https://a.org/p\vq\u00a0r s",
       "",
       {"https://a.org/p\vq\u00a0r"},
       "",
       ""},
      {"Unicode white space trimmed",
       "\u00a0\u3000version=7\u2003\n\u2028desc=d\u0085",
       "7",
       {},
       "d",
       ""},
      {"one line, several rules",
       "version=https://x.org/v",
       "https://x.org/v",
       {"https://x.org/v"},
       "",
       ""},
      {"description holding an address",
       "desc=\"Mirror of https://x.org\"",
       "",
       {"https://x.org"},
       "Mirror of https://x.org",
       ""},
      {"trailing newline is harmless", "desc='x'\n\n", "", {}, "x", ""},
      {"nothing at all", "", "", {}, "", ""},
  };
  // Needs the full reader, because the short one leaves Homepage empty and the homepage rows would
  // fail.
  for (const RecipeCase& c : cases) {
    PackageInfo got = recipe::ParseRecipe("pkg", c.text, recipe::Reader::kFull);
    EXPECT_EQ(got.Name, "pkg") << c.what;
    ExpectInfo(got, c);
  }
}

// Recipes that name their upstream through the shell's parameter
// expansions: what the full reader learns of the repository and download.
TEST(ParseRecipeTest, UpstreamsNamedThroughShellExpressions) {
  // The expected repositories are in owner/name form: one taken from the sources, one from the
  // homepage. The download is the whole address after expansion, in which the version variable
  // stays as the recipe wrote it.
  struct Case {
    const char* what;
    std::string text;
    std::string sourceRepo;
    std::string homepageRepo;
    std::string download;
  };
  // Each row works out one form. With pkgname=akira, ${pkgname^} is Akira, so url ends in
  // /akiraux/Akira and the download extends it. ${pkgname:7} drops the seven characters of
  // "python-" and leaves rich. For rich, ${pkgname:2:-3} would end at 1, before its start at 2, so
  // that address names no repository and the next one, where ${pkgname:1:-1} is ic, is used. In
  // the tenfold row b is 10 characters and i would be 100 million, so the source with ${i} gives
  // nothing and only ${b} is filled in.
  const Case cases[] = {
      {"first letter in upper case",
       "pkgname=akira\nversion=0.0.16\nurl=\"" + GH("/akiraux/${pkgname^}") +
           "\"\nsources=(\"${url}/archive/v${version}.tar.gz\")\n",
       "akiraux/Akira", "", GH("/akiraux/Akira/archive/v${version}.tar.gz")},
      {"owner cut from the name",
       "pkgname=hyprland-qtutils\nversion=0.1.3\nurl=\"" + GH("/${pkgname%%-*}/$pkgname") +
           "\"\nhomepage=$url\nsources=(\"$url/archive/v$version/$pkgname-$version.tar.gz\")\n",
       "hyprland/hyprland-qtutils", "hyprland/hyprland-qtutils",
       GH("/hyprland/hyprland-qtutils/archive/v$version/hyprland-qtutils-$version.tar.gz")},
      {"helper without its prefix",
       "pkgname=python-rich-click\nversion=1.8.3\n_pkgname=${pkgname#python-}\nsources=(\"" +
           GH("/ewels/$_pkgname/archive/v$version.tar.gz") + "\")\n",
       "ewels/rich-click", "", GH("/ewels/rich-click/archive/v$version.tar.gz")},
      {"helper from the last part",
       "pkgname=vim-fugitive\nversion=3.7\n_pkgname=${pkgname##*-}\nsources=(\"" +
           GH("/tpope/vim-${_pkgname}/archive/v${version}.tar.gz") + "\")\n",
       "tpope/vim-fugitive", "", GH("/tpope/vim-fugitive/archive/v${version}.tar.gz")},
      {"a replacement in the address",
       "pkgname=nodejs-yarn\nversion=1.22.22\nsource=(\"" +
           GH("/foo/${pkgname/js-/-}/archive/v${version}.tar.gz") + "\")\n",
       "foo/node-yarn", "", GH("/foo/node-yarn/archive/v${version}.tar.gz")},
      {"a -git helper and a clone",
       "pkgname=wl-clipboard-git\nversion=r1\n_pkgname=${pkgname%-git}\nhomepage=\"" +
           GH("/bugaevc/${_pkgname}") + "\"\nsources=(\"git+" + GH("/bugaevc/${_pkgname}.git") +
           "\")\n",
       "bugaevc/wl-clipboard", "bugaevc/wl-clipboard", ""},
      {"a helper with a comment",
       "pkgname=tera\nversion=0.4.0\n_pkgname=tera-cli # the upstream's name\nsources=(\"" +
           GH("/chevdor/${_pkgname}/archive/v${version}.tar.gz") + "\")\n",
       "chevdor/tera-cli", "", GH("/chevdor/tera-cli/archive/v${version}.tar.gz")},
      {"the archive's name from a form",
       "pkgname=lua-lpeg\nversion=1.1.0\n_archive=\"${pkgname#*-}-${version}\"\nsources=(\"" +
           GH("/roberto-ieru/LPeg/archive/refs/tags/${_archive}.tar.gz") + "\")\n",
       "roberto-ieru/LPeg", "", GH("/roberto-ieru/LPeg/archive/refs/tags/lpeg-${version}.tar.gz")},
      {"a substring of the name",
       "pkgname=python-rich\nversion=13.7.1\n_name=${pkgname:7}\nsources=(\"" +
           GH("/Textualize/${_name}/archive/v${version}.tar.gz") + "\")\n",
       "Textualize/rich", "", GH("/Textualize/rich/archive/v${version}.tar.gz")},
      {"a substring bash refuses stays",
       "pkgname=rich\nversion=1\nsources=(\"" + GH("/o/${pkgname:2:-3}/archive/v$version.tar.gz") +
           "\" \"" + GH("/o/${pkgname:1:-1}/archive/v$version.tar.gz") + "\")\n",
       "o/ic", "", GH("/o/ic/archive/v$version.tar.gz")},
      {"forms left alone stay",
       "pkgname=foo\nversion=1\nsources=(\"" + GH("/o/${pkgname:-foo}/archive/v$version.tar.gz") +
           "\")\n",
       "", "", ""},
      // Past the limit a line is read as written: here its own address.
      {"a line that would expand too far",
       "version=1.0\nb=" + std::string(1024, 'b') + "\nbig=$b$b$b$b$b\nsources=(\"" +
           GH("/o/n/archive/v${version}.tar.gz") + "\" \"$big\")\n",
       "o/n", "", GH("/o/n/archive/v${version}.tar.gz")},
      {"variables that grow tenfold a level",
       "a=x\nb=$a$a$a$a$a$a$a$a$a$a\nc=$b$b$b$b$b$b$b$b$b$b\nd=$c$c$c$c$c$c$c$c$c$c\n"
       "e=$d$d$d$d$d$d$d$d$d$d\nf=$e$e$e$e$e$e$e$e$e$e\ng=$f$f$f$f$f$f$f$f$f$f\n"
       "h=$g$g$g$g$g$g$g$g$g$g\ni=$h$h$h$h$h$h$h$h$h$h\nsources=(\"" +
           GH("/o/${i}/archive/v${version}.tar.gz") + "\")\nhomepage=" + GH("/o/${b}"),
       "o/xxxxxxxxxx", "o/xxxxxxxxxx", ""},  // the homepage is the first source with one
  };
  // The name passed in is pkg, which none of the expected values contain: the expansions have to
  // use the pkgname line of the text itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PackageInfo got = recipe::ParseRecipe("pkg", c.text, recipe::Reader::kFull);
    EXPECT_EQ(got.SourceRepository, c.sourceRepo);
    EXPECT_EQ(got.HomepageRepository, c.homepageRepo);
    EXPECT_EQ(got.DownloadAddress, c.download);
  }
}

// The GitHub download address and the registry one that comes first: both
// as the recipe downloads them, never from a comment.
TEST(ParseRecipeTest, DownloadAddressesInLineOrder) {
  // Kept as prefixes and whole addresses so that a row's text and its expected value are built
  // from the same string. The version variable in them is left unexpanded in the results too,
  // while a helper such as ${_name} is replaced.
  const std::string pypi = "https://files.pythonhosted.org/packages/source/";
  const std::string archive = GH("/o/n/archive/v${version}.tar.gz");
  // The download is the GitHub address. The registry one is expected only where its line comes
  // before the GitHub line, or where there is no GitHub download at all.
  struct Case {
    const char* what;
    std::string text;
    std::string download;
    std::string registry;
  };
  // Order is judged by line, not by position within a line: a registry address on the line above
  // GitHub's is kept, but one earlier on the same line is dropped. Among several registry
  // addresses the first wins, so package a is expected and not b. A line whose first character
  // after its indentation is # gives neither kind of download.
  const Case cases[] = {
      {"the issue's PyPI line",
       "_name=foo\nversion=1.0\nsources=(\"" + pypi + "f/${_name}/${_name}-${version}.tar.gz\")\n",
       "", pypi + "f/foo/foo-${version}.tar.gz"},
      {"a registry before GitHub",
       "version=1\nsources=(\"" + pypi + "f/foo/foo-$version.zip\"\n  \"" + archive + "\")\n",
       archive, pypi + "f/foo/foo-$version.zip"},
      {"GitHub before a registry",
       "version=1\nsources=(\"" + archive + "\"\n  \"" + pypi + "f/foo/foo-$version.zip\")\n",
       archive, ""},
      {"both on one line: GitHub's rules stay",
       "version=1\nsources=(\"" + pypi + "f/foo/foo-$version.zip\" \"" + archive + "\")\n", archive,
       ""},
      {"the first registry address",
       "version=1\ns=(https://registry.npmjs.org/a/-/a-$version.tgz)\n"
       "s=(https://registry.npmjs.org/b/-/b-$version.tgz)\n",
       "", "https://registry.npmjs.org/a/-/a-$version.tgz"},
      {"commented addresses are not downloaded",
       "version=1\n# sources=(\"" + archive + "\")\n  #" + pypi +
           "f/foo/foo-$version.zip\nsources=(\"" + GH("/o/m/archive/${version}.tar.gz") + "\")\n",
       GH("/o/m/archive/${version}.tar.gz"), ""},
      {"a comment after the address is read",
       "version=1\nsources=(\"" + archive + "\") # " + pypi + "f/foo/foo-$version.zip\n", archive,
       ""},
      {"a registry address through a variable",
       "_url=https://gitlab.com/o/n/-/archive\nversion=1\nsources=($_url/v$version/n.tar.gz)\n", "",
       "https://gitlab.com/o/n/-/archive/v$version/n.tar.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PackageInfo got = recipe::ParseRecipe("pkg", c.text, recipe::Reader::kFull);
    EXPECT_EQ(got.DownloadAddress, c.download);
    EXPECT_EQ(got.RegistryAddress, c.registry);
  }
  // A commented line still gives its sources, as every line does.
  const PackageInfo got =
      recipe::ParseRecipe("pkg", "version=1\n# " + archive + "\n", recipe::Reader::kFull);
  EXPECT_EQ(got.Sources, std::vector<std::string>{archive});
  // The commented address is withheld from the download only. It still counts as a source, and the
  // repository is still derived from it, so the three fields must not be filled by one shared
  // rule.
  EXPECT_EQ(got.DownloadAddress, "");
  EXPECT_EQ(got.SourceRepository, "o/n");
}

// The short reader leaves Homepage empty even though the line has a value, yet the address on that
// line still becomes a source. Code that needs the homepage has to ask for the full reader.
TEST(ParseRecipeTest, HomepageOnlyWhenAsked) {
  PackageInfo got =
      recipe::ParseRecipe("p", "homepage='https://h.org'\nhomepage=", recipe::Reader::kShort);
  EXPECT_EQ(got.Homepage, "");
  EXPECT_EQ(got.Sources, std::vector<std::string>{"https://h.org"});
}

// The two readers as the scan runs them: the text read, then the rules.
util::Result<PackageInfo> Full(const recipe::RecipeFile& file) {
  // The path is used twice: to read the text and to name the package after the recipe's directory.
  // A read error passes through analyzePackage and comes back as the error of the result.
  return recipe::analyzePackage(file.path, recipe::ReadRecipeText(file));
}

// Returns a plain PackageInfo, so a read error cannot be seen by the caller; it shows only as a
// result with the name set and the other fields empty.
PackageInfo Brief(const recipe::RecipeFile& file) {
  return recipe::analyzePackageFile(file.path, recipe::ReadRecipeText(file));
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and the same relative names can be used again.
class RecipeFileTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(RecipeFileTest, FullAndShortReaders) {
  // The first line ends in CR LF and the others in LF, so the expected version of 1.0 also shows
  // that the carriage return is dropped in a file with mixed endings.
  dir.Write("foo/vyr.sh", "version=1.0\r\ndesc='Foo'\nhomepage=\"" + GH("/o/foo") +
                              "\"\nsources=(\"" + GH("/o/foo/archive/v1.0.tar.gz") + "\")\n");
  const std::string path = dir / "foo/vyr.sh";

  util::Result<PackageInfo> full = Full({path});
  ASSERT_TRUE(full.has_value()) << full.error().message;
  EXPECT_EQ(full->Name, "foo");
  EXPECT_EQ(full->Version, "1.0");
  EXPECT_EQ(full->Description, "Foo");
  EXPECT_EQ(full->Homepage, GH("/o/foo"));
  // The homepage line comes first in the file, so its address is the first source. Both readers
  // must give this same list, although only the full one sets Homepage.
  const std::vector<std::string> sources = {GH("/o/foo"), GH("/o/foo/archive/v1.0.tar.gz")};
  EXPECT_EQ(full->Sources, sources);

  const PackageInfo brief = Brief({path});
  EXPECT_EQ(brief.Name, "foo");
  EXPECT_EQ(brief.Version, "1.0");
  EXPECT_EQ(brief.Description, "Foo");
  EXPECT_EQ(brief.Homepage, "");
  EXPECT_EQ(brief.Sources, sources);
}

// Reading must fail fast, never block on a FIFO or run forever on a device.
TEST_F(RecipeFileTest, UnreadableEntries) {
  dir.Mkdir("missing");
  dir.Mkdir("adir/vyr.sh");
  dir.Mkdir("fifo");
  // A plain open for reading would wait here until some process opened the FIFO for writing, and
  // nothing in this test does. Getting an error at all shows that the reader does not wait.
  ASSERT_EQ(::mkfifo((dir / "fifo/vyr.sh").c_str(), 0644), 0);
  dir.Symlink("/dev/zero", "zero/vyr.sh");
  dir.Symlink("nowhere", "dangling/vyr.sh");

  struct Case {
    std::string pkg;
    std::string error;
  };
  // The first word tells which step failed. A directory can be opened and fails only when read, so
  // its message begins with read; the others are refused at open. No checkout is given in these
  // files, so the link to /dev/zero is refused for its file type and not for where it leads.
  const Case cases[] = {
      {"missing", "open " + (dir / "missing/vyr.sh") + ": No such file or directory"},
      {"adir", "read " + (dir / "adir/vyr.sh") + ": Is a directory"},
      {"fifo", "open " + (dir / "fifo/vyr.sh") + ": not a regular file"},
      {"zero", "open " + (dir / "zero/vyr.sh") + ": not a regular file"},
      {"dangling", "open " + (dir / "dangling/vyr.sh") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / (c.pkg + "/vyr.sh");
    util::Result<PackageInfo> full = Full({path});
    // Has to stop the test on a success, because error() may be called only on a result that holds
    // one.
    ASSERT_FALSE(full.has_value()) << c.pkg;
    EXPECT_EQ(full.error().message, c.error);

    const PackageInfo brief = Brief({path});
    EXPECT_EQ(brief.Name, c.pkg);
    EXPECT_EQ(brief.Version, "") << c.pkg;
    EXPECT_TRUE(brief.Sources.empty()) << c.pkg;
  }
}

// A recipe that is a link is read only when its target, every link
// resolved, lies inside the checkout (itself resolved); otherwise the
// cause of a failed resolution, or that the link leads outside.
TEST_F(RecipeFileTest, LinksAreReadOnlyWhenTheyLeadInsideTheCheckout) {
  dir.Write("co/shared/in.sh", "version=1\n");
  dir.Write("co2/x.sh", "version=2\n");  // a name that begins like the checkout's
  dir.Write("outside.sh", "version=3\n");
  dir.Mkdir("co/a-dir");
  ASSERT_EQ(::mkfifo((dir / "co/pipe").c_str(), 0644), 0);
  dir.Symlink(dir / "co/shared", "hop");  // outside, leading back in
  dir.Symlink("co", "co-link");
  // The reader compares resolved targets with this path, so it must be free of links itself; a
  // temporary directory may well be reached through one. With a null buffer realpath allocates the
  // result, which is copied into checkout before it is freed.
  char* resolved = ::realpath((dir / "co").c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string checkout = resolved;
  std::free(resolved);

  const std::string outside = "link leads outside the checkout";
  // The target is the text of the link at co/<pkg>/vyr.sh, so a relative one starts from co/<pkg>.
  // PATH in an error stands for the full path of that link and is filled in by the loop below.
  struct Case {
    std::string pkg, target;
    std::string version;  // when read
    std::string error;    // the cause, when not
  };
  // Only the final target counts, not the way there: hop passes through a link outside the
  // checkout and is read. In prefix the target lies under co2, whose path begins with the
  // characters of co, so the comparison must respect whole path components. The checkout directory
  // itself counts as inside and fails later, as a directory. A target that cannot be resolved
  // reports that cause even when it points outside, as dangling-out does.
  const Case cases[] = {
      {"relative", "../shared/in.sh", "1", ""},
      {"absolute", dir / "co/shared/in.sh", "1", ""},
      {"via-link", dir / "co-link/shared/in.sh", "1", ""},
      {"hop", dir / "hop/in.sh", "1", ""},
      {"up-and-back", "../../co/shared/in.sh", "1", ""},
      {"chain", "../relative/vyr.sh", "1", ""},
      {"out", "../../outside.sh", "", outside},
      {"absolute-out", dir / "outside.sh", "", outside},
      {"prefix", "../../co2/x.sh", "", outside},
      {"zero", "/dev/zero", "", outside},
      {"root", "/", "", outside},
      {"chain-out", "../out/vyr.sh", "", outside},
      {"dir", "../a-dir", "", "read PATH: Is a directory"},
      {"checkout", "..", "", "read PATH: Is a directory"},
      {"fifo", "../pipe", "", "open PATH: not a regular file"},
      {"dangling", "nowhere", "", "open PATH: No such file or directory"},
      {"dangling-out", "/nonexistent/x", "", "open PATH: No such file or directory"},
      {"loop", "vyr.sh", "", "open PATH: Too many levels of symbolic links"},
  };
  // The links are all made before the first read because some rows go through another row's link:
  // chain leads to relative/vyr.sh and chain-out to out/vyr.sh.
  for (const Case& c : cases) dir.Symlink(c.target, "co/" + c.pkg + "/vyr.sh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pkg);
    const std::string path = dir / ("co/" + c.pkg + "/vyr.sh");
    // Holds the address of checkout, so that string has to outlive the reads.
    const recipe::RecipeFile file{.path = path, .checkout = &checkout};
    util::Result<PackageInfo> full = Full(file);
    const PackageInfo brief = Brief(file);
    EXPECT_EQ(brief.Name, c.pkg);
    // Checked before the rows divide, since it holds for both kinds: a refused link has an empty
    // expected version, which is what the short reader gives on failure.
    EXPECT_EQ(brief.Version, c.version);
    if (c.error.empty()) {
      ASSERT_TRUE(full) << full.error().message;
      EXPECT_EQ(full->Version, c.version);
      continue;
    }
    ASSERT_FALSE(full);
    // The outside rows hold only the cause and get their prefix here; the other errors are written
    // out in full. Either way the text then contains PATH, which replace depends on: without it
    // find would return npos and replace would throw. The message names the link, not its target.
    std::string want = c.error == outside ? "open PATH: " + outside : c.error;
    want.replace(want.find("PATH"), 4, path);
    EXPECT_EQ(full.error().message, want);
  }
}

TEST_F(RecipeFileTest, PermissionDenied) {
  dir.Write("locked/vyr.sh", "version=1\n");
  const std::string path = dir / "locked/vyr.sh";
  // Mode 0 refuses even the file's owner, but root is not bound by mode bits, so the reads below
  // have to run without privileges for the error to appear.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  testing_support::HandOver(dir);
  testing_support::AsUnprivileged([&] {
    util::Result<PackageInfo> full = Full({path});
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message, "open " + path + ": Permission denied");

    const PackageInfo brief = Brief({path});
    EXPECT_EQ(brief.Name, "locked");
    EXPECT_EQ(brief.Version, "");
  });
}

// The names come from the path text alone; none of these files exist. Dots and doubled slashes are
// resolved first, so a/b/../vyr.sh gives a, while a leading .. has nothing to cancel and stays. A
// path without a directory gives a single dot, and one directly under the root gives a slash.
// Bytes that are not valid UTF-8 pass through unchanged.
TEST(PackageNameTest, IsTheNameOfTheRecipesDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/repos/vyr-repo/fzf/vyr.sh", "fzf"},
      {"/srv/repo/foo-bin/vyr.sh", "foo-bin"},
      {"repo/a/b/vyr.sh", "b"},
      {"repo/group/md4c/vyr.sh", "md4c"},
      {"fzf/vyr.sh", "fzf"},
      {"vyr.sh", "."},
      {"/vyr.sh", "/"},
      {"a/./vyr.sh", "a"},
      {"a//vyr.sh", "a"},
      {"a/b/../vyr.sh", "a"},
      {"../vyr.sh", ".."},
      {"./vyr.sh", "."},
      {"p\xff\xfe/vyr.sh", "p\xff\xfe"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(recipe::PackageNameOf(path), want) << path;
}

}  // namespace
