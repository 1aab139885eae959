/*
 * Takes download addresses apart for the registry kinds. The parts are views into the caller's
 * text, which must outlive them. A kind compares host and segments from SplitAddress, then hands
 * the segment with the version to SplitAtVersion, which relies on FindVersionVariable to locate
 * it. IsNameOf is the character check behind host names here and package names elsewhere.
 */
#include "internal/upstream/address.h"

#include "internal/util/text.h"

namespace upstream {

namespace {

// A host name, and a port after it: letters, digits, "-" and "." (and
// nothing that could hold a login, a variable or a query).
bool IsHostName(std::string_view host) {
  // Without a colon, npos makes the name the whole text. With one, "h.org:" fails on the empty
  // port and "h.org:1:2" on the second colon, which is no digit.
  const size_t colon = host.find(':');
  const std::string_view name = host.substr(0, colon);
  if (!IsNameOf(name, "-.")) return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = host.substr(colon + 1);
  return !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<AddressParts> SplitAddress(std::string_view address) {
  constexpr std::string_view kHTTPS = "https://";
  if (!address.starts_with(kHTTPS)) return std::nullopt;
  address.remove_prefix(kHTTPS.size());
  const size_t slash = address.find('/');
  if (slash == std::string_view::npos || !IsHostName(address.substr(0, slash))) {
    return std::nullopt;
  }
  AddressParts parts{address.substr(0, slash), {}};
  for (size_t from = slash + 1;;) {
    const size_t next = address.find('/', from);
    // In the last segment `next` is npos, and substr clips the huge count to the end. After a
    // trailing "/" `from` equals the size, which gives an empty segment and so nullopt.
    const std::string_view segment = address.substr(from, next - from);
    if (segment.empty()) return std::nullopt;
    parts.segments.push_back(segment);
    if (next == std::string_view::npos) break;
    from = next + 1;
  }
  return parts;
}

bool IsHost(std::string_view host, std::string_view name) {
  return util::EqualIgnoringASCIICase(host, name);
}

std::optional<VersionVariable> FindVersionVariable(std::string_view s, size_t from) {
  constexpr std::string_view kBare = "$version";
  constexpr std::string_view kBraced = "${version}";
  for (size_t at = s.find('$', from); at != std::string_view::npos; at = s.find('$', at + 1)) {
    if (s.compare(at, kBraced.size(), kBraced) == 0) return VersionVariable{at, kBraced.size()};
    // `s[after]` is read only once the text matched, so `after` is at most the size.
    // "$version.zip" matches; "$versions" does not, and the search goes on.
    const size_t after = at + kBare.size();
    if (s.compare(at, kBare.size(), kBare) == 0 &&
        (after == s.size() || !(util::IsASCIIAlnum(s[after]) || s[after] == '_'))) {
      return VersionVariable{at, kBare.size()};
    }
  }
  return std::nullopt;
}

std::optional<AroundVersion> SplitAtVersion(std::string_view segment) {
  const std::optional<VersionVariable> v = FindVersionVariable(segment);
  // The variable has to be the first "$" and the last: "$name-$version" fails the first test,
  // "$version-$arch" the second.
  if (!v || v->at != segment.find('$') ||
      segment.find('$', v->at + v->size) != std::string_view::npos) {
    return std::nullopt;
  }
  return AroundVersion{segment.substr(0, v->at), segment.substr(v->at + v->size)};
}

bool IsNameOf(std::string_view text, std::string_view allowed) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!util::IsASCIIAlnum(c) && !allowed.contains(c)) return false;
  }
  return true;
}

std::string JoinSegments(const std::vector<std::string_view>& segments) {
  std::string out;
  for (std::string_view s : segments) {
    // The separator depends on `out`, not on the position, so leading empty segments would leave
    // no "/"; SplitAddress yields none.
    if (!out.empty()) out.push_back('/');
    out.append(s);
  }
  return out;
}

}  // namespace upstream
