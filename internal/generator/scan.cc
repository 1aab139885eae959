#include "internal/generator/generator.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "internal/generator/classifier.h"
#include "internal/generator/recipe.h"
#include "internal/generator/walk.h"
#include "internal/util/file.h"
#include "internal/util/path.h"

namespace generator {

namespace {

constexpr std::string_view kRecipeName = "vyr.sh";

void warnUnreadable(std::FILE* out, const std::string& package, const util::Error& error) {
  std::string line = "Warning: failed to analyze package ";
  line.append(package).append(": ").append(error.message).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out);
}

// Whether an entry exists at the package's plugin file path, links followed.
// The one listing of the plugin directory answers for most names without a
// look-up; links, entries of unknown type, a directory that can be listed but
// not searched, and names that do not stand directly in it are looked up.
class PluginCheck {
 public:
  PluginCheck(const std::string& pluginsDir, const PluginListing& listing)
      : pluginsDir_(pluginsDir),
        listing_(listing),
        trusted_(listing.complete && ::access(util::CleanPath(pluginsDir).c_str(), X_OK) == 0) {}

  // `listed`: the package is among the listing's names.
  bool HasPlugin(const std::string& package, bool listed) const {
    if (trusted_ && package.find('/') == std::string::npos) {
      if (!listed) return false;
      if (listing_.unresolved.empty() || !listing_.unresolved.contains(package)) return true;
    }
    return util::Exists(util::JoinPath({pluginsDir_, package + ".star"}));
  }

 private:
  const std::string& pluginsDir_;
  const PluginListing& listing_;
  bool trusted_;
};

}  // namespace

util::Result<ScanResult> PluginGenerator::ScanRepository(const std::string& repoName,
                                                         std::FILE* out,
                                                         const ScanOptions& options) const {
  const std::string checkout = util::JoinPath({reposDir(), repoName});
  // Only absence is fatal here; anything else the walk reports in its own words.
  struct stat st;
  if (::stat(checkout.c_str(), &st) != 0 && errno == ENOENT) {
    return util::Fail("repository directory not found: " + checkout);
  }

  PluginListing listing = ListPluginDir(pluginsDir());
  const PluginCheck plugins(pluginsDir(), listing);
  ScanResult result;
  TRY(WalkTree(checkout, [&](const WalkEntry& entry) -> util::Result<void> {
    if (entry.name != kRecipeName) return {};
    std::string package = packageNameOf(entry.path);
    // entry.name is the tail of entry.path, so it ends with a NUL.
    const RecipeFile file{entry.path, entry.dirFd, entry.name.data(), entry.isRegular};
    const bool listed = listing.names.contains(package);
    const bool hasPlugin = plugins.HasPlugin(package, listed);
    if (listed) {
      // The report adds a row for each of these from the short reader.
      RecipeEntry& recipe = result.recipes.emplace_back(RecipeEntry{entry.path, package, {}});
      if (hasPlugin && options.readPluginRecipes) recipe.info = analyzePackageFile(file);
    }
    if (hasPlugin) return {};
    util::Result<PackageInfo> info = analyzePackage(file);
    if (!info) {
      warnUnreadable(out, package, info.error());
      return {};
    }
    DetectedPackage pkg = detectPackageType(package, std::move(*info));
    if (pkg.GitHubRepo.empty()) return {};
    if (options.onPackage) {
      options.onPackage(std::move(pkg), listed);
    } else {
      result.packages.push_back(std::move(pkg));
    }
    return {};
  }));
  result.plugins = std::move(listing.names);
  return result;
}

}  // namespace generator
