// CRAN: the R packages of the Comprehensive R Archive Network, whose versions
// r-universe serves as JSON.

#include "internal/upstream/address.h"
#include "internal/upstream/r_archive.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://H/src/contrib/P_V.tar.gz" on CRAN's two hosts: the current
// release (older ones are in "src/contrib/Archive/P/").
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  if (!(IsHost(address.host, "cran.r-project.org") ||
        IsHost(address.host, "cloud.r-project.org")) ||
      s.size() != 3 || s[0] != "src" || s[1] != "contrib") {
    return std::nullopt;
  }
  const std::optional<std::string_view> package = RPackageOf(s[2]);
  if (!package) return std::nullopt;
  return RegistryProject{std::string(*package), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://cran.r-universe.dev/api/packages/" + std::string(project);
}

}  // namespace

const RegistryKind kCRAN = {
    .type = "cran_release",
    .label = "cran",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последняя версия пакета CRAN на r-universe",
    .service = "CRAN",
    .versionLines = kTopLevelVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "Version",
    .downloadCheckLines = "",
};

}  // namespace upstream
