#include "internal/generator/manual_reason.h"

#include <array>

#include "internal/generator/writer.h"
#include "internal/util/text.h"

namespace generator {

namespace {

struct ReasonText {
  std::string_view code;
  std::string_view words;
};

// Indexed by the numeric value of ManualReason, so rows must keep the enum's order: kGitClone is 3
// and picks "git_clone". A new enumerator needs its row at the same position, since the lookups
// check no bounds.
constexpr std::array<ReasonText, 7> kReasons = {{
    {"", ""},
    {"version_not_plain", "версия не из чисел через точку"},
    {"not_utf8", "имя или адрес не в UTF-8"},
    {"git_clone", "сборка из git, нет архива с версией"},
    {"no_download_address", "нет адреса загрузки с версией"},
    {"no_release_address", "нет адреса релиза этого репозитория"},
    {"several_release_addresses", "несколько адресов релиза"},
}};

}  // namespace

ManualReason ManualReasonOf(const DetectedPackage& pkg, std::string_view repoName) {
  // A plugin must be able to read the version and write the new one back,
  if (!IsPlainVersion(pkg.Version)) return ManualReason::kVersionNotPlain;
  // load in any current Starlark, which takes only UTF-8 text,
  for (std::string_view text :
       {std::string_view(pkg.Name), repoName, std::string_view(pkg.GitHubRepo),
        std::string_view(pkg.DownloadAddress), std::string_view(pkg.AssetPattern),
        std::string_view(pkg.VersionPrefix)}) {
    if (!util::IsValidUTF8(text)) return ManualReason::kNotUTF8;
  }
  // checksum what the recipe really downloads,
  if (HasDefaultTemplate(pkg.Name) && pkg.DownloadAddress.empty()) {
    return pkg.CloneAddress ? ManualReason::kGitClone : ManualReason::kNoDownloadAddress;
  }
  // and know the one address it rewrites.
  if (generateURLPattern(pkg).empty()) return ManualReason::kNone;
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

PluginVerdict VerdictOf(const DetectedPackage& pkg, std::string_view repoName) {
  if (pkg.PackageType != "github_release") return {};
  const ManualReason reason = ManualReasonOf(pkg, repoName);
  // An empty repository refuses the plugin but can leave the reason at kNone, so callers must test
  // canGenerate, not the reason alone.
  return {!pkg.GitHubRepo.empty() && reason == ManualReason::kNone, reason};
}

bool CanGeneratePlugin(const DetectedPackage& pkg, std::string_view repoName) {
  return VerdictOf(pkg, repoName).canGenerate;
}

std::string_view ReasonCode(ManualReason reason) {
  return kReasons[static_cast<size_t>(reason)].code;
}

std::string_view ReasonWords(ManualReason reason) {
  return kReasons[static_cast<size_t>(reason)].words;
}

}  // namespace generator
