// npm: the tarballs of the npm registry.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://registry.npmjs.org/NAME/-/FILE" or ".../@SCOPE/NAME/-/FILE".
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  // The host is settled before any segment is looked at.
  if (!IsHost(address.host, "registry.npmjs.org")) return std::nullopt;
  const std::vector<std::string_view>& s = address.segments;
  // A scoped address has one segment more: "@s/n/-/FILE" gives four, "n/-/FILE" three. A bare "@"
  // is no scope, hence the size test.
  const bool scoped = s.size() == 4 && s[0].size() > 1 && s[0].starts_with('@');
  if (!scoped && s.size() != 3) return std::nullopt;
  const size_t name = scoped ? 1 : 0;
  // The size checks above keep name + 1 in range. For a scoped address s[0] is the scope, which
  // must not hold the version either.
  if (s[name].starts_with('@') || s[name + 1] != "-" || HoldsVersion(s[name]) ||
      HoldsVersion(s[0])) {
    return std::nullopt;
  }
  // Keeps segments 0 to name, so a scope stays part of the project.
  return RegistryProject{JoinSegments({s.begin(), s.begin() + static_cast<ptrdiff_t>(name) + 1}),
                         ""};
}

std::string APIAddress(std::string_view project) {
  return "https://registry.npmjs.org/" + std::string(project) + "/latest";
}

}  // namespace

const RegistryKind kNpm = {
    .type = "npm_release",
    .label = "npm",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последняя версия на npm",
    .service = "npm",
    .versionLines = kTopLevelVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "version",
    .downloadCheckLines = "",
};

}  // namespace upstream
