#include "internal/generator/recipe.h"

#include "internal/util/file.h"
#include "internal/util/path.h"

namespace generator {

std::string packageNameOf(std::string_view recipePath) {
  return util::BaseName(util::DirName(recipePath));
}

PackageInfo parseRecipe(std::string name, std::string_view, bool) {
  PackageInfo info;
  info.Name = std::move(name);
  return info;
}

util::Result<PackageInfo> analyzePackage(const std::string& path) {
  std::string text = TRY(util::ReadFile(path));
  return parseRecipe(packageNameOf(path), text, true);
}

PackageInfo analyzePackageFile(const std::string& path) {
  util::Result<std::string> text = util::ReadFile(path);
  if (!text) return PackageInfo{.Name = packageNameOf(path)};
  return parseRecipe(packageNameOf(path), *text, false);
}

}  // namespace generator
