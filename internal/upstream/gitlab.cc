// GitLab: archives of a tag on gitlab.com or a server of its own, and the
// tags its REST interface lists.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://HOST/GROUP/.../PROJECT/-/archive/TAG/FILE", the version in TAG.
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  if (IsHost(address.host, "github.com")) return std::nullopt;
  const std::vector<std::string_view>& s = address.segments;
  if (s.size() < 6) return std::nullopt;
  const size_t dash = s.size() - 4;
  const std::string_view tag = s[dash + 2];
  if (s[dash] != "-" || s[dash + 1] != "archive" || !HoldsVersion(tag)) return std::nullopt;
  const std::vector<std::string_view> path(s.begin(), s.begin() + static_cast<ptrdiff_t>(dash));
  for (std::string_view segment : path) {
    if (HoldsVersion(segment)) return std::nullopt;
  }
  return RegistryProject{std::string(address.host) + "/" + JoinSegments(path),
                         std::string(tag.substr(0, tag.find('$')))};
}

// The project is "HOST/PATH"; the interface names it by its path, with every
// "/" written as "%2F".
std::string APIAddress(std::string_view project) {
  const size_t slash = project.find('/');
  std::string address = "https://" + std::string(project.substr(0, slash)) + "/api/v4/projects/";
  for (const char c : project.substr(slash + 1)) {
    if (c == '/') {
      address += "%2F";
    } else {
      address.push_back(c);
    }
  }
  return address + "/repository/tags?per_page=100";
}

}  // namespace

const RegistryKind kGitLab = {
    .type = "gitlab_release",
    .label = "gitlab",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Самая новая версия среди первых 100 тегов на GitLab",
    .service = "GitLab API",
    .versionLines = kTagListLines,
    .versionFrom = RegistryKind::VersionFrom::kTags,
    .versionKey = "",
    .downloadCheckLines = "",
};

}  // namespace upstream
