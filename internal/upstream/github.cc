/*
 * Reads the repository out of a GitHub address in one pass from left to right and recognises
 * release assets by what follows it. Owner and name are views into the address, which must outlive
 * them. IsReleaseAddress relies on the offset RepositoryOf stored, so it needs the same address
 * again.
 */
#include "internal/upstream/github.h"

#include "internal/util/text.h"

namespace upstream {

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
  // Stopping short here would name the wrong repository: "tool-$version" would be read as "tool-".
  if (end < s.size() && (s[end] == '$' || s[end] == '{')) return {};
  return s.substr(from, end - from);
}

bool IsGitHubHost(std::string_view host) {
  // 9 is the length of "codeload.". Letter case counts here, unlike in IsHost.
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
  // Set before ".git" is cut off, so that `end` lies past the suffix. A name that is only ".git"
  // becomes empty and is refused below.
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
  return !repo.gitSuffix && address.substr(repo.end).starts_with(kReleasePath);
}

bool SameRepository(std::string_view a, std::string_view b) {
  return util::EqualIgnoringASCIICase(a, b);
}

}  // namespace upstream
