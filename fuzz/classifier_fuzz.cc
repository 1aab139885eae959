// The classifier fed by the full reader. Input: the package name, a line
// feed, then the recipe text. The repository is checked against the shape of
// a GitHub repository and what the reader found, the type, the binary fields
// and the tag prefix against the name rules, the release count against the
// sources, and what the plugin writer derives from the record against its
// shape.

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/classify/classifier.h"
#include "internal/plugin/writer.h"
#include "internal/recipe/recipe.h"

namespace {

using fuzz::Check;
using fuzz::Contains;

// Wants exactly one slash with text on both sides. The loop excuses only the first slash, so
// "a/b/c" fails at its second.
bool IsRepositoryName(std::string_view repo) {
  const size_t slash = repo.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == repo.size()) return false;
  for (size_t i = 0; i < repo.size(); ++i) {
    const char c = repo[i];
    const bool part = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-';
    if (!part && i != slash) return false;
  }
  return true;
}

// RE2 reports a bad pattern through ok(), not by throwing; with logging off, a rejected pattern
// leaves nothing on stderr.
bool Compiles(const std::string& pattern) {
  RE2::Options opts;
  opts.set_log_errors(false);
  return RE2(pattern, opts).ok();
}

// Counts line feeds plus one: an empty string is one line, and a closing line feed would add
// another. The schedule check below therefore also rules out a trailing line feed.
size_t Lines(std::string_view s) {
  size_t n = 1;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

// Works out the expected record from the name and the reader's fields, then compares the
// classifier's record with it. The first Check that fails aborts the process, so later checks can
// rely on the earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  // Without a line feed `nl` is npos, and substr takes the whole input as the name.
  const std::string name(input.substr(0, nl));
  // The npos case needs its own branch: npos + 1 wraps to 0, which would make the whole input the
  // recipe text as well.
  const std::string_view text = nl == std::string_view::npos ? "" : input.substr(nl + 1);

  const recipe::PackageInfo info = recipe::ParseRecipe(name, text, recipe::Reader::kFull);
  const classify::DetectedPackage pkg = classify::detectPackageType(name, info);

  Check(pkg.Name == info.Name && pkg.Version == info.Version && pkg.Sources == info.Sources &&
            pkg.Description == info.Description && pkg.Homepage == info.Homepage,
        "the recipe's facts are copied");

  Check(pkg.GitHubRepo.empty() || IsRepositoryName(pkg.GitHubRepo),
        "a repository is owner and name", pkg.GitHubRepo);
  const std::string fallback =
      info.SourceRepository.empty() ? info.HomepageRepository : info.SourceRepository;
  // The fallback counts only when there is no download address. With one, the repository must
  // stand in it after a slash, even if a source names another; an empty repository then needs no
  // more than a slash in the address.
  Check(info.DownloadAddress.empty() ? pkg.GitHubRepo == fallback
                                     : Contains(info.DownloadAddress, "/" + pkg.GitHubRepo),
        "the download address's repository, else a source's, else the homepage's", pkg.GitHubRepo);

  const std::string_view n = name;
  const bool bin = n.ends_with("-bin");
  // The name rules come before the registry address: a -bin or -git package, or steamcmd, is not
  // treated as a registry package even when it has one.
  const bool registry =
      !bin && !n.ends_with("-git") && n != "steamcmd" && !info.RegistryAddress.empty();
  // Later assignments override earlier ones, so a -git package with a GitHub repository is still
  // "git_commits". A -bin package stays "github_release", or has no type when no repository was
  // found.
  std::string wantType = pkg.GitHubRepo.empty() ? "" : "github_release";
  if (!bin && n.ends_with("-git")) wantType = "git_commits";
  if (n == "steamcmd") wantType = "http_lastmodified";
  if (registry) {
    // "github_release" has the same ending as the registry types, so it is excluded by name.
    Check(pkg.PackageType.ends_with("_release") && pkg.PackageType != "github_release",
          "a registry address gives its kind's type", pkg.PackageType);
    Check(!pkg.UpstreamProject.empty() && Contains(info.RegistryAddress, pkg.UpstreamProject) &&
              !Contains(pkg.UpstreamProject, "$"),
          "the project is part of the address, without the version", pkg.UpstreamProject);
    Check(Contains(pkg.URLTemplate, "{version}") && !Contains(pkg.URLTemplate, "$"),
          "the registry address becomes the URL template", pkg.URLTemplate);
    // The "$" begins the version variable: for an address with "/v$", the prefix "v" passes. An
    // empty prefix needs just a "$" somewhere in the address.
    Check(Contains(info.RegistryAddress, pkg.VersionPrefix + "$"),
          "the tag prefix stands right before the version variable", pkg.VersionPrefix);
    Check(classify::HasUpstream(pkg), "the scan keeps a registry package");
  } else {
    Check(pkg.PackageType == wantType, "package type follows the name rules", pkg.PackageType);
    Check(pkg.UpstreamProject.empty(), "only registry packages have a project");
  }

  if (registry) {
    Check(pkg.AssetPattern.empty(), "a registry package has no asset pattern");
  } else if (bin) {
    Check(!pkg.AssetPattern.empty() && Compiles(pkg.AssetPattern),
          "a -bin package has a valid asset pattern", pkg.AssetPattern);
    // Comparing two booleans with != demands both directions: a name with "telegram" must have a
    // template, and a name without it must not.
    Check(pkg.URLTemplate.empty() != Contains(n, "telegram"),
          "only telegram binaries have a URL template", pkg.URLTemplate);
  } else {
    Check(pkg.AssetPattern.empty(), "only -bin packages have an asset pattern");
    Check(pkg.URLTemplate.empty() == n.ends_with("-git"),
          "every package but -git and -bin has a URL template", pkg.URLTemplate);
    // Excused here are -git packages, which have no template, and packages without an address,
    // whose template need not hold "{version}".
    Check(n.ends_with("-git") || info.DownloadAddress.empty() ||
              (Contains(pkg.URLTemplate, "{version}") && !Contains(pkg.URLTemplate, "$")),
          "a download address becomes the URL template", pkg.URLTemplate);
  }
  // Empty because the prefix of a registry package was checked against its registry address above;
  // the branches below measure against the download address.
  if (registry) {
  } else if (info.DownloadAddress.empty()) {
    Check(pkg.VersionPrefix.empty(), "without an address no package has a prefix");
  } else {
    Check(Contains(info.DownloadAddress, pkg.VersionPrefix + "$"),
          "the prefix stands right before the version variable", pkg.VersionPrefix);
    // A prefix such as "app/v" passes only if the address holds the repository,
    // "/releases/download/" and then "app/v$". One without a slash skips this test.
    Check(!Contains(pkg.VersionPrefix, "/") ||
              Contains(info.DownloadAddress,
                       pkg.GitHubRepo + "/releases/download/" + pkg.VersionPrefix + "$"),
          "a prefix spans path parts only in a release address", pkg.VersionPrefix);
  }

  // The release count: only addresses with a release path count, and the
  // text after an unquoted array's ")" does not tell addresses apart.
  const classify::ReleaseAddresses releases = classify::HowManyReleaseAddresses(pkg);
  // The cast relies on the order of the enumerators. "Several" becomes 2 however many there are,
  // so the value is a lower bound and is compared with <= below.
  const size_t atLeast = static_cast<size_t>(releases);  // none 0, one 1, several 2
  size_t withReleasePath = 0;
  for (const std::string& source : pkg.Sources) {
    withReleasePath += Contains(source, "/releases/download/") ? 1 : 0;
  }
  Check(atLeast <= withReleasePath, "only release addresses count", std::to_string(atLeast));
  classify::DetectedPackage bracketed = pkg;
  // The loop reads `pkg.Sources` while the copy grows, so no iterator is invalidated. A single
  // address "x" becomes "x" and "x)", which must still count as one.
  for (const std::string& source : pkg.Sources) bracketed.Sources.push_back(source + ")");
  Check(classify::HowManyReleaseAddresses(bracketed) == releases,
        "a closing bracket adds no address", std::to_string(atLeast));

  // What the plugin writer derives from the record.
  const std::string fn = plugin::FunctionNameOf(pkg.Name);
  // Sizes are in bytes, so with the next check a name made of one two-byte letter must give two
  // identifier characters.
  Check(fn.size() == pkg.Name.size(), "function name keeps the length", fn);
  // A leading digit is accepted, since the calls use the name after "check_".
  Check(fn.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
            std::string::npos,
        "function name is an identifier", fn);
  const std::string calls = plugin::generateScheduleCalls(fn, plugin::determineSchedule(pkg));
  Check(Lines(calls) == (bin ? 6u : 1u), "six hourly calls exactly for -bin", calls);
  Check(Contains(calls, "(check_" + fn + ")"), "calls name the check function", calls);
  const std::string urlPattern = plugin::generateURLPattern(pkg);
  // Exactly one of the two is filled: a package with a URL template gets no pattern, and one
  // without a template must get a pattern.
  Check(urlPattern.empty() == !pkg.URLTemplate.empty(),
        "a URL pattern exactly when there is no URL template", urlPattern);
  return 0;
}
