/*
 * Decides whether an address can be carried over to another version, and cuts it up around its
 * version variables. The predicates share one test of the "$" signs; what they add to it sets
 * GitHub downloads, git clones and registry downloads apart. VersionedDownloads keeps the template
 * of the first address that passes and compares later ones with it.
 */
#include "internal/recipe/download_address.h"

#include "internal/upstream/address.h"
#include "internal/upstream/github.h"
#include "internal/upstream/registry.h"

namespace recipe {

namespace {

using upstream::FindVersionVariable;
using upstream::VersionVariable;

// Every "$" starts a version variable, and one is there.
bool OnlyVersionVariables(std::string_view address) {
  size_t versions = 0;
  for (size_t at = address.find('$'); at != std::string_view::npos; at = address.find('$', at)) {
    const std::optional<VersionVariable> v = FindVersionVariable(address, at);
    // The search may find a variable further on, which means this "$" starts something else:
    // "$name-$version" fails at offset 0, since the variable found is at 6.
    if (!v || v->at != at) return false;
    ++versions;
    at += v->size;
  }
  return versions > 0;
}

}  // namespace

bool IsDownloadAddress(std::string_view address) {
  const std::optional<upstream::GitHubRepository> repo = upstream::RepositoryOf(address);
  return repo && !repo->gitSuffix && address.find('#') == std::string_view::npos &&
         OnlyVersionVariables(address);
}

bool IsCloneAddress(std::string_view address) {
  const std::optional<upstream::GitHubRepository> repo = upstream::RepositoryOf(address);
  return repo && (repo->gitSuffix || address.find('#') != std::string_view::npos) &&
         OnlyVersionVariables(address);
}

bool IsVersionedDownload(std::string_view address) {
  return address.find('#') == std::string_view::npos && OnlyVersionVariables(address);
}

void VersionedDownloads::Add(std::string_view address) {
  if (several_ || !IsVersionedDownload(address)) return;
  std::string urlTemplate = VersionTemplateOf(address);
  // A template kept here holds at least one "{version}", so empty can only mean none yet.
  if (first_.empty()) {
    first_ = std::move(urlTemplate);
  } else {
    several_ = urlTemplate != first_;
  }
}

bool IsRegistryDownloadAddress(std::string_view address) {
  return IsVersionedDownload(address) && upstream::MatchRegistry(address).has_value();
}

std::string TagPrefixOf(std::string_view downloadAddress) {
  const std::optional<VersionVariable> v = FindVersionVariable(downloadAddress);
  if (!v) return "";
  // A tag may hold a "/": "/releases/download/rel/v$version" gives "rel/v", where the last "/"
  // alone would give "v". With no "/" at all, npos + 1 wraps to 0 and the prefix starts with the
  // address.
  const std::optional<upstream::GitHubRepository> repo = upstream::RepositoryOf(downloadAddress);
  // The version variable comes after the release path: no "$" stands in
  // owner, name or the path.
  const size_t start = repo && upstream::IsReleaseAddress(downloadAddress, *repo)
                           ? repo->end + upstream::kReleasePath.size()
                           : downloadAddress.rfind('/', v->at) + 1;
  return std::string(downloadAddress.substr(start, v->at - start));
}

std::string VersionTemplateOf(std::string_view downloadAddress) {
  std::string out;
  size_t copied = 0;
  for (std::optional<VersionVariable> v = FindVersionVariable(downloadAddress); v;
       v = FindVersionVariable(downloadAddress, copied)) {
    out.append(downloadAddress.substr(copied, v->at - copied)).append("{version}");
    copied = v->at + v->size;
  }
  // The tail after the last variable, or the whole address without one.
  return out.append(downloadAddress.substr(copied));
}

}  // namespace recipe
