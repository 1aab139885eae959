#pragma once

#include <string>
#include <vector>

#include "internal/generator/classifier.h"
#include "internal/generator/scan.h"

namespace report {

// One row of the report.
struct AnalysisResult {
  std::string PackageName;
  std::string Version;
  std::string GitHubRepo;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
  std::string PackageType;  // the classifier's type, or "has_plugin"
  bool HasPlugin = false;   // the plugin directory lists the package
  bool CanGeneratePlugin = false;
};

struct Report {
  // The scan's packages in walk order, then one row for each package listed
  // in the plugin directory that has a recipe and no row yet.
  std::vector<AnalysisResult> rows;
  // The packages whose plugin --generate writes, in row order.
  std::vector<generator::DetectedPackage> generation;
};

// Whether a plugin can be generated for the package: it has a GitHub
// repository and the type "github_release", and what it needs of the recipe
// is there.
bool CanGeneratePlugin(const generator::DetectedPackage& pkg);

Report BuildReport(generator::ScanResult scan);

}  // namespace report
