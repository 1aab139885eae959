// Hackage: the packages of Haskell's archive, and the versions it prefers.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// What precedes "-V" in `segment`, which then ends with `suffix`.
std::optional<std::string_view> BeforeVersion(std::string_view segment, std::string_view suffix) {
  const std::optional<AroundVersion> around = SplitAtVersion(segment);
  if (!around || around->after != suffix || !around->before.ends_with('-')) return std::nullopt;
  return around->before.substr(0, around->before.size() - 1);
}

// "https://hackage.haskell.org/package/P-V/P-V.tar.gz" or
// ".../packages/archive/P/V/P-V.tar.gz", the same P at both places.
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  if (!IsHost(address.host, "hackage.haskell.org")) return std::nullopt;
  std::optional<std::string_view> first;
  std::optional<std::string_view> second;
  if (s.size() == 3 && s[0] == "package") {
    first = BeforeVersion(s[1], "");
    second = BeforeVersion(s[2], ".tar.gz");
  } else if (s.size() == 5 && s[0] == "packages" && s[1] == "archive") {
    const std::optional<AroundVersion> version = SplitAtVersion(s[3]);
    if (version && version->before.empty() && version->after.empty()) first = s[2];
    second = BeforeVersion(s[4], ".tar.gz");
  }
  if (!first || !second || *first != *second || !IsNameOf(*first, "-")) return std::nullopt;
  return RegistryProject{std::string(*first), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://hackage.haskell.org/package/" + std::string(project) + "/preferred.json";
}

// The versions that are neither deprecated nor preferred against, read as
// tags without a prefix: the greatest plain one is the new version.
constexpr std::string_view kVersionLines = R"(    release_data = response.json()
    versions = release_data.get("normal-version") if type(release_data) == "dict" else None
    if type(versions) != "list":
        versions = []
    tags = [{"name": version} for version in versions])";

}  // namespace

const RegistryKind kHackage = {
    .type = "hackage_release",
    .label = "hackage",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Предпочтительные версии на Hackage",
    .service = "Hackage",
    .versionLines = kVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kTags,
    .versionKey = "",
    .downloadCheckLines = "",
};

}  // namespace upstream
