// The classifier fed by the full reader. Input: the package name, a line
// feed, then the recipe text. The repository is checked against a plain
// re-implementation of the repository pattern, the type and the binary
// fields against the name rules, and what the plugin writer derives from the
// record against its shape.

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/generator/classifier.h"
#include "internal/generator/recipe.h"
#include "internal/generator/writer.h"

namespace {

using fuzz::Check;
using fuzz::Contains;

// "github\\.com/([^/]+/[^/]+)" anywhere in `text`, leftmost match first.
bool FindRepo(std::string_view text, std::string& repo) {
  constexpr std::string_view kHost = "github.com/";
  for (size_t p = text.find(kHost); p != std::string_view::npos; p = text.find(kHost, p + 1)) {
    const size_t owner = p + kHost.size();
    const size_t slash = text.find('/', owner);
    if (slash == std::string_view::npos || slash == owner) continue;
    size_t end = text.find('/', slash + 1);
    if (end == std::string_view::npos) end = text.size();
    if (end == slash + 1) continue;
    repo.assign(text.substr(owner, end - owner));
    return true;
  }
  return false;
}

std::string ReferenceRepo(const generator::PackageInfo& info) {
  std::string repo;
  for (const std::string& source : info.Sources) {
    if (FindRepo(source, repo)) return repo;
  }
  if (!info.Homepage.empty()) FindRepo(info.Homepage, repo);
  return repo;
}

bool Compiles(const std::string& pattern) {
  RE2::Options opts;
  opts.set_log_errors(false);
  return RE2(pattern, opts).ok();
}

size_t Lines(std::string_view s) {
  size_t n = 1;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string name(input.substr(0, nl));
  const std::string_view text = nl == std::string_view::npos ? "" : input.substr(nl + 1);

  const generator::PackageInfo info = generator::parseRecipe(name, text, true);
  const generator::DetectedPackage pkg = generator::detectPackageType(name, info);

  Check(pkg.Name == info.Name && pkg.Version == info.Version && pkg.Sources == info.Sources &&
            pkg.Description == info.Description && pkg.Homepage == info.Homepage,
        "the recipe's facts are copied");

  Check(pkg.GitHubRepo == ReferenceRepo(info),
        "repository from the first source, else the homepage", pkg.GitHubRepo);

  const std::string_view n = name;
  const bool bin = n.ends_with("-bin");
  std::string wantType = pkg.GitHubRepo.empty() ? "unknown" : "github_release";
  if (!bin && n.ends_with("-git")) wantType = "git_commits";
  if (n == "steamcmd") wantType = "http_lastmodified";
  Check(pkg.PackageType == wantType, "package type follows the name rules", pkg.PackageType);

  if (bin) {
    Check(!pkg.AssetPattern.empty() && Compiles(pkg.AssetPattern),
          "a -bin package has a valid asset pattern", pkg.AssetPattern);
    Check(pkg.URLTemplate.empty() != Contains(n, "telegram"),
          "only telegram binaries have a URL template", pkg.URLTemplate);
  } else {
    Check(pkg.AssetPattern.empty(), "only -bin packages have an asset pattern");
    Check(pkg.URLTemplate.empty() == n.ends_with("-git"),
          "every package but -git and -bin has the archive template", pkg.URLTemplate);
  }
  Check(pkg.VersionPrefix.empty() == (n != "md4c"), "only md4c has a tag prefix");

  // What the plugin writer derives from the record.
  const std::string fn = generator::functionName(pkg.Name);
  Check(fn.size() == pkg.Name.size(), "function name keeps the length", fn);
  Check(fn.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
            std::string::npos,
        "function name is an identifier", fn);
  const std::string schedule = generator::determineSchedule(pkg);
  const std::string calls = generator::generateScheduleCalls(fn, schedule);
  Check(Lines(calls) == (bin ? 6u : 1u), "six hourly calls exactly for -bin", calls);
  Check(Contains(calls, "(check_" + fn + ")"), "calls name the check function", calls);
  const std::string urlPattern = generator::generateURLPattern(pkg);
  Check(urlPattern.empty() == !pkg.URLTemplate.empty(),
        "a URL pattern exactly when there is no URL template", urlPattern);
  return 0;
}
