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
  // Packages to generate, in row order. Each entry carries what the plugin
  // writer reads; Sources, Description and Homepage stay in the row only.
  std::vector<generator::DetectedPackage> generation;
};

// Names of the packages that have a plugin file.
using generator::PluginSet;

// Every entry of `pluginsDir` whose name ends with ".star", minus that
// suffix. The path is taken literally, never as a pattern. A listing error
// leaves the set empty.
PluginSet ListPlugins(const std::string& pluginsDir);

// Rows from the scan, then a row for every recipe of a package with a plugin
// that has no row yet, in walk order. Consumes the scan's records.
Report BuildReport(generator::ScanResult scan, const PluginSet& plugins);

void PrintTable(const Report& report, std::FILE* out);
void PrintJSON(const Report& report, std::FILE* out);

}  // namespace report
