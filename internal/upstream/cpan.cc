// CPAN: the distributions of Perl's archive, and MetaCPAN's interface.

#include <array>

#include "internal/upstream/address.h"
#include "internal/upstream/registry.h"

namespace upstream {

namespace {

constexpr std::array<std::string_view, 3> kHosts = {"cpan.metacpan.org", "www.cpan.org",
                                                    "cpan.org"};
constexpr std::array<std::string_view, 4> kArchives = {".tar.gz", ".tgz", ".tar.bz2", ".zip"};

// "https://H/authors/id/X/XY/AUTHOR/D-V.E": the author's directory under the
// first letter and the first two letters of the name.
std::optional<RegistryProject> ProjectOf(const AddressParts& address) {
  bool known = false;
  for (std::string_view host : kHosts) known = known || IsHost(address.host, host);
  const std::vector<std::string_view>& s = address.segments;
  // The size test comes first because the indexing after it relies on it. The directories must
  // nest by prefix: "A/AB/ABC" passes, "A/BC/BCD" does not.
  if (!known || s.size() != 6 || s[0] != "authors" || s[1] != "id" || s[2].size() != 1 ||
      s[3].size() != 2 || !s[3].starts_with(s[2]) || !s[4].starts_with(s[3]) ||
      HoldsVersion(s[4])) {
    return std::nullopt;
  }
  const std::optional<AroundVersion> around = SplitAtVersion(s[5]);
  bool archive = false;
  // What follows the version must be exactly an archive ending. "Foo-Bar-$version.tar.gz" splits
  // into "Foo-Bar-" and ".tar.gz"; "Foo-$version-TRIAL.tar.gz" is refused.
  for (std::string_view e : kArchives) archive = archive || (around && around->after == e);
  // `archive` is true only when `around` holds a value, so the dereference needs no test of its
  // own.
  if (!archive || !around->before.ends_with('-')) return std::nullopt;
  const std::string_view distribution = around->before.substr(0, around->before.size() - 1);
  // Refuses the empty name that "-$version.zip" leaves, and one with a "." in it.
  if (!IsNameOf(distribution, "_+-")) return std::nullopt;
  return RegistryProject{std::string(distribution), ""};
}

// ProjectOf lets through only ASCII letters, digits, "_", "+" and "-", so the name goes into the
// path without percent-encoding.
std::string APIAddress(std::string_view project) {
  return "https://fastapi.metacpan.org/v1/release/" + std::string(project);
}

}  // namespace

const RegistryKind kCPAN = {
    .type = "cpan_release",
    .label = "cpan",
    .projectOf = ProjectOf,
    .apiAddress = APIAddress,
    .requestComment = "Последний выпуск дистрибутива на MetaCPAN",
    .service = "MetaCPAN",
    .versionLines = kTopLevelVersionLines,
    .versionFrom = RegistryKind::VersionFrom::kField,
    .versionKey = "version",
    .downloadCheckLines = "",
};

}  // namespace upstream
