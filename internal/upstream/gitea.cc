// Gitea: archives of a tag on Codeberg or gitea.com, and the tags their REST
// interface lists.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://H/OWNER/NAME/archive/TAG.tar.gz" (or ".zip"), the tag the prefix
// and then the version.
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  if (!(IsHost(address.host, "codeberg.org") || IsHost(address.host, "gitea.com")) ||
      s.size() != 4 || s[2] != "archive" || HoldsVersion(s[0]) || HoldsVersion(s[1])) {
    return std::nullopt;
  }
  const std::optional<AroundVersion> tag = SplitAtVersion(s[3]);
  if (!tag || (tag->after != ".tar.gz" && tag->after != ".zip")) return std::nullopt;
  return RegistryProject{std::string(address.host) + "/" + JoinSegments({s[0], s[1]}),
                         std::string(tag->before)};
}

// The project is "HOST/OWNER/NAME".
std::string APIAddress(std::string_view project) {
  const size_t slash = project.find('/');
  return "https://" + std::string(project.substr(0, slash)) + "/api/v1/repos/" +
         std::string(project.substr(slash + 1)) + "/tags?limit=50";
}

}  // namespace

const RegistryKind kGitea = {
    .type = "gitea_release",
    .label = "gitea",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Самая новая версия среди первых 50 тегов на Gitea",
    .service = "Gitea API",
    .versionLines = kTagListLines,
    .versionFrom = RegistryKind::VersionFrom::kTags,
    .versionKey = "",
    .downloadCheckLines = "",
};

}  // namespace upstream
