#pragma once

#include <optional>
#include <string>
#include <string_view>

// GitHub's two endpoints, and what an address on GitHub says: the repository
// it names and whether it is the address of a release asset.
namespace upstream {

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

}  // namespace upstream
