// PyPI: source archives of the Python Package Index, and its JSON interface.

#include <array>

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

// The hosts that serve "/packages/source/C/PROJECT/FILE", the address of a
// release's source archive by its name (the hashed "/packages/ab/cd/..."
// addresses name no project).
constexpr std::array<std::string_view, 4> kHosts = {"files.pythonhosted.org", "pypi.io", "pypi.org",
                                                    "pypi.python.org"};

std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  bool known = false;
  for (std::string_view host : kHosts) known = known || IsHost(address.host, host);
  const std::vector<std::string_view>& s = address.segments;
  if (!known || s.size() != 5 || s[0] != "packages" || s[1] != "source" || HoldsVersion(s[3])) {
    return std::nullopt;
  }
  return RegistryProject{std::string(s[3]), ""};
}

std::string APIAddress(std::string_view project) {
  return "https://pypi.org/pypi/" + std::string(project) + "/json";
}

// The answer describes the latest release: its version, and its files.
constexpr std::string_view kVersionLines = R"(    release_data = response.json()
    info = release_data.get("info") if type(release_data) == "dict" else None
    if type(info) != "dict" or type(info.get("version")) != "string":
        log.error("Нет данных о релизе для " + package_name)
        return
    new_version = info["version"])";

// PyPI's archive names have changed form over the years: an address that the
// release does not have must not get a checksum.
constexpr std::string_view kDownloadCheckLines =
    R"(        # Архив с новой версией должен быть среди файлов выпуска на PyPI
        file_name = "{{file_name}}".replace("{version}", new_version)
        files = release_data.get("urls")
        if type(files) != "list":
            files = []
        file_found = False
        for entry in files:
            if type(entry) == "dict" and entry.get("packagetype") == "sdist" and entry.get("filename") == file_name:
                file_found = True
                break
        if not file_found:
            log.error("Нет файла " + file_name + " среди файлов релиза для " + package_name)
            return)";

}  // namespace

const RegistryKind kPyPI = {
    .type = "pypi_release",
    .label = "pypi",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последний выпуск на PyPI",
    .service = "PyPI",
    .versionLines = kVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "",
    .downloadCheckLines = kDownloadCheckLines,
};

}  // namespace upstream
