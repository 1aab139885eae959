#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "internal/scan/plugin_dir.h"
#include "internal/scan/scan.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::TempDir;

// The pkgname is x whatever the directory is called, so an expected name such as foo shows that
// packages are named after the directory holding the recipe. The repository is found through the
// source address: "o1/foo" gives github.com/o1/foo/archive/v1.0.tar.gz and is expected back as
// o1/foo.
std::string FixedArchiveRecipe(const std::string& repo) {
  return "pkgname=x\nversion=1.0\nsource=(\"https://github.com/" + repo +
         "/archive/v1.0.tar.gz\")\n";
}

// Names no GitHub repository, so without a plugin the package is dropped silently: it is neither
// kept nor warned about.
constexpr const char* kPlainRecipe = "version=2\nsource=(\"https://example.org/x-2.tar.gz\")\n";

struct Outcome {
  util::Result<scan::ScanResult> result;
  std::string out;  // what the scan printed

  // "name=owner/repo:type" per kept package.
  std::vector<std::string> Packages() const {
    std::vector<std::string> v;
    for (const auto& p : result->packages) {
      v.push_back(p.Name + "=" + p.GitHubRepo + ":" + p.PackageType);
    }
    return v;
  }
  // "name:version|description|homepage|number of sources" per recipe of a
  // listed package.
  std::vector<std::string> Listed() const {
    std::vector<std::string> v;
    for (const auto& r : result->listedRecipes) {
      v.push_back(r.Name + ":" + r.Version + "|" + r.Description + "|" + r.Homepage + "|" +
                  std::to_string(r.Sources.size()));
    }
    return v;
  }
};

class ScanTest : public ::testing::Test {
 protected:
  // Must stay the first member: base and plugins are built from it, and members are initialised in
  // the order of their declaration.
  TempDir tmp;
  std::string base = tmp / "repos";
  std::string plugins = tmp / "plugins";

  void SetUp() override {
    tmp.Mkdir("repos");
    tmp.Mkdir("plugins");
  }

  Outcome Scan(const std::string& repo) { return ScanWith(base, plugins, repo); }

  // The plugin directory is listed first, as the run lists it.
  static Outcome ScanWith(const std::string& reposBase, const std::string& pluginsDir,
                          const std::string& repo) {
    util::Result<scan::PluginListing> listing = scan::ListPluginDir(pluginsDir);
    EXPECT_TRUE(listing) << listing.error().message;
    if (!listing) return Outcome{std::unexpected(listing.error()), ""};
    testing_support::Captured out;
    Outcome o{scan::ScanRepository(reposBase, repo, pluginsDir, std::move(*listing), out.file()),
              ""};
    o.out = out.text();
    return o;
  }
};

// Entries of a directory are expected in byte order of their names, with vyr.sh taking its own
// place among them. Hence .git and .hidden come before foo, and the recipe at the root comes last,
// since "vyr.sh" sorts after "other"; its package is named after the checkout, repo. Two packages
// called foo are both kept. Hidden directories are entered like others.
TEST_F(ScanTest, FindsRecipesAtEveryDepthInWalkOrder) {
  tmp.Write("repos/repo/vyr.sh", FixedArchiveRecipe("top/repo"));
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o1/foo"));
  tmp.Write("repos/repo/group/bar/vyr.sh", FixedArchiveRecipe("o2/bar"));
  tmp.Write("repos/repo/other/foo/vyr.sh", FixedArchiveRecipe("o3/foo"));
  tmp.Write("repos/repo/.hidden/h/vyr.sh", FixedArchiveRecipe("o4/h"));
  tmp.Write("repos/repo/.git/g/vyr.sh", FixedArchiveRecipe("o5/g"));
  tmp.Write("repos/repo/plain/vyr.sh", kPlainRecipe);
  // The file name must match exactly: another case, a suffix or a prefix makes it no recipe, and
  // nothing is printed about it.
  tmp.Write("repos/repo/upper/VYR.sh", FixedArchiveRecipe("o6/upper"));
  tmp.Write("repos/repo/near/vyr.sh.bak", FixedArchiveRecipe("o7/near"));
  tmp.Write("repos/repo/near/avyr.sh", FixedArchiveRecipe("o7/near"));
  tmp.Write("plugins/plain.star", "");

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.Packages(), (std::vector<std::string>{
                              "g=o5/g:github_release", "h=o4/h:github_release",
                              "foo=o1/foo:github_release", "bar=o2/bar:github_release",
                              "foo=o3/foo:github_release", "repo=top/repo:github_release"}));
  // Only packages with a plugin are kept as the short reader reads them, for the report.
  EXPECT_EQ(o.Listed(), (std::vector<std::string>{"plain:2|||1"}));
  ASSERT_FALSE(o.result->packages.empty());
  // Index 2 is the foo of o1/foo, behind g and h from the dot directories.
  EXPECT_EQ(o.result->packages[2].Version, "1.0");
  EXPECT_EQ(o.result->packages[2].Sources,
            std::vector<std::string>{"https://github.com/o1/foo/archive/v1.0.tar.gz"});
}

// The four recipes kept show the type following the name as well as the source: foo-git becomes
// git_commits and steamcmd http_lastmodified, although both have the same kind of archive address
// as tool-bin, which is github_release.
TEST_F(ScanTest, KeepsEveryTypeWithARepositoryAndDropsTheRest) {
  tmp.Write("repos/repo/foo-git/vyr.sh", FixedArchiveRecipe("o/foo"));
  tmp.Write("repos/repo/steamcmd/vyr.sh", FixedArchiveRecipe("valve/steamcmd"));
  tmp.Write("repos/repo/tool-bin/vyr.sh", FixedArchiveRecipe("o/tool"));
  // A homepage on GitHub is enough to give the repository; there is no source here.
  tmp.Write("repos/repo/hp/vyr.sh", "version=1\nhomepage=\"https://github.com/o/hp\"\n");
  // The -git suffix alone does not keep a package: with no repository found it is dropped, as is
  // the empty recipe below.
  tmp.Write("repos/repo/plain-git/vyr.sh", kPlainRecipe);
  tmp.Write("repos/repo/empty/vyr.sh", "");

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.Packages(),
            (std::vector<std::string>{"foo-git=o/foo:git_commits", "hp=o/hp:github_release",
                                      "steamcmd=valve/steamcmd:http_lastmodified",
                                      "tool-bin=o/tool:github_release"}));
  EXPECT_TRUE(o.result->listedRecipes.empty());  // no plugin directory
  EXPECT_TRUE(o.result->plugins.empty());
}

TEST_F(ScanTest, PackageWithAPluginIsNotRead) {
  // All would warn if read in full.
  tmp.Mkdir("repos/repo/foo/vyr.sh");
  tmp.Symlink("/dev/zero", "repos/repo/bar/vyr.sh");
  tmp.Write("repos/repo/baz/vyr.sh", FixedArchiveRecipe("o/baz"));
  tmp.Mkdir("repos/repo/loop/vyr.sh");
  tmp.Write("repos/repo/qux/vyr.sh", FixedArchiveRecipe("o/qux"));
  tmp.Write("plugins/foo.star", "");
  tmp.Mkdir("plugins/bar.star");  // anything by that name counts
  tmp.Write("plugins/baz.star.bak", "");
  // Links that lead nowhere are listed: plugins like any other.
  tmp.Symlink("loop.star", "plugins/loop.star");
  tmp.Symlink("nowhere", "plugins/qux.star");

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.Packages(), std::vector<std::string>{"baz=o/baz:github_release"});
  // Unreadable for the short reader: the name only.
  EXPECT_EQ(o.Listed(),
            (std::vector<std::string>{"bar:|||0", "foo:|||0", "loop:|||0", "qux:1.0|||1"}));
  EXPECT_EQ(o.result->plugins, (scan::PluginSet{"foo", "bar", "loop", "qux"}));
}

TEST_F(ScanTest, RecipesOfListedPackagesAreReadByTheShortReader) {
  tmp.Write("repos/repo/foo/vyr.sh",
            "version=3\ndesc='Foo'\nhomepage=https://foo.example\n"
            "source=(\"https://github.com/o/foo/archive/v3.tar.gz\")\n");
  tmp.Write("repos/repo/other/foo/vyr.sh", "version=4\n");  // the report takes the first only
  tmp.Mkdir("repos/repo/dir/vyr.sh");
  tmp.Symlink("/dev/zero", "repos/repo/zero/vyr.sh");
  tmp.Write("repos/repo/lnk/real", "version=5\n");
  tmp.Symlink("real", "repos/repo/lnk/vyr.sh");
  tmp.Write("repos/repo/qux/vyr.sh",
            FixedArchiveRecipe("o/qux") + "homepage=https://qux.example\n");
  for (const char* p : {"foo", "dir", "zero", "lnk"})
    tmp.Write(std::string("plugins/") + p + ".star", "");
  tmp.Symlink("nowhere", "plugins/qux.star");  // a plugin too: the homepage is not kept

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.out, "");  // failed reads of the short reader never warn
  EXPECT_EQ(o.Listed(), (std::vector<std::string>{"dir:|||0", "foo:3|Foo||2", "lnk:5|||0",
                                                  "foo:4|||0", "qux:1.0|||2", "zero:|||0"}));
  EXPECT_TRUE(o.Packages().empty());
}

// Recipes are analysed in batches on another thread, or right away when no
// thread can be had; either way what they add and the warnings they give
// follow the walk, and the warnings before an error that ends the walk come
// out before it.
TEST_F(ScanTest, ManyRecipesKeepWalkOrderWithOrWithoutAThread) {
  std::vector<std::string> packages, listed, warnings;
  for (int i = 0; i < 700; ++i) {
    char name[8];
    // The zero padding makes byte order equal number order, p007 before p010, so the expected
    // lists can be filled in loop order and still match the walk.
    std::snprintf(name, sizeof name, "p%03d", i);
    const std::string pkg = name;
    // Splits the 700 packages into 14 whose recipe is a directory (7, 57, ... 657), 70 with a
    // plugin (3, 13, ... 693) and 616 ordinary ones. The first two groups can't overlap, as their
    // numbers end in 7 and in 3. Mixing them spreads warnings, listed and kept packages over the
    // whole walk.
    if (i % 50 == 7) {
      tmp.Mkdir("repos/repo/" + pkg + "/vyr.sh");
      warnings.push_back("Warning: failed to analyze package " + pkg + ": read " + base + "/repo/" +
                         pkg + "/vyr.sh: Is a directory\n");
    } else if (i % 10 == 3) {
      tmp.Write("repos/repo/" + pkg + "/vyr.sh", "version=" + std::to_string(i) + "\n");
      tmp.Write("plugins/" + pkg + ".star", "");
      listed.push_back(pkg + ":" + std::to_string(i) + "|||0");
    } else {
      tmp.Write("repos/repo/" + pkg + "/vyr.sh", FixedArchiveRecipe("o/" + pkg));
      packages.push_back(pkg + "=o/" + pkg + ":github_release");
    }
  }
  std::string allWarnings;
  for (const std::string& w : warnings) allWarnings += w;
  // Sorts after p699, so the walk reaches it last. Once it can't be opened, the scan fails with
  // all 700 recipes already met, and their warnings are due before the error.
  tmp.Mkdir("repos/repo/zzz");
  testing_support::HandOver(tmp);
  // Needed for both halves of the test: root could open zzz whatever its mode, and the kernel does
  // not hold root to RLIMIT_NPROC.
  testing_support::AsUnprivileged([&] {
    for (const bool threads : {true, false}) {
      SCOPED_TRACE(threads ? "with a thread" : "without");
      struct rlimit saved;
      ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &saved), 0);
      if (!threads) {
        // A soft limit of 0 makes the creation of a thread fail. The hard limit is kept as it was,
        // because an unprivileged process could not raise it again to restore the saved value.
        const struct rlimit none = {0, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
      }
      // The first pass leaves zzz with mode 0, so the second has to open it again before its
      // successful scan.
      ASSERT_EQ(::chmod((base + "/repo/zzz").c_str(), 0755), 0);
      Outcome o = Scan("repo");
      ASSERT_EQ(::chmod((base + "/repo/zzz").c_str(), 0), 0);
      Outcome failed = Scan("repo");
      // Restored before the results are checked: a failing ASSERT returns from the lambda at once
      // and would otherwise leave the process unable to start threads.
      ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &saved), 0);

      ASSERT_TRUE(o.result) << o.result.error().message;
      EXPECT_EQ(o.Packages(), packages);
      EXPECT_EQ(o.Listed(), listed);
      EXPECT_EQ(o.out, allWarnings);
      ASSERT_FALSE(failed.result);
      EXPECT_EQ(failed.result.error().message, "open " + base + "/repo/zzz: Permission denied");
      // The failed scan must have printed the same 14 warnings as the successful one, in the same
      // order.
      EXPECT_EQ(failed.out, allWarnings);
    }
  });
}

// The counterpart of RecipeWithoutPermissionWarns: the same unreadable recipe, but the plugin
// sends it to the short reader, whose failures are silent.
TEST_F(ScanTest, UnreadableRecipeWithAPluginGivesNoWarning) {
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  ASSERT_EQ(::chmod((tmp / "repos/repo/foo/vyr.sh").c_str(), 0), 0);
  tmp.Write("plugins/foo.star", "");
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Outcome o = Scan("repo");
    ASSERT_TRUE(o.result) << o.result.error().message;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.result->packages.empty());
  });
}

TEST_F(ScanTest, MissingPluginDirectoryMeansNoPlugins) {
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  // Lies in the fixture's own plugin directory, which this scan is not given. If it were used, foo
  // would be missing from the packages.
  tmp.Write("plugins/foo.star", "");
  Outcome o = ScanWith(base, tmp / "no-plugins", "repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.Packages(), std::vector<std::string>{"foo=o/foo:github_release"});
}

// Four kinds of bad recipe, a to d, each cost one warning and no more. The good recipe in e comes
// after them, so finding it shows that the scan went on.
TEST_F(ScanTest, UnreadableRecipesWarnAndTheScanGoesOn) {
  const std::string repo = base + "/repo";
  tmp.Mkdir("repos/repo/a/vyr.sh");
  // The directory named vyr.sh is both reported as an unreadable recipe and walked like any other
  // directory. The recipe inside it belongs to a package named after its parent, hence
  // "vyr.sh=o/inner".
  tmp.Write("repos/repo/a/vyr.sh/vyr.sh", FixedArchiveRecipe("o/inner"));
  tmp.Mkdir("repos/repo/b");
  // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so a
  // scan that opened it that way would hang.
  ASSERT_EQ(::mkfifo((repo + "/b/vyr.sh").c_str(), 0644), 0);
  tmp.Symlink("/dev/zero", "repos/repo/c/vyr.sh");
  tmp.Symlink("vyr.sh", "repos/repo/d/vyr.sh");  // a link to itself
  tmp.Write("repos/repo/e/vyr.sh", FixedArchiveRecipe("o/e"));

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.Packages(),
            (std::vector<std::string>{"vyr.sh=o/inner:github_release", "e=o/e:github_release"}));
  // One line each, in walk order; the first fully, the others by their cause.
  std::vector<std::string> lines;
  // The condition finds the next newline and ends the loop when there is none, so text after the
  // last newline is not collected. Each line is stored without its newline.
  for (size_t at = 0, nl; (nl = o.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(o.out.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 4u) << o.out;
  EXPECT_EQ(lines[0],
            "Warning: failed to analyze package a: read " + repo + "/a/vyr.sh: Is a directory");
  EXPECT_TRUE(lines[1].starts_with("Warning: failed to analyze package b: ")) << lines[1];
  EXPECT_NE(lines[1].find(repo + "/b/vyr.sh: not a regular file"), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("Warning: failed to analyze package c: ")) << lines[2];
  EXPECT_NE(lines[2].find(repo + "/c/vyr.sh: link leads outside the checkout"), std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3], "Warning: failed to analyze package d: open " + repo +
                          "/d/vyr.sh: Too many levels of symbolic links");
}

// The warning is one line whatever the names hold; only the printed text is
// escaped, the package keeps its name.
TEST_F(ScanTest, WarningsEscapeControlCharacters) {
  const std::string name = "x\n✅ С плагинами: 999\x1b[2J\xc2\x9b";
  tmp.Symlink("vyr.sh", "repos/r\a/" + name + "/vyr.sh");
  tmp.Write("repos/r\a/ok\x7f/vyr.sh", FixedArchiveRecipe("o/ok"));
  Outcome o = Scan("r\a");
  ASSERT_TRUE(o.result) << o.result.error().message;
  const std::string shown = "x\\x0a✅ С плагинами: 999\\x1b[2J\\u009b";
  EXPECT_EQ(o.out, "Warning: failed to analyze package " + shown + ": open " + base + "/r\\x07/" +
                       shown + "/vyr.sh: Too many levels of symbolic links\n");
  // The DEL byte is still raw in the result: escaping belongs to printing and must not change the
  // data.
  EXPECT_EQ(o.Packages(), std::vector<std::string>{"ok\x7f=o/ok:github_release"});
}

TEST_F(ScanTest, RecipeWithoutPermissionWarns) {
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  ASSERT_EQ(::chmod((tmp / "repos/repo/foo/vyr.sh").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Outcome o = Scan("repo");
    ASSERT_TRUE(o.result) << o.result.error().message;
    EXPECT_EQ(o.out, "Warning: failed to analyze package foo: open " + base +
                         "/repo/foo/vyr.sh: Permission denied\n");
    // A recipe that failed to open leaves no trace but its warning: no package, and no listed
    // entry either, since foo has no plugin.
    EXPECT_TRUE(o.result->packages.empty());
    EXPECT_TRUE(o.result->listedRecipes.empty());
  });
}

// Links to directories are passed over without a warning. Following "up" would lead back into the
// checkout root without end, "loop" points at itself, and "outside" would bring in the package x
// from a neighbouring directory.
TEST_F(ScanTest, LinksInsideTheCheckoutAreNotFollowed) {
  tmp.Write("repos/elsewhere/x/vyr.sh", FixedArchiveRecipe("o/x"));
  tmp.Write("repos/repo/a/vyr.sh", FixedArchiveRecipe("o/a"));
  tmp.Symlink("..", "repos/repo/a/up");
  tmp.Symlink("loop", "repos/repo/loop");
  tmp.Symlink(base + "/elsewhere", "repos/repo/outside");
  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.Packages(), std::vector<std::string>{"a=o/a:github_release"});
}

// Deeper than the walk keeps descriptors for, recipe links are read as
// near the root: inside the checkout only, never opened when not regular.
TEST_F(ScanTest, RecipeLinksBelowTheDescriptorBound) {
  const std::string deep = "repos/repo/a/b/c/d/e/f/g/h/i/j/k";
  const std::string repo = base + "/repo";
  tmp.Write("repos/elsewhere/x.sh", FixedArchiveRecipe("o/OUTSIDE"));
  tmp.Write(deep + "/in/vyr.sh", FixedArchiveRecipe("o/in"));
  tmp.Symlink("../in/vyr.sh", deep + "/inside/vyr.sh");
  // An absolute target is accepted when it lies in the checkout. The target is not itself called
  // vyr.sh, so it adds no package of its own; its content appears once, under the name absolute.
  tmp.Symlink(repo + "/a/b/c/in-b.sh", deep + "/absolute/vyr.sh");
  tmp.Write("repos/repo/a/b/c/in-b.sh", FixedArchiveRecipe("o/in-b"));
  // Climbs past the checkout root into repos, where elsewhere/x.sh does exist. The refusal is
  // therefore about the place and not about a missing file.
  tmp.Symlink("../../../../../../../../../../../../../elsewhere/x.sh", deep + "/outside/vyr.sh");
  tmp.Symlink("nowhere", deep + "/dangling/vyr.sh");
  tmp.Mkdir(deep + "/fifo");
  ASSERT_EQ(::mkfifo((tmp / deep + "/fifo/pipe").c_str(), 0644), 0);
  // The pipe lies inside the checkout, so this link passes the rule on places and is refused for
  // the kind of file it leads to.
  tmp.Symlink("pipe", deep + "/fifo/vyr.sh");
  tmp.Symlink("../in", deep + "/dir/vyr.sh");

  Outcome o = Scan("repo");
  ASSERT_TRUE(o.result) << o.result.error().message;
  const std::string at = tmp / deep + "/";
  // Warnings come in walk order, dangling before dir because "a" sorts before "i", and not in the
  // order the links were made above.
  EXPECT_EQ(o.out, "Warning: failed to analyze package dangling: open " + at +
                       "dangling/vyr.sh: No such file or directory\n" +
                       "Warning: failed to analyze package dir: read " + at +
                       "dir/vyr.sh: Is a directory\n" +
                       "Warning: failed to analyze package fifo: open " + at +
                       "fifo/vyr.sh: not a regular file\n" +
                       "Warning: failed to analyze package outside: open " + at +
                       "outside/vyr.sh: link leads outside the checkout\n");
  EXPECT_EQ(o.Packages(),
            (std::vector<std::string>{"absolute=o/in-b:github_release", "in=o/in:github_release",
                                      "inside=o/in:github_release"}));
}

// A directory swapped for a link to a copy of its tree outside the
// checkout, over and over while scans run: the walk either enters the
// directory and stays in it, whatever happens to its name, or meets the
// link and does not follow it. No recipe outside the checkout is read.
TEST_F(ScanTest, DirectorySwappedForALinkNeverLeadsOutside) {
  const std::string chain = "/b/c/d/e/f/g/h/i/j/k";  // below the bound of descriptors
  // Builds two trees of the same shape that differ in the repository their recipes name, so one
  // look at GitHubRepo tells which tree a recipe was read from. Each has a shallow recipe, a deep
  // one and a deep link, to cover both sides of the descriptor bound.
  for (const std::string top : {"repos/repo/a", "outside/a"}) {
    const std::string repo = top.starts_with("outside") ? "o/OUTSIDE" : "o/inside";
    tmp.Write(top + chain + "/in/vyr.sh", FixedArchiveRecipe(repo));
    tmp.Write(top + "/b/c/shallow/vyr.sh", FixedArchiveRecipe(repo));
    tmp.Symlink("../in/vyr.sh", top + chain + "/linked/vyr.sh");
  }
  tmp.Symlink(tmp / "outside/a", "repos/repo/a-swap");
  const int repoFd = ::open((base + "/repo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(repoFd, 0);

  std::atomic<bool> stop = false;
  std::atomic<long> swaps = 0;
  std::thread swapper([&] {
    while (!stop) {
      // RENAME_EXCHANGE swaps the two names in one step, so neither is ever missing and a scan
      // can't fail for that reason. Names are resolved from repoFd, and only swaps that worked are
      // counted.
      if (::renameat2(repoFd, "a", repoFd, "a-swap", RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0, complete = 0;
  for (; runs < 1000 && std::chrono::steady_clock::now() < until; ++runs) {
    Outcome o = Scan("repo");
    EXPECT_EQ(o.out.find("OUTSIDE"), std::string::npos) << o.out;
    if (!o.result) {
      // Met as a directory by the listing, a link by the time it was opened.
      const std::string& error = o.result.error().message;
      bool refused = false;
      // Either name may be the link at the moment of the open, and the open may fail with either
      // cause. Any other error fails the test.
      for (const char* name : {"a", "a-swap"}) {
        for (const char* cause : {"Too many levels of symbolic links", "Not a directory"}) {
          refused |= error == "open " + base + "/repo/" + name + ": " + cause;
        }
      }
      EXPECT_TRUE(refused) << error;
      continue;
    }
    ++complete;
    for (const auto& p : o.result->packages) EXPECT_EQ(p.GitHubRepo, "o/inside") << p.Name;
  }
  // Must come before join, as the swapper loops until it sees the flag.
  stop = true;
  swapper.join();
  ::close(repoFd);
  // These guard against an empty success: more swaps than scans means the directory really was
  // changing under them, and a completed scan means the check of the packages was reached.
  EXPECT_GT(swaps, runs);
  EXPECT_GT(complete, 0);
}

// A checkout that is a link is followed, by its name as written, every
// link below it as inside any checkout.
TEST_F(ScanTest, CheckoutThatIsALinkIsFollowed) {
  tmp.Write("elsewhere/real/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  tmp.Write("elsewhere/real/has/vyr.sh", "version=3\n");
  tmp.Mkdir("elsewhere/real/bad/vyr.sh");
  tmp.Symlink("../foo/vyr.sh", "elsewhere/real/in/vyr.sh");
  tmp.Write("elsewhere/outside/vyr.sh", FixedArchiveRecipe("o/OUTSIDE"));
  tmp.Symlink("../../outside/vyr.sh", "elsewhere/real/out/vyr.sh");
  tmp.Symlink(tmp / "elsewhere/outside", "elsewhere/real/dirlink");
  tmp.Write("plugins/has.star", "");
  tmp.Symlink(tmp / "elsewhere/real", "repos/link");
  tmp.Symlink("link", "repos/link2");  // a link to a link

  for (const char* repo : {"link", "link2"}) {
    SCOPED_TRACE(repo);
    Outcome o = Scan(repo);
    ASSERT_TRUE(o.result) << o.result.error().message;
    const std::string at = base + "/" + repo + "/";
    EXPECT_EQ(o.out, "Warning: failed to analyze package bad: read " + at +
                         "bad/vyr.sh: Is a directory\n"
                         "Warning: failed to analyze package out: open " +
                         at + "out/vyr.sh: link leads outside the checkout\n");
    EXPECT_EQ(o.Packages(),
              (std::vector<std::string>{"foo=o/foo:github_release", "in=o/foo:github_release"}));
    EXPECT_EQ(o.Listed(), std::vector<std::string>{"has:3|||0"});
  }
}

TEST_F(ScanTest, CheckoutLookUp) {
  tmp.Write("repos/file", "not a directory");
  tmp.Symlink("nowhere", "repos/dangling");
  tmp.Symlink("file", "repos/to-file");
  tmp.Symlink("loop", "repos/loop");
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  struct Case {
    std::string reposBase, repo;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {base, "missing", "repository directory not found: " + base + "/missing"},
      {base + "/", "/missing/", "repository directory not found: " + base + "/missing"},
      {base, "dangling", "repository directory not found: " + base + "/dangling"},
      // Joined in the text: "nope" need not exist.
      {base + "/nope", "../repo", ""},
      {base + "/nope", "../gone", "repository directory not found: " + base + "/gone"},
      // Existing but not a directory, or a link that cannot be followed.
      {base, "file", "open " + base + "/file: Not a directory"},
      {base, "file/sub", "lstat " + base + "/file/sub: Not a directory"},
      {base, "to-file", "open " + base + "/to-file: Not a directory"},
      {base, "loop", "open " + base + "/loop: Too many levels of symbolic links"},
      // No base directory: the bare name.
      {"", base + "/repo", ""},
      {"", "analyze-repo-no-such-checkout",
       "repository directory not found: analyze-repo-no-such-checkout"},
  };
  for (const Case& c : cases) {
    Outcome o = ScanWith(c.reposBase, plugins, c.repo);
    if (c.error.empty()) {
      EXPECT_TRUE(o.result) << c.repo << ": " << o.result.error().message;
    } else {
      ASSERT_FALSE(o.result) << c.repo;
      EXPECT_EQ(o.result.error().message, c.error);
    }
    EXPECT_EQ(o.out, "") << c.repo;
  }
  Outcome o = ScanWith("", plugins, base + "/repo");
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.Packages(), std::vector<std::string>{"foo=o/foo:github_release"});
}

// Unlike a bad recipe, which costs a warning, a directory that can't be opened fails the whole
// scan, and the package already met in a is not returned.
TEST_F(ScanTest, UnlistableDirectoryEndsTheScan) {
  tmp.Write("repos/repo/a/vyr.sh", FixedArchiveRecipe("o/a"));
  tmp.Write("repos/repo/b/vyr.sh", FixedArchiveRecipe("o/b"));
  ASSERT_EQ(::chmod((base + "/repo/b").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Outcome o = Scan("repo");
    ASSERT_FALSE(o.result);
    EXPECT_EQ(o.result.error().message, "open " + base + "/repo/b: Permission denied");
  });
}

// The listing tells the plugins; that their entries cannot be looked up
// takes none away.
TEST_F(ScanTest, PluginDirectoryThatCanBeListedButNotSearchedShowsEveryPlugin) {
  tmp.Write("repos/repo/foo/vyr.sh", FixedArchiveRecipe("o/foo"));
  tmp.Write("repos/repo/bar/vyr.sh", FixedArchiveRecipe("o/bar"));
  tmp.Write("plugins/foo.star", "");
  ASSERT_EQ(::chmod((tmp / "plugins").c_str(), 0444), 0);
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Outcome o = Scan("repo");
    ASSERT_TRUE(o.result) << o.result.error().message;
    EXPECT_EQ(o.Packages(), std::vector<std::string>{"bar=o/bar:github_release"});
    EXPECT_EQ(o.Listed(), std::vector<std::string>{"foo:1.0|||1"});
    EXPECT_EQ(o.result->plugins, scan::PluginSet{"foo"});
  });
}

}  // namespace
