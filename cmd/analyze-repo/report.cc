#include "cmd/analyze-repo/report.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace report {

namespace {

// The row of a package: its fields moved out of `pkg`, or copied when the
// generation list keeps the package.
template <typename Package>
AnalysisResult ScanRow(Package&& pkg, bool hasPlugin, bool canGenerate,
                       classify::ManualReason reason) {
  return AnalysisResult{
      .PackageName = std::forward<Package>(pkg).Name,
      .Version = std::forward<Package>(pkg).Version,
      .GitHubRepo = std::forward<Package>(pkg).GitHubRepo,
      .Sources = std::forward<Package>(pkg).Sources,
      .Description = std::forward<Package>(pkg).Description,
      .Homepage = std::forward<Package>(pkg).Homepage,
      .PackageType = std::forward<Package>(pkg).PackageType,
      .UpstreamProject = std::forward<Package>(pkg).UpstreamProject,
      .HasPlugin = hasPlugin,
      .CanGeneratePlugin = canGenerate,
      .Reason = reason,
  };
}

AnalysisResult PluginRow(recipe::PackageInfo info) {
  return AnalysisResult{
      .PackageName = std::move(info.Name),
      .Version = std::move(info.Version),
      .GitHubRepo = {},
      .Sources = std::move(info.Sources),
      .Description = std::move(info.Description),
      .Homepage = {},
      .PackageType = "has_plugin",
      .UpstreamProject = {},
      .HasPlugin = true,
      .CanGeneratePlugin = false,
  };
}

}  // namespace

Report BuildReport(scan::ScanResult scan, std::string_view repoName) {
  Report report;
  // Room for every package at once: a list that grew would hold two copies
  // at its last growth, the run's peak (3.7 MiB of 62 at 50,000 packages).
  // Pages never written cost nothing.
  report.generation.reserve(scan.packages.size());
  // Listed packages that have a row: only they can meet a listed recipe.
  std::unordered_set<std::string_view> listedRows;
  // Each package leaves the scan's list as its row is made, so the two are
  // not held whole at once: at 50,000 packages that was the run's peak.
  for (; !scan.packages.empty(); scan.packages.pop_front()) {
    classify::DetectedPackage& pkg = scan.packages.front();
    const bool hasPlugin = scan.plugins.contains(pkg.Name);
    const classify::PluginVerdict verdict = classify::VerdictOf(pkg, repoName);
    const bool canGenerate = verdict.canGenerate;
    const classify::ManualReason reason =
        hasPlugin ? classify::ManualReason::kNone : verdict.reason;
    if (!hasPlugin && canGenerate) {
      // Copying the row's fields costs less than copying the package.
      report.rows.push_back(ScanRow(pkg, hasPlugin, canGenerate, reason));
      report.generation.push_back(std::move(pkg));
    } else {
      report.rows.push_back(ScanRow(std::move(pkg), hasPlugin, canGenerate, reason));
    }
    if (hasPlugin) listedRows.insert(report.rows.back().PackageName);
  }
  for (recipe::PackageInfo& info : scan.listedRecipes) {
    if (listedRows.contains(info.Name)) continue;
    report.rows.push_back(PluginRow(std::move(info)));
    listedRows.insert(report.rows.back().PackageName);
  }
  for (; !scan.unrecognised.empty(); scan.unrecognised.pop_front()) {
    classify::DetectedPackage& pkg = scan.unrecognised.front();
    std::string host = std::move(pkg.DownloadHost);
    const bool hasPlugin = scan.plugins.contains(pkg.Name);
    report.unrecognised.push_back(
        ScanRow(std::move(pkg), hasPlugin, false, classify::ManualReason::kNone));
    report.unrecognised.back().PackageType = kUnrecognised;
    report.unrecognised.back().DownloadHost = std::move(host);
  }
  return report;
}

}  // namespace report
