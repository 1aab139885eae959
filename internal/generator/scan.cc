#include "internal/generator/scan.h"

#include <sys/stat.h>

#include <cerrno>

#include "internal/generator/walk.h"
#include "internal/util/escape.h"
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
// other is read in full and classified.
void scanRecipe(const RecipeFile& recipe, const std::string& pluginsDir,
                const PluginListing& plugins, std::FILE* out, ScanResult& result) {
  const std::string package = packageNameOf(recipe.path);
  const bool listed = plugins.names.contains(package);
  if (HasPluginFile(pluginsDir, plugins, package, listed)) {
    if (listed) result.listedRecipes.push_back(analyzePackageFile(recipe));
    return;
  }
  util::Result<PackageInfo> info = analyzePackage(recipe);
  if (!info) {
    warnUnreadable(out, package, info.error());
    if (listed) result.listedRecipes.push_back(namedOnly(package));
    return;
  }
  if (listed) result.listedRecipes.push_back(withoutHomepage(*info));
  DetectedPackage pkg = detectPackageType(package, std::move(*info));
  if (!pkg.GitHubRepo.empty()) result.packages.push_back(std::move(pkg));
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
  PluginListing plugins = ListPluginDir(gen.pluginsDir());
  ScanResult result;
  TRY(WalkTree(checkout, [&](const WalkEntry& entry) -> util::Result<void> {
    // entry.name is the tail of entry.path, so it ends with a NUL.
    if (entry.name == kRecipeName) {
      const RecipeFile recipe{entry.path, entry.dirFd, entry.name.data(),
                              entry.type == EntryType::kRegular};
      scanRecipe(recipe, gen.pluginsDir(), plugins, out, result);
    }
    return {};
  }));
  result.plugins = std::move(plugins.names);
  return result;
}

}  // namespace generator
