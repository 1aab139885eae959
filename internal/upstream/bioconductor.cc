// Bioconductor: the R packages of its current release, whose versions
// r-universe serves as JSON.

#include "internal/upstream/address.h"
#include "internal/upstream/r_archive.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://bioconductor.org/packages/release/bioc/src/contrib/P_V.tar.gz":
// the release that moves on (a numbered one, "packages/3.18/", stays where
// it is, and so do the archived versions).
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  if (!IsHost(address.host, "bioconductor.org") || s.size() != 6 || s[0] != "packages" ||
      s[1] != "release" || s[2] != "bioc" || s[3] != "src" || s[4] != "contrib") {
    return std::nullopt;
  }
  const std::optional<std::string_view> package = RPackageOf(s[5]);
  if (!package) return std::nullopt;
  return RegistryProject{std::string(*package), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://bioc.r-universe.dev/api/packages/" + std::string(project);
}

}  // namespace

const RegistryKind kBioconductor = {
    .type = "bioc_release",
    .label = "bioc",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последняя версия пакета Bioconductor на r-universe",
    .service = "Bioconductor",
    .versionLines = kTopLevelVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "Version",
    .downloadCheckLines = "",
};

}  // namespace upstream
