#pragma once

#include <string>

#include "internal/generator/recipe.h"

namespace generator {

// A recipe's facts plus where its releases come from.
struct DetectedPackage : PackageInfo {
  std::string GitHubRepo;     // "owner/name", empty when none was found
  std::string PackageType;    // "unknown", "github_release", "git_commits", "http_lastmodified"
  std::string AssetPattern;   // regular expression for release asset names
  std::string URLTemplate;    // download address with {repo}, {tag}, {version}
  std::string VersionPrefix;  // text before the version in release tags
};

DetectedPackage detectPackageType(const std::string& name, PackageInfo info);

// Fills AssetPattern and URLTemplate of a "-bin" package.
void detectBinaryPackage(const std::string& name, DetectedPackage& pkg);

}  // namespace generator
