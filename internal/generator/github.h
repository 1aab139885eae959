#pragma once

#include <string_view>

namespace generator {

// The GitHub web host: searched for in recipe lines, matched by the
// repository pattern, used in download addresses and URL patterns.
inline constexpr std::string_view kGitHubHost = "github.com";

// The host name as it stands inside a regular expression.
inline constexpr std::string_view kGitHubHostPattern = "github\\.com";

// Scheme and host of GitHub's REST interface, written into plugins.
inline constexpr std::string_view kGitHubAPI = "https://api.github.com";

}  // namespace generator
