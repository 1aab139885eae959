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

// `segments` joined with "/".
std::string JoinSegments(const std::vector<std::string_view>& segments);

}  // namespace upstream
