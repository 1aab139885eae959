#include "internal/generator/scan.h"

#include <sys/stat.h>

#include <cerrno>

#include "internal/generator/walk.h"
#include "internal/util/escape.h"
#include "internal/util/file.h"
#include "internal/util/path.h"

namespace generator {

namespace {

constexpr std::string_view kRecipeName = "vyr.sh";

void warnUnreadable(std::FILE* out, const std::string& package, const util::Error& error) {
  std::fprintf(out, "Warning: failed to analyze package %s: %s\n",
               util::MessageText(package).c_str(), util::MessageText(error.message).c_str());
}

// The short reader's view of what the full reader gave.
PackageInfo withoutHomepage(const PackageInfo& info) {
  PackageInfo brief = info;
  brief.Homepage.clear();
  return brief;
}

// One recipe: a package with a plugin file is only noted, if listed; any
// other is read in full and classified. Running out of descriptors or
// memory ends the scan: every recipe after would fail the same way.
util::Result<void> scanRecipe(const RecipeFile& recipe, const std::string& pluginsDir,
                              const PluginListing& plugins, std::FILE* out, ScanResult& result) {
  const std::string package = packageNameOf(recipe.path);
  const bool listed = plugins.names.contains(package);
  if (HasPluginFile(pluginsDir, plugins, package, listed)) {
    if (listed) result.listedRecipes.push_back(TRY(analyzePackageFile(recipe)));
    return {};
  }
  util::Result<PackageInfo> info = analyzePackage(recipe);
  if (!info) {
    if (outOfResources(info.error())) return std::unexpected(std::move(info).error());
    warnUnreadable(out, package, info.error());
    if (listed) result.listedRecipes.push_back(namedOnly(package));
    return {};
  }
  if (listed) result.listedRecipes.push_back(withoutHomepage(*info));
  DetectedPackage pkg = detectPackageType(package, std::move(*info));
  if (!pkg.GitHubRepo.empty()) result.packages.push_back(std::move(pkg));
  return {};
}

// The checkout with every link resolved, for telling where recipe links
// lead; empty when it cannot be resolved, and then no link leads inside.
std::string resolvedCheckout(const std::string& checkout) {
  return util::RealPath("realpath", checkout).value_or(std::string());
}

}  // namespace

util::Result<ScanResult> ScanRepository(const PluginGenerator& gen, const std::string& repoName,
                                        std::FILE* out) {
  const std::string checkout = util::JoinPath({gen.reposDir(), repoName});
  // Only absence is fatal here; anything else the walk reports in its own words.
  struct stat st;
  if (::stat(checkout.c_str(), &st) != 0 && errno == ENOENT) {
    return util::Fail("repository directory not found: " + checkout);
  }
  const std::string resolved = resolvedCheckout(checkout);
  PluginListing plugins = ListPluginDir(gen.pluginsDir());
  ScanResult result;
  TRY(WalkTree(checkout, [&](const WalkEntry& entry) -> util::Result<void> {
    if (entry.name != kRecipeName) return {};
    // entry.name is the tail of entry.path, so it ends with a NUL.
    const RecipeFile recipe{entry.path, entry.dirFd, entry.name.data(),
                            entry.type == EntryType::kRegular, &resolved};
    return scanRecipe(recipe, gen.pluginsDir(), plugins, out, result);
  }));
  result.plugins = std::move(plugins.names);
  return result;
}

}  // namespace generator
