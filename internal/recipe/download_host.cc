/*
 * Takes the recipe line by line, expands variables while a budget lasts, and returns the host from
 * the first line that matches.
 */
#include "internal/recipe/download_host.h"

#include <re2/re2.h>

#include "internal/recipe/regex_options.h"
#include "internal/util/text.h"

namespace recipe {

namespace {

constexpr size_t kExpansionPerByte = 16;

std::string HostOf(bool clone, const re2::StringPiece& host) {
  // Variable names are case-sensitive, so a host with a "$" keeps its capitals.
  const std::string_view written(host.data(), host.size());
  return (clone ? "git+" : "") +
         (written.contains('$') ? std::string(written) : util::ToLowerASCII(written));
}

}  // namespace

std::string DownloadHostOf(std::string_view text, VariableExpander& expander) {
  static const RE2 re(R"((git\+)?(?:https?|ftp)://([^\s"'()/]+))", RecipeRegexOptions());
  size_t budget = kExpansionPerByte * text.size();
  std::string expanded;
  // After a last line without a line feed, `start` is size + 1, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = util::TrimSpace(text.substr(start, end - start));
    start = end + 1;
    // Only a line with "://" or a variable can give an address.
    if (line.starts_with('#') || (!line.contains('$') && !line.contains("://"))) continue;
    expanded.clear();
    if (line.contains('$') && budget > 0 && expander.Expand(line, expanded)) {
      // An expansion may exceed what is left; the cap keeps the unsigned budget from wrapping.
      budget -= std::min(budget, expanded.size());
      line = expanded;
    }
    re2::StringPiece clone, host;
    // The groups may point into `expanded`; HostOf copies them before that buffer goes.
    if (RE2::PartialMatch(line, re, &clone, &host)) return HostOf(!clone.empty(), host);
  }
  return "";
}

}  // namespace recipe
