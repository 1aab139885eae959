// RubyGems: the gems of Ruby's package registry.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://rubygems.org/downloads/P-V.gem" or "https://rubygems.org/gems/P-V.gem".
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  // The count is checked before s[0] and s[1] are read.
  if (!IsHost(address.host, "rubygems.org") || s.size() != 2 ||
      (s[0] != "downloads" && s[0] != "gems")) {
    return std::nullopt;
  }
  const std::optional<AroundVersion> around = SplitAtVersion(s[1]);
  // For "a-b-V.gem" the text before the version is "a-b-" and the text after it ".gem". Anything
  // between the version and ".gem", such as a platform, makes the address no match.
  if (!around || around->after != ".gem" || !around->before.ends_with('-')) return std::nullopt;
  // Drops just the final dash, leaving "a-b"; the ends_with test above guarantees there is one to
  // drop.
  const std::string_view gem = around->before.substr(0, around->before.size() - 1);
  if (!IsNameOf(gem, "_.-")) return std::nullopt;
  // No tag prefix, because kRubyGems reads its version from a field.
  return RegistryProject{std::string(gem), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://rubygems.org/api/v1/gems/" + std::string(project) + ".json";
}

}  // namespace

const RegistryKind kRubyGems = {
    .type = "gem_release",
    .label = "gem",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последняя версия на RubyGems",
    .service = "RubyGems",
    .versionLines = kTopLevelVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "version",
    .downloadCheckLines = "",
};

}  // namespace upstream
