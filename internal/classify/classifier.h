#pragma once

#include <string>
#include <string_view>

#include "internal/recipe/recipe.h"
#include "internal/recipe/version_helper.h"

namespace classify {

// A recipe's facts plus where its releases come from.
struct DetectedPackage : recipe::PackageInfo {
  std::string GitHubRepo;  // "owner/name", empty when none was found
  // "github_release", "git_commits", "http_lastmodified", the type of a
  // registry kind ("pypi_release", ...), or empty when no rule applies (the
  // scan keeps no such package).
  std::string PackageType;
  std::string AssetPattern;   // regular expression for release asset names
  std::string URLTemplate;    // download address with {repo}, {tag}, {version}
  std::string VersionPrefix;  // text before the version in release tags
  // What a registry package's plugin asks its registry about (its kind's
  // project); empty for every other package.
  std::string UpstreamProject;
};

DetectedPackage detectPackageType(const std::string& name, recipe::PackageInfo info);

// Fills AssetPattern and URLTemplate of a "-bin" package.
void detectBinaryPackage(const std::string& name, DetectedPackage& pkg);

// Whether the package gets the default URL template (neither "-bin" nor "-git").
bool HasDefaultTemplate(std::string_view name);

// Whether the scan keeps the package: it has a GitHub repository or a
// registry upstream.
bool HasUpstream(const DetectedPackage& pkg);

using recipe::IsPlainVersion;

enum class ReleaseAddresses { kNone, kOne, kSeveral };

// How many distinct release download addresses of the package's own
// repository its sources hold (the repository letter case aside, the
// addresses as written): none, one or several.
ReleaseAddresses HowManyReleaseAddresses(const DetectedPackage& pkg);

}  // namespace classify
