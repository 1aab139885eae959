#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/generator/classifier.h"
#include "internal/generator/generator.h"

namespace report {

// One row of the report.
struct AnalysisResult {
  std::string PackageName;
  std::string Version;
  std::string GitHubRepo;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
  std::string PackageType;
  bool HasPlugin = false;
  bool PluginGenerated = false;  // a plugin can be generated
};

struct Report {
  std::vector<AnalysisResult> rows;
  std::vector<generator::DetectedPackage> generation;  // packages to generate, in row order
};

// Names of the packages that have a plugin file in `pluginsDir`.
std::unordered_set<std::string> ListPlugins(const std::string& pluginsDir);

// Rows from the scan, then a row for every recipe of a package with a plugin.
Report BuildReport(generator::ScanResult scan, const std::unordered_set<std::string>& plugins);

void PrintTable(const Report& report, std::FILE* out);
void PrintJSON(const Report& report, std::FILE* out);

}  // namespace report
