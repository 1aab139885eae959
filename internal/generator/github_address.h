#pragma once

#include <optional>
#include <string>
#include <string_view>

// GitHub's two endpoints, and what a download address on GitHub says: the
// repository it names and, for an address that carries the recipe's version
// variable, the release tag's form.
namespace generator {

// The GitHub web host: searched for in recipe lines, matched by the
// repository pattern, used in download addresses and URL patterns.
inline constexpr std::string_view kGitHubHost = "github.com";

// The host name as it stands inside a regular expression.
inline constexpr std::string_view kGitHubHostPattern = "github\\.com";

// Scheme and host of GitHub's REST interface, written into plugins.
inline constexpr std::string_view kGitHubAPI = "https://api.github.com";

// Every address the rules read starts with it.
inline constexpr std::string_view kHTTPS = "https://";

// What follows the repository in the address of a release asset:
// ".../owner/name/releases/download/TAG/FILE".
inline constexpr std::string_view kReleasePath = "/releases/download/";

// The repository an address names: "https://", the GitHub web host (or its
// "codeload." host), "/", the owner, "/", the name. Owner and name are the
// longest runs of letters, digits, "_", "." and "-"; one trailing ".git" is
// not part of the name. An owner or name that an unexpanded variable
// continues ("$" or "{" right after it) names nothing.
struct GitHubRepository {
  std::string_view owner;
  std::string_view name;
  bool gitSuffix = false;  // the name ended in ".git": a clone address
  size_t end = 0;          // offset just past the name (and its ".git")

  std::string FullName() const { return std::string(owner) + "/" + std::string(name); }
};
std::optional<GitHubRepository> RepositoryOf(std::string_view address);

// Whether `address`, which names `repo`, is the address of one of its
// release assets: "/releases/download/" right after owner and name, and no
// clone's name (".git").
bool IsReleaseAddress(std::string_view address, const GitHubRepository& repo);

// Whether two "owner/name" texts are the same repository: GitHub ignores case.
bool SameRepository(std::string_view a, std::string_view b);

// Offset of the first version variable ("$version" not followed by a name
// character, or "${version}") at or after `from`, and its length.
struct VersionVariable {
  size_t at;
  size_t size;
};
std::optional<VersionVariable> FindVersionVariable(std::string_view s, size_t from = 0);

// A download address the plugin can follow: it names a repository, carries
// the version variable, has no other "$" left and is no git clone (no "#",
// no ".git" name).
bool IsDownloadAddress(std::string_view address);

// An address that would be a download address but for being a git clone.
bool IsCloneAddress(std::string_view address);

// The release tag's text in front of the version: what stands between
// "/releases/download/" (for a release address), else the last "/", and the
// first version variable. A "/releases/download/" further on in the path
// does not make a release address.
std::string TagPrefixOf(std::string_view downloadAddress);

// The address with every version variable written as "{version}".
std::string VersionTemplateOf(std::string_view downloadAddress);

}  // namespace generator
