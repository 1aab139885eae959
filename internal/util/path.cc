/*
 * Path functions that work on the text alone. CleanPath builds its output element by element,
 * using that output as the stack that ".." pops; JoinPath and DirName prepare a string and let
 * CleanPath normalize it, while BaseName only cuts.
 */
#include "internal/util/path.h"

namespace util {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::string out;
  out.reserve(path.size());
  if (rooted) out.push_back('/');
  // Length of out that ".." may not back up past.
  const size_t floor = out.size();
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view elem = path.substr(i, end - i);
    i = end + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (out.size() > floor) {
        // Back up to the previous separator, unless that element is itself "..".
        size_t last = out.rfind('/');
        // For "a/b/.." the output is "a/b", so start is 2 and the cut at 1 leaves "a". With
        // "/a/.." start equals floor and the leading slash survives.
        size_t start = (last == std::string::npos || last < floor) ? floor : last + 1;
        if (std::string_view(out).substr(start) != "..") {
          out.resize(start > floor ? start - 1 : floor);
          continue;
        }
      } else if (rooted) {
        // Nothing lies above the root, so "/../a" becomes "/a"; a relative "../a" falls through
        // and keeps its "..".
        continue;
      }
    }
    if (out.size() > floor) out.push_back('/');
    out.append(elem);
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    // A later part with a leading slash does not restart the path: "a" and "/b" give "a//b",
    // cleaned to "a/b".
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  if (joined.empty()) return "";
  return CleanPath(joined);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  // The slash stays in the cut so that "/b" yields "/" and not the empty string, which would clean
  // to ".".
  std::string_view dir = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  return CleanPath(dir);
}

}  // namespace util
