#include "internal/generator/generator.h"

#include <sys/stat.h>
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

}  // namespace

util::Result<ScanResult> PluginGenerator::ScanRepository(const std::string& repoName,
                                                         std::FILE* out) const {
  const std::string checkout = util::JoinPath({reposDir(), repoName});
  // Only absence is fatal here; anything else the walk reports in its own words.
  struct stat st;
  if (::stat(checkout.c_str(), &st) != 0 && errno == ENOENT) {
    return util::Fail("repository directory not found: " + checkout);
  }

  ScanResult result;
  TRY(WalkTree(checkout, [&](const WalkEntry& entry) -> util::Result<void> {
    if (entry.name != kRecipeName) return {};
    std::string package = packageNameOf(entry.path);
    result.recipes.push_back(RecipeEntry{entry.path, package});
    if (util::Exists(util::JoinPath({pluginsDir(), package + ".star"}))) return {};
    util::Result<PackageInfo> info = analyzePackage(entry.path);
    if (!info) {
      warnUnreadable(out, package, info.error());
      return {};
    }
    DetectedPackage pkg = detectPackageType(package, std::move(*info));
    if (!pkg.GitHubRepo.empty()) result.packages.push_back(std::move(pkg));
    return {};
  }));
  return result;
}

}  // namespace generator
