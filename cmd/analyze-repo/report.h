#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "internal/classify/classifier.h"
#include "internal/classify/manual_reason.h"
#include "internal/scan/scan.h"

namespace report {

// One row of the report.
struct AnalysisResult {
  std::string PackageName;
  std::string Version;
  std::string GitHubRepo;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
  std::string PackageType;      // the classifier's type, "has_plugin" or kUnrecognised
  std::string UpstreamProject;  // what a registry package's plugin asks about
  std::string DownloadHost;     // where an unrecognised package downloads from
  bool HasPlugin = false;       // the plugin directory lists the package
  bool CanGeneratePlugin = false;
  // Why a "github_release" or registry package without a plugin gets none
  // generated.
  classify::ManualReason Reason = classify::ManualReason::kNone;
};

// The type of a package whose upstream no rule knows, listed with --all.
inline constexpr std::string_view kUnrecognised = "unrecognised";

struct Report {
  // The scan's packages in walk order, then one row for each package listed
  // in the plugin directory that has a recipe and no row yet. A deque: it
  // grows without a second copy while the scan's list shrinks.
  std::deque<AnalysisResult> rows;
  // The packages whose plugin --generate writes, in row order.
  std::vector<classify::DetectedPackage> generation;
  // With --all, a row for each package whose upstream no rule knows, in walk
  // order: after the rows, and in none of their counts.
  std::deque<AnalysisResult> unrecognised;
};

// `repoName`: the repository option, which every plugin carries.
Report BuildReport(scan::ScanResult scan, std::string_view repoName);

}  // namespace report
