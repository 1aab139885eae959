/*
 * Keeps the ordered table of registry kinds and looks kinds up in it by type or by download
 * address. An address is split once, then its parts go to each kind's projectOf until one names a
 * project.
 */
#include "internal/upstream/registry.h"

#include <array>

namespace upstream {

namespace {

// Order matters where two kinds would accept the same address: MatchRegistry takes the earlier.
constexpr std::array<const RegistryKind*, 10> kKinds = {
    &kPyPI,         &kGitLab,   &kCrates, &kNpm,     &kCRAN,
    &kBioconductor, &kRubyGems, &kCPAN,   &kHackage, &kGitea};

}  // namespace

std::span<const RegistryKind* const> RegistryKinds() { return kKinds; }

const RegistryKind* RegistryKindOf(std::string_view type) {
  for (const RegistryKind* kind : kKinds) {
    if (kind->type == type) return kind;
  }
  return nullptr;
}

std::optional<RegistryMatch> MatchRegistry(std::string_view address) {
  const std::optional<AddressParts> parts = SplitAddress(address);
  if (!parts) return std::nullopt;
  for (const RegistryKind* kind : kKinds) {
    if (std::optional<RegistryProject> project = kind->projectOf(*parts)) {
      return RegistryMatch{kind, std::move(*project)};
    }
  }
  return std::nullopt;
}

std::string UpstreamLabel(const RegistryKind& kind, std::string_view project) {
  return std::string(kind.label) + ":" + std::string(project);
}

}  // namespace upstream
