#include "internal/classify/manual_reason.h"

#include <array>
#include <initializer_list>

#include "internal/upstream/registry.h"
#include "internal/util/text.h"

namespace classify {

namespace {

struct ReasonText {
  std::string_view code;
  std::string_view words;
};

constexpr std::array<ReasonText, 9> kReasons = {{
    {"", ""},
    {"version_not_plain", "версия не из чисел через точку"},
    {"not_utf8", "имя или адрес не в UTF-8"},
    {"git_clone", "сборка из git, нет архива с версией"},
    {"no_download_address", "нет адреса загрузки с версией"},
    {"no_release_address", "нет адреса релиза этого репозитория"},
    {"several_release_addresses", "несколько адресов релиза"},
    {"checksum_not_sha256", "суммы не SHA-256, сервис считает только SHA-256"},
    {"several_versioned_downloads", "несколько загрузок с версией, сервис считает одну сумму"},
}};

bool AllUTF8(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    if (!util::IsValidUTF8(text)) return false;
  }
  return true;
}

// The rules about what the plugin reads, carries and rewrites.
ManualReason UpdateRule(const DetectedPackage& pkg, std::string_view repoName) {
  // A plugin must be able to read the version and write the new one back,
  if (!IsPlainVersion(pkg.Version)) return ManualReason::kVersionNotPlain;
  // load in any current Starlark, which takes only UTF-8 text,
  if (upstream::RegistryKindOf(pkg.PackageType) != nullptr) {
    // (what a registry's plugin carries: it asks for the project and builds
    // the download from its template)
    return AllUTF8({pkg.Name, repoName, pkg.UpstreamProject, pkg.URLTemplate, pkg.VersionPrefix})
               ? ManualReason::kNone
               : ManualReason::kNotUTF8;
  }
  if (!AllUTF8({pkg.Name, repoName, pkg.GitHubRepo, pkg.DownloadAddress, pkg.AssetPattern,
                pkg.VersionPrefix})) {
    return ManualReason::kNotUTF8;
  }
  // checksum what the recipe really downloads,
  if (HasDefaultTemplate(pkg.Name) && pkg.DownloadAddress.empty()) {
    return pkg.CloneAddress ? ManualReason::kGitClone : ManualReason::kNoDownloadAddress;
  }
  // and know the one address it rewrites (a plugin that builds the address
  // from a template rewrites none).
  if (!pkg.URLTemplate.empty()) return ManualReason::kNone;
  switch (HowManyReleaseAddresses(pkg)) {
    case ReleaseAddresses::kNone:
      return ManualReason::kNoReleaseAddress;
    case ReleaseAddresses::kOne:
      return ManualReason::kNone;
    case ReleaseAddresses::kSeveral:
      return ManualReason::kSeveralReleaseAddresses;
  }
  return ManualReason::kSeveralReleaseAddresses;
}

}  // namespace

ManualReason ManualReasonOf(const DetectedPackage& pkg, std::string_view repoName) {
  if (const ManualReason reason = UpdateRule(pkg, repoName); reason != ManualReason::kNone) {
    return reason;
  }
  // Last, the plugin hands the service's one sum to the recipe: no other may
  // be left to check the new download, and no second download may keep an
  // old one.
  if (pkg.OtherAlgorithmSums) return ManualReason::kChecksumNotSHA256;
  if (pkg.SeveralVersionedDownloads) return ManualReason::kSeveralVersionedDownloads;
  return ManualReason::kNone;
}

PluginVerdict VerdictOf(const DetectedPackage& pkg, std::string_view repoName) {
  const bool registry = upstream::RegistryKindOf(pkg.PackageType) != nullptr;
  if (!registry && pkg.PackageType != "github_release") return {};
  const ManualReason reason = ManualReasonOf(pkg, repoName);
  return {(registry || !pkg.GitHubRepo.empty()) && reason == ManualReason::kNone, reason};
}

std::string_view ReasonCode(ManualReason reason) {
  return kReasons[static_cast<size_t>(reason)].code;
}

std::string_view ReasonWords(ManualReason reason) {
  return kReasons[static_cast<size_t>(reason)].words;
}

}  // namespace classify
