#include "cmd/analyze-repo/report.h"

#include "internal/generator/writer.h"
#include "internal/util/text.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace report {

namespace {

AnalysisResult ScanRow(generator::DetectedPackage pkg, bool hasPlugin, bool canGenerate) {
  return AnalysisResult{
      .PackageName = std::move(pkg.Name),
      .Version = std::move(pkg.Version),
      .GitHubRepo = std::move(pkg.GitHubRepo),
      .Sources = std::move(pkg.Sources),
      .Description = std::move(pkg.Description),
      .Homepage = std::move(pkg.Homepage),
      .PackageType = std::move(pkg.PackageType),
      .HasPlugin = hasPlugin,
      .CanGeneratePlugin = canGenerate,
  };
}

AnalysisResult PluginRow(generator::PackageInfo info) {
  return AnalysisResult{
      .PackageName = std::move(info.Name),
      .Version = std::move(info.Version),
      .GitHubRepo = {},
      .Sources = std::move(info.Sources),
      .Description = std::move(info.Description),
      .Homepage = {},
      .PackageType = "has_plugin",
      .HasPlugin = true,
      .CanGeneratePlugin = false,
  };
}

}  // namespace

bool CanGeneratePlugin(const generator::DetectedPackage& pkg, std::string_view repoName) {
  if (pkg.GitHubRepo.empty() || pkg.PackageType != "github_release") return false;
  // A plugin must be able to read the version and write the new one back,
  if (!generator::isPlainVersion(pkg.Version)) return false;
  // load in any current Starlark, which takes only UTF-8 text,
  for (std::string_view text :
       {std::string_view(pkg.Name), repoName, std::string_view(pkg.GitHubRepo),
        std::string_view(pkg.DownloadAddress), std::string_view(pkg.AssetPattern),
        std::string_view(pkg.VersionPrefix)}) {
    if (!util::IsValidUTF8(text)) return false;
  }
  // to checksum what the recipe really downloads,
  if (generator::hasDefaultTemplate(pkg.Name) && pkg.DownloadAddress.empty()) return false;
  // and to know which address it rewrites.
  return generator::generateURLPattern(pkg).empty() || generator::countReleaseAddresses(pkg) == 1;
}

Report BuildReport(generator::ScanResult scan, std::string_view repoName) {
  Report report;
  report.rows.reserve(scan.packages.size() + scan.listedRecipes.size());
  // Listed packages that have a row: only they can meet a listed recipe.
  std::unordered_set<std::string_view> listedRows;
  for (generator::DetectedPackage& pkg : scan.packages) {
    const bool hasPlugin = scan.plugins.contains(pkg.Name);
    const bool canGenerate = CanGeneratePlugin(pkg, repoName);
    if (!hasPlugin && canGenerate) report.generation.push_back(pkg);
    report.rows.push_back(ScanRow(std::move(pkg), hasPlugin, canGenerate));
    if (hasPlugin) listedRows.insert(report.rows.back().PackageName);
  }
  for (generator::PackageInfo& info : scan.listedRecipes) {
    if (listedRows.contains(info.Name)) continue;
    report.rows.push_back(PluginRow(std::move(info)));
    listedRows.insert(report.rows.back().PackageName);
  }
  return report;
}

}  // namespace report
