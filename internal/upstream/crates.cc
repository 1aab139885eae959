// crates.io: the crates of Rust's package registry.

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// "https://static.crates.io/crates/CRATE/FILE" or
// "https://crates.io/api/v1/crates/CRATE/VERSION/download".
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  const std::vector<std::string_view>& s = address.segments;
  std::string_view crate;
  // Both forms test the segment count before indexing. Only the fixed segments are compared; the
  // file name, or the version in the second form, is not looked at.
  if (IsHost(address.host, "static.crates.io") && s.size() == 3 && s[0] == "crates") {
    crate = s[1];
  } else if (IsHost(address.host, "crates.io") && s.size() == 6 && s[0] == "api" && s[1] == "v1" &&
             s[2] == "crates" && s[5] == "download") {
    crate = s[3];
  } else {
    return std::nullopt;
  }
  // A crate name with a "$" in it would put an unexpanded variable into the project and from there
  // into the request address.
  if (HoldsVersion(crate)) return std::nullopt;
  return RegistryProject{std::string(crate), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://crates.io/api/v1/crates/" + std::string(project);
}

// Plugin text, which expects `response`, `package_name` and `log` to be defined before it. An
// answer that is no dict makes `crate` None, and the type test then stops before `crate.get`. A
// null "max_stable_version" is no string, so it ends in the log line too.
constexpr std::string_view kVersionLines = R"(    release_data = response.json()
    crate = release_data.get("crate") if type(release_data) == "dict" else None
    if type(crate) != "dict" or type(crate.get("max_stable_version")) != "string":
        log.error("Нет данных о релизе для " + package_name)
        return
    new_version = crate["max_stable_version"])";

}  // namespace

// Has version lines of its own, as the version lies one level down, under "crate".
const RegistryKind kCrates = {
    .type = "crates_release",
    .label = "crates",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последняя стабильная версия на crates.io",
    .service = "crates.io",
    .versionLines = kVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "",
    .downloadCheckLines = "",
};

}  // namespace upstream
