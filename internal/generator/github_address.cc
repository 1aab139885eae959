/*
 * Takes apart GitHub addresses that may still hold unexpanded recipe variables, and derives tag
 * prefixes and URL templates from them. RepositoryOf splits an address into owner, name and end
 * offset, and the address checks build on that result. FindVersionVariable locates the one
 * variable accepted here, for the checks, the prefix and the template alike. Nothing is kept
 * between calls.
 */
#include "internal/generator/github_address.h"

#include "internal/generator/recipe_variables.h"
#include "internal/util/text.h"

namespace generator {

namespace {

bool IsRepositoryChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// The longest run of repository characters at `from`; empty when an
// unexpanded variable continues it.
std::string_view RepositoryPart(std::string_view s, size_t from) {
  size_t end = from;
  while (end < s.size() && IsRepositoryChar(s[end])) ++end;
  // In "foo$bar" the run "foo" is only a piece of the real name, so it must not pass for a whole
  // one.
  if (end < s.size() && (s[end] == '$' || s[end] == '{')) return {};
  return s.substr(from, end - from);
}

bool IsGitHubHost(std::string_view host) {
  // The 9 is the length of "codeload."; other subdomains are refused.
  return host == kGitHubHost || (host.starts_with("codeload.") && host.substr(9) == kGitHubHost);
}

}  // namespace

std::optional<GitHubRepository> RepositoryOf(std::string_view address) {
  if (!address.starts_with(kHTTPS)) return std::nullopt;
  const size_t hostEnd = address.find('/', kHTTPS.size());
  if (hostEnd == std::string_view::npos ||
      !IsGitHubHost(address.substr(kHTTPS.size(), hostEnd - kHTTPS.size()))) {
    return std::nullopt;
  }
  GitHubRepository repo;
  repo.owner = RepositoryPart(address, hostEnd + 1);
  const size_t slash = hostEnd + 1 + repo.owner.size();
  if (repo.owner.empty() || slash >= address.size() || address[slash] != '/') return std::nullopt;
  std::string_view name = RepositoryPart(address, slash + 1);
  // Taken before ".git" is cut, so for "b.git" the name becomes "b" while end still points past
  // the suffix.
  repo.end = slash + 1 + name.size();
  if (name.ends_with(".git")) {
    name.remove_suffix(4);
    repo.gitSuffix = true;
  }
  if (name.empty()) return std::nullopt;
  repo.name = name;
  return repo;
}

bool IsReleaseAddress(std::string_view address, const GitHubRepository& repo) {
  // The repository must come from this same address, since its end is used as an offset into it.
  return !repo.gitSuffix && address.substr(repo.end).starts_with(kReleasePath);
}

bool SameRepository(std::string_view a, std::string_view b) {
  return util::EqualIgnoringASCIICase(a, b);
}

std::optional<VersionVariable> FindVersionVariable(std::string_view s, size_t from) {
  constexpr std::string_view kBare = "$version";
  constexpr std::string_view kBraced = "${version}";
  for (size_t at = s.find('$', from); at != std::string_view::npos; at = s.find('$', at + 1)) {
    if (s.compare(at, kBraced.size(), kBraced) == 0) return VersionVariable{at, kBraced.size()};
    // The bare form must end where the name ends: "$version_x" is a different variable and is
    // passed over.
    if (s.compare(at, kBare.size(), kBare) == 0 &&
        (at + kBare.size() == s.size() || !IsVariableNameChar(s[at + kBare.size()]))) {
      return VersionVariable{at, kBare.size()};
    }
  }
  return std::nullopt;
}

namespace {

// Every "$" starts a version variable, and one is there.
bool OnlyVersionVariables(std::string_view address) {
  size_t versions = 0;
  for (size_t at = address.find('$'); at != std::string_view::npos; at = address.find('$', at)) {
    const std::optional<VersionVariable> v = FindVersionVariable(address, at);
    // A match further on means the "$" at hand is another variable: "$name-$version" fails at its
    // first "$".
    if (!v || v->at != at) return false;
    ++versions;
    at += v->size;
  }
  return versions > 0;
}

}  // namespace

bool IsDownloadAddress(std::string_view address) {
  const std::optional<GitHubRepository> repo = RepositoryOf(address);
  return repo && !repo->gitSuffix && address.find('#') == std::string_view::npos &&
         OnlyVersionVariables(address);
}

// With a repository found, a ".git" suffix or a "#" decides between clone and download, so no
// address is both. One without a version variable is neither.
bool IsCloneAddress(std::string_view address) {
  const std::optional<GitHubRepository> repo = RepositoryOf(address);
  return repo && (repo->gitSuffix || address.find('#') != std::string_view::npos) &&
         OnlyVersionVariables(address);
}

std::string TagPrefixOf(std::string_view downloadAddress) {
  const std::optional<VersionVariable> v = FindVersionVariable(downloadAddress);
  if (!v) return "";
  const std::optional<GitHubRepository> repo = RepositoryOf(downloadAddress);
  // The version variable comes after the release path: no "$" stands in
  // owner, name or the path.
  const size_t start = repo && IsReleaseAddress(downloadAddress, *repo)
                           ? repo->end + kReleasePath.size()
                           : downloadAddress.rfind('/', v->at) + 1;
  // Outside release addresses the prefix starts after the last slash before the variable:
  // "/archive/v$version.tar.gz" gives "v".
  return std::string(downloadAddress.substr(start, v->at - start));
}

std::string VersionTemplateOf(std::string_view downloadAddress) {
  std::string out;
  size_t copied = 0;
  for (std::optional<VersionVariable> v = FindVersionVariable(downloadAddress); v;
       v = FindVersionVariable(downloadAddress, copied)) {
    out.append(downloadAddress.substr(copied, v->at - copied)).append("{version}");
    // Continuing past the variable replaces repeated ones too: "v$version/x-${version}.zip"
    // becomes "v{version}/x-{version}.zip".
    copied = v->at + v->size;
  }
  return out.append(downloadAddress.substr(copied));
}

}  // namespace generator
