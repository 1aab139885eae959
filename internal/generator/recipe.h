#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/util/error.h"

namespace generator {

// The facts read from a recipe ("vyr.sh").
struct PackageInfo {
  std::string Name;
  std::string Version;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
};

// Applies the line rules to a recipe's text. The homepage rule runs only
// when `withHomepage` is set (the full reader).
PackageInfo parseRecipe(std::string name, std::string_view text, bool withHomepage);

// Full reader: fails with the read error when the file cannot be read whole.
util::Result<PackageInfo> analyzePackage(const std::string& path);

// The same for a recipe the walk holds the directory of open: `name` inside
// `dirFd` (-1: none), `path` naming it in errors and giving the package name.
util::Result<PackageInfo> analyzePackage(const std::string& path, int dirFd, const char* name);

// Short reader: no homepage, and a failed read gives a record with only Name.
PackageInfo analyzePackageFile(const std::string& path);

// The package a recipe path belongs to: the last element of its directory part.
std::string packageNameOf(std::string_view recipePath);

}  // namespace generator
