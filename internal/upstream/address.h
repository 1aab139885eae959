#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Download addresses as the registry kinds read them: host and path
// segments, compared as written but for the host's letter case.
namespace upstream {

struct AddressParts {
  std::string_view host;
  std::vector<std::string_view> segments;  // the path split at every "/"
};

// "https://HOST/SEG/SEG/...": nullopt for another scheme, a host that is
// not a host name (and port), a path without a segment or one with an empty
// segment.
std::optional<AddressParts> SplitAddress(std::string_view address);

// Whether `host` is `name` but for the case of its letters.
bool IsHost(std::string_view host, std::string_view name);

// Whether `segment` holds the version variable: every "$" of an address the
// kinds read starts it.
inline bool HoldsVersion(std::string_view segment) { return segment.contains('$'); }

// Offset of the first version variable ("$version" not followed by a name
// character, or "${version}") at or after `from`, and its length.
struct VersionVariable {
  size_t at;
  size_t size;
};
std::optional<VersionVariable> FindVersionVariable(std::string_view s, size_t from = 0);

// A segment that holds the version variable, "$version" or "${version}",
// once and nothing else with a "$": what stands before it and after it.
struct AroundVersion {
  std::string_view before;
  std::string_view after;
};
std::optional<AroundVersion> SplitAtVersion(std::string_view segment);

// Whether `text` is a non-empty run of the characters of `allowed`, ASCII
// letters and digits being allowed always.
bool IsNameOf(std::string_view text, std::string_view allowed);

// `segments` joined with "/".
std::string JoinSegments(const std::vector<std::string_view>& segments);

}  // namespace upstream
