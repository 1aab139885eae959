#include "internal/classify/classifier.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/classify/binary_package.h"
#include "internal/recipe/download_address.h"
#include "internal/upstream/github.h"
#include "internal/upstream/registry.h"

namespace classify {

namespace {

// The download address's repository, else the first source's that names
// one, else the homepage's.
std::string FindRepository(const recipe::PackageInfo& info) {
  if (!info.DownloadAddress.empty())
    return upstream::RepositoryOf(info.DownloadAddress)->FullName();
  return info.SourceRepository.empty() ? info.HomepageRepository : info.SourceRepository;
}

const std::string& ArchiveTemplate() {
  static const std::string url = std::string(upstream::kHTTPS) +
                                 std::string(upstream::kGitHubHost) +
                                 "/{repo}/archive/{tag}.tar.gz";
  return url;
}

// The registry, project, tag prefix and download template of the package's
// registry address.
void TakeRegistryUpstream(DetectedPackage& pkg) {
  upstream::RegistryMatch match = *upstream::MatchRegistry(pkg.RegistryAddress);
  pkg.PackageType = match.kind->type;
  pkg.UpstreamProject = std::move(match.project.project);
  pkg.VersionPrefix = std::move(match.project.tagPrefix);
  pkg.URLTemplate = recipe::VersionTemplateOf(pkg.RegistryAddress);
}

}  // namespace

DetectedPackage detectPackageType(const std::string& name, recipe::PackageInfo info) {
  DetectedPackage pkg;
  static_cast<recipe::PackageInfo&>(pkg) = std::move(info);
  pkg.GitHubRepo = FindRepository(pkg);
  if (!pkg.GitHubRepo.empty()) pkg.PackageType = "github_release";

  const std::string_view n = name;
  if (IsBinaryPackage(n)) {
    detectBinaryPackage(name, pkg);
  } else if (n.ends_with("-git")) {
    pkg.PackageType = "git_commits";
  } else {
    // What the recipe downloads is what the plugin checksums.
    pkg.URLTemplate = pkg.DownloadAddress.empty() ? ArchiveTemplate()
                                                  : recipe::VersionTemplateOf(pkg.DownloadAddress);
    if (n == "steamcmd") pkg.PackageType = "http_lastmodified";
  }
  // The recipe's own address tells how its releases are tagged.
  if (!pkg.DownloadAddress.empty()) pkg.VersionPrefix = recipe::TagPrefixOf(pkg.DownloadAddress);
  // A registry address before the GitHub one is what the recipe downloads first.
  if (HasDefaultTemplate(n) && n != "steamcmd" && !pkg.RegistryAddress.empty()) {
    TakeRegistryUpstream(pkg);
  }
  return pkg;
}

void detectBinaryPackage(const std::string& name, DetectedPackage& pkg) {
  BinaryRule rule = BinaryRuleFor(name);
  pkg.AssetPattern = rule.assetPattern;
  pkg.URLTemplate = std::move(rule.urlTemplate);
}

bool HasDefaultTemplate(std::string_view name) {
  return !IsBinaryPackage(name) && !name.ends_with("-git");
}

bool HasUpstream(const DetectedPackage& pkg) {
  return !pkg.GitHubRepo.empty() || upstream::RegistryKindOf(pkg.PackageType) != nullptr;
}

// What the plugin's address pattern replaces stops at the ")" of an unquoted
// array and is matched as written, so that is what is told apart here.
// Only one or more than one matters, so a second address ends the search.
ReleaseAddresses HowManyReleaseAddresses(const DetectedPackage& pkg) {
  std::optional<std::string_view> first;
  for (const std::string& source : pkg.Sources) {
    const std::string_view address = std::string_view(source).substr(0, source.find(')'));
    const std::optional<upstream::GitHubRepository> repo = upstream::RepositoryOf(address);
    if (!repo || !upstream::IsReleaseAddress(address, *repo) ||
        !upstream::SameRepository(repo->FullName(), pkg.GitHubRepo)) {
      continue;
    }
    if (!first) {
      first = address;
    } else if (address != *first) {
      return ReleaseAddresses::kSeveral;
    }
  }
  return first ? ReleaseAddresses::kOne : ReleaseAddresses::kNone;
}

}  // namespace classify
