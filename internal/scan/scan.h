#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "internal/classify/classifier.h"
#include "internal/recipe/recipe.h"
#include "internal/scan/plugin_dir.h"
#include "internal/util/error.h"

namespace scan {

// What one walk of the checkout found.
struct ScanResult {
  // Packages without a plugin whose recipe names a GitHub repository or a
  // registry upstream, classified, in walk order.
  std::deque<classify::DetectedPackage> packages;
  // Packages without a plugin whose recipe names no upstream a rule knows,
  // classified, with their download host, in walk order: kept only when
  // asked for.
  std::deque<classify::DetectedPackage> unrecognised;
  // Every recipe of a package listed in the plugin directory, as the short
  // reader gives it, in walk order: the report's rows of packages that have
  // a plugin come from these.
  std::vector<recipe::PackageInfo> listedRecipes;
  // The package names that have a plugin: those listed in the plugin
  // directory and those its look-ups found.
  PluginSet plugins;
};

// Walks the checkout `repoName` below the base directory `reposDir`, a link
// at its top followed. A package has a plugin when `plugins`, the listing of
// `pluginsDir`, has it (LookUpPlugin). Warnings for unreadable recipes go to
// `out`; the walk's errors end the scan. `keepUnrecognised`: the packages
// whose upstream no rule knows are kept as well.
// A recipe that does not fit in the memory left is that recipe's warning;
// running out of memory anywhere else ends the scan with "Cannot allocate
// memory", after the warnings of the recipes read before.
util::Result<ScanResult> ScanRepository(const std::string& reposDir, const std::string& repoName,
                                        const std::string& pluginsDir, PluginListing plugins,
                                        std::FILE* out, bool keepUnrecognised = false);

}  // namespace scan
