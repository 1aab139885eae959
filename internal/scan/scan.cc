#include "internal/scan/scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "internal/scan/recipe_analysis.h"
#include "internal/util/file.h"
#include "internal/util/path.h"
#include "internal/util/walk.h"

namespace scan {

namespace {

constexpr std::string_view kRecipeName = "vyr.sh";

// Reads one recipe for the analysis. Running out of descriptors or memory
// ends the scan: every recipe after would fail the same way.
util::Result<void> ReadForAnalysis(const recipe::RecipeFile& file, const std::string& pluginsDir,
                                   PluginListing& plugins, RecipeAnalysis& analysis) {
  WalkedRecipe recipe;
  recipe.path = file.path;
  recipe.package = recipe::PackageNameOf(file.path);
  recipe.listed = LookUpPlugin(pluginsDir, plugins, recipe.package);
  recipe.text = recipe::ReadRecipeText(file, analysis.SpareBuffer());
  if (!recipe.text && recipe::OutOfResources(recipe.text.error())) {
    return std::unexpected(std::move(recipe.text).error());
  }
  analysis.Add(std::move(recipe));
  return {};
}

// The checkout with every link resolved, for telling where recipe links
// lead; empty when it cannot be resolved, and then no link leads inside.
std::string ResolvedCheckout(const std::string& checkout) {
  return util::RealPath("realpath", checkout).value_or(std::string());
}

// The walk with the analysis beside it. Running out of memory in the walk
// or in the visitor is the walk's error; in the analysis outside one
// recipe's work, an exception that ScanRepository catches.
util::Result<ScanResult> ScanCheckout(const std::string& reposDir, const std::string& repoName,
                                      const std::string& pluginsDir, PluginListing& plugins,
                                      std::FILE* out, bool keepUnrecognised) {
  const std::string checkout = util::JoinPath({reposDir, repoName});
  // Only absence is fatal here; anything else the walk reports in its own words.
  struct stat st;
  if (::stat(checkout.c_str(), &st) != 0 && errno == ENOENT) {
    return util::Fail("repository directory not found: " + checkout);
  }
  const std::string resolved = ResolvedCheckout(checkout);
  ScanResult result;
  RecipeAnalysis analysis(out, result, keepUnrecognised);
  const util::Result<void> walked = util::WalkTree(checkout, [&](const util::WalkEntry& entry) {
    if (entry.name != kRecipeName) return util::Result<void>();
    // Below the root, entry.name is the tail of entry.path, so it ends with
    // a NUL; the root (no dirFd) is opened by its path.
    const recipe::RecipeFile recipe{entry.path, entry.dirFd, entry.name.data(),
                                    entry.type == util::EntryType::kRegular, &resolved};
    return ReadForAnalysis(recipe, pluginsDir, plugins, analysis);
  });
  analysis.Finish();  // the warnings of the recipes read before an error come first
  if (!walked) return std::unexpected(walked.error());
  result.plugins = std::move(plugins.names);
  return result;
}

}  // namespace

util::Result<ScanResult> ScanRepository(const std::string& reposDir, const std::string& repoName,
                                        const std::string& pluginsDir, PluginListing plugins,
                                        std::FILE* out, bool keepUnrecognised) {
  // What the scan holds is gone by the time the error is made.
  try {
    return ScanCheckout(reposDir, repoName, pluginsDir, plugins, out, keepUnrecognised);
  } catch (const std::bad_alloc&) {
    return util::Fail(std::strerror(ENOMEM));
  }
}

}  // namespace scan
