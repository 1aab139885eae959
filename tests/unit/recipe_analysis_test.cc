#include "internal/scan/recipe_analysis.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/scan/plugin_dir.h"
#include "internal/scan/scan.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

// Every allocation of this test program goes through here, so that the
// tests can make any one of them fail: the n-th one counted while a
// FailingAllocation lives, on any thread or on all but the test's own.
namespace {

std::atomic<bool> gArmed = false;
std::atomic<bool> gOtherThreadsOnly = false;
std::atomic<long> gCount = 0;
std::atomic<long> gFailAt = -1;
std::thread::id gTestThread;

bool Counted() {
  if (!gArmed.load(std::memory_order_relaxed)) return false;
  return !gOtherThreadsOnly || std::this_thread::get_id() != gTestThread;
}

}  // namespace

void* operator new(std::size_t size) {
  if (Counted() && gCount.fetch_add(1) == gFailAt.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// What the operator new above gave, malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using scan::WalkedRecipe;
using testing_support::TempDir;

// Counts the allocations made while it lives and fails the one numbered
// `failAt` (none when -1).
class FailingAllocation {
 public:
  FailingAllocation(long failAt, bool otherThreadsOnly) {
    gTestThread = std::this_thread::get_id();
    gCount = 0;
    gFailAt = failAt;
    gOtherThreadsOnly = otherThreadsOnly;
    gArmed = true;
  }
  ~FailingAllocation() { gArmed = false; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  long counted() const { return gCount; }
};

std::string ReleaseAssetRecipe(const std::string& repo, const std::string& pad = "") {
  return "version=1.0\nsource=(\"https://github.com/" + repo +
         "/releases/download/v${version}/x-${version}-linux.tar.gz\")\n" + pad;
}

WalkedRecipe Recipe(const std::string& package, bool listed, util::Result<std::string> text) {
  return WalkedRecipe{"/r/" + package + "/vyr.sh", package, listed, std::move(text)};
}

// Every road through the analysis: classified (plain, "-bin"), unreadable,
// the short reader's (one with GitHub addresses and a homepage), and no
// GitHub.
std::vector<WalkedRecipe> Recipes() {
  std::vector<WalkedRecipe> recipes;
  recipes.push_back(Recipe("a", false, ReleaseAssetRecipe("o/a")));
  recipes.push_back(Recipe("b-bin", false, ReleaseAssetRecipe("o/b")));
  recipes.push_back(
      Recipe("bad", false, std::unexpected(util::Error{"read /r/bad/vyr.sh: Is a directory"})));
  recipes.push_back(Recipe("kept", true, "version=3\ndesc=\"more than a few words\"\n"));
  recipes.push_back(Recipe("plain", false, "version=2\nsource=(\"https://x.org/a.tgz\")\n"));
  recipes.push_back(
      Recipe("qux", true, ReleaseAssetRecipe("o/qux") + "homepage=https://qux.example\n"));
  return recipes;
}

// What an analysis gave, as one readable line per field.
struct Outcome {
  std::string out;
  std::string packages;  // "name=owner/repo " each
  std::string listed;    // "name:version " each
  bool threw = false;
  auto operator<=>(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{out: " << o.out << " packages: " << o.packages << " listed: " << o.listed
            << (o.threw ? " threw" : "") << "}";
}

Outcome Describe(const scan::ScanResult& result, std::string out, bool threw) {
  Outcome o{std::move(out), "", "", threw};
  for (const auto& p : result.packages) o.packages += p.Name + "=" + p.GitHubRepo + " ";
  for (const auto& p : result.listedRecipes) o.listed += p.Name + ":" + p.Version + " ";
  return o;
}

// Adds Recipes() and finishes, failing allocation `failAt` of the Finish:
// only on the analysis thread (`threadOnly`) or on any. `counted` gets how
// many there were.
Outcome Analyse(long failAt, bool threadOnly, long* counted = nullptr) {
  scan::ScanResult result;
  testing_support::Captured out;
  bool threw = false;
  {
    scan::RecipeAnalysis analysis(out.file(), result);
    for (WalkedRecipe& recipe : Recipes()) analysis.Add(std::move(recipe));
    const FailingAllocation failing(failAt, threadOnly);
    try {
      analysis.Finish();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (counted != nullptr) *counted = failing.counted();
  }
  return Describe(result, out.text(), threw);
}

// Each failing allocation in turn, up to the number a whole run makes.
std::set<Outcome> EveryFailure(bool threadOnly) {
  long total = 0;
  Analyse(-1, threadOnly);  // the rules' first use makes what later ones keep
  Analyse(-1, threadOnly, &total);
  EXPECT_GT(total, 10);
  std::set<Outcome> outcomes;
  for (long i = 0; i < total; ++i) outcomes.insert(Analyse(i, threadOnly));
  return outcomes;
}

std::string OutOfMemory(const std::string& package) {
  return "Warning: failed to analyze package " + package + ": read /r/" + package +
         "/vyr.sh: Cannot allocate memory\n";
}

// Running out of memory on the analysis thread, wherever it happens, is
// what the same failure gives when the analysis runs on the walk's thread
// (as it does when no thread can be had): within one recipe's work, that
// recipe's failure; anywhere else, thrown from Finish once the recipes
// before are added. Nothing leaves the thread.
TEST(RecipeAnalysisTest, RunningOutOfMemoryOnTheThreadIsReportedAsWithout) {
  const std::string bad =
      "Warning: failed to analyze package bad: read /r/bad/vyr.sh: Is a directory\n";
  const Outcome whole = Analyse(-1, true);
  ASSERT_EQ(whole, (Outcome{bad, "a=o/a b-bin=o/b ", "kept:3 qux:1.0 "}));
  // One recipe's work failed: its warning (the short reader: the name only).
  const std::set<Outcome> recipeFailures = {
      {OutOfMemory("a") + bad, "b-bin=o/b ", "kept:3 qux:1.0 "},
      {OutOfMemory("b-bin") + bad, "a=o/a ", "kept:3 qux:1.0 "},
      {bad, "a=o/a b-bin=o/b ", "kept: qux:1.0 "},
      {bad + OutOfMemory("plain"), "a=o/a b-bin=o/b ", "kept:3 qux:1.0 "},
      {bad, "a=o/a b-bin=o/b ", "kept:3 qux: "},
  };

  const std::set<Outcome> onThread = EveryFailure(true);
  std::set<Outcome> recipes, thrown;
  for (const Outcome& o : onThread) (o.threw ? thrown : recipes).insert(o);
  EXPECT_EQ(recipes, recipeFailures);
  ASSERT_FALSE(thrown.empty());
  // What was added before the failure stays: whole warnings only.
  std::set<std::string> warnings = {bad};
  for (const char* p : {"a", "b-bin", "plain"}) warnings.insert(OutOfMemory(p));
  for (const Outcome& o : thrown) {
    for (size_t at = 0, nl; (nl = o.out.find('\n', at)) != std::string::npos; at = nl + 1) {
      EXPECT_TRUE(warnings.contains(o.out.substr(at, nl + 1 - at))) << o;
    }
  }

  // Without a thread every allocation of the run is the walk's thread's:
  // each outcome on the thread is one of those.
  testing_support::AsUnprivileged([&] {
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &saved), 0);
    const struct rlimit none = {0, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    EXPECT_EQ(Analyse(-1, false), whole);
    const std::set<Outcome> inline_ = EveryFailure(false);
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &saved), 0);
    for (const Outcome& o : onThread) EXPECT_TRUE(inline_.contains(o)) << o;
  });
}

// A batch waits until it holds 64 texts or until the buffers of its texts
// would hold more than 1 MiB; a text in a larger buffer is analysed before
// Add returns, so that the walk never reads a recipe while another large
// one is held. What each Add has added to the result shows where the
// batches end: a batch is added when the one after it is handed over.
TEST(RecipeAnalysisTest, BatchesAreBoundedByTheirBytes) {
  struct Step {
    std::string package;
    size_t kib;    // the buffer its text was read into
    size_t added;  // packages in the result once it is added
  };
  const Step steps[] = {
      {"s1", 400, 0},   {"s2", 400, 0},
      {"s3", 400, 0},                    // would make 1,200 KiB: s1 and s2 go to the thread
      {"s4", 400, 0},   {"s5", 400, 2},  // s3 and s4 go, s1 and s2 are added
      {"big", 1100, 6},                  // s5 goes; big alone is over: everything is added
      {"t1", 16, 6},    {"t2", 400, 6},
  };
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "with a thread" : "without");
    testing_support::AsUnprivileged([&] {
      struct rlimit saved;
      ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &saved), 0);
      const struct rlimit none = {0, saved.rlim_max};
      if (!threads) {
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
      }
      scan::ScanResult result;
      testing_support::Captured out;
      {
        scan::RecipeAnalysis analysis(out.file(), result);
        for (const Step& step : steps) {
          const std::string content = ReleaseAssetRecipe("o/" + step.package);
          std::string text;
          text.reserve(step.kib * 1024);
          text.assign(content.data(), content.size());
          ASSERT_EQ(text.capacity(), step.kib * 1024);
          analysis.Add(Recipe(step.package, false, std::move(text)));
          EXPECT_EQ(result.packages.size(), step.added) << step.package;
        }
        analysis.Finish();
      }
      ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &saved), 0);
      const Outcome o = Describe(result, out.text(), false);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.packages, "s1=o/s1 s2=o/s2 s3=o/s3 s4=o/s4 s5=o/s5 big=o/big t1=o/t1 t2=o/t2 ");
    });
  }
}

// The walk's own allocations, the visitor's and the analysis's: whichever
// fails, the scan returns, with its report or with "Cannot allocate
// memory", and throws nothing.
TEST(RecipeAnalysisTest, RunningOutOfMemoryAnywhereInTheScanIsItsError) {
  TempDir tmp;
  tmp.Write("repos/repo/a/vyr.sh", ReleaseAssetRecipe("o/a"));
  tmp.Write("repos/repo/deep/1/2/3/4/5/6/7/8/9/b-bin/vyr.sh", ReleaseAssetRecipe("o/b"));
  tmp.Symlink("../a/vyr.sh", "repos/repo/linked/vyr.sh");
  tmp.Mkdir("repos/repo/bad/vyr.sh");
  tmp.Write("plugins/a.star", "# kept\n");
  tmp.Write("plugins/other.star", "# kept\n");
  const std::string repos = tmp / "repos", plugins = tmp / "plugins", repo = "repo";
  // The listing of the plugin directory, before the scan, fails the same way.
  const auto scan = [&](long failAt, long* counted) {
    testing_support::Captured out;
    util::Result<scan::ScanResult> result = scan::ScanResult{};
    {
      const FailingAllocation failing(failAt, false);
      util::Result<scan::PluginListing> listing = scan::ListPluginDir(plugins);
      if (listing) {
        result = scan::ScanRepository(repos, repo, plugins, std::move(*listing), out.file());
      } else {
        result = std::unexpected(std::move(listing).error());
      }
      if (counted != nullptr) *counted = failing.counted();
    }
    return std::make_pair(std::move(result), out.text());
  };
  long total = 0;
  scan(-1, nullptr);
  const auto whole = scan(-1, &total);
  ASSERT_TRUE(whole.first);
  ASSERT_EQ(whole.first->packages.size(), 2u);
  ASSERT_EQ(whole.first->listedRecipes.size(), 1u);
  size_t failed = 0;
  for (long i = 0; i < total; ++i) {
    const auto [result, out] = scan(i, nullptr);
    if (!result) {
      EXPECT_EQ(result.error().message, "Cannot allocate memory") << i;
      ++failed;
    }
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
      EXPECT_TRUE(out.compare(at, 35, "Warning: failed to analyze package ") == 0) << out;
    }
  }
  EXPECT_GT(failed, 0u);
}

}  // namespace
