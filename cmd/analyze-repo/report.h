#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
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

// One entry of the generation list: what the plugin writer reads of a
// package. Its type is always "github_release", so it is not kept.
struct GenerationEntry {
  std::string Name;
  std::string GitHubRepo;
  std::string AssetPattern;
  std::string URLTemplate;
  std::string VersionPrefix;
};

// A row that needs a plugin written by hand, as the table lists it.
struct ManualRow {
  std::string PackageName;
  std::string PackageType;
};

// What the table shows. The rows themselves are not kept: the JSON report
// takes each as it is made.
struct Report {
  size_t rows = 0;        // all rows
  size_t withPlugin = 0;  // rows whose HasPlugin is true
  // Packages to generate, in row order.
  std::vector<GenerationEntry> generation;
  // Rows with neither a plugin nor a way to generate one, in row order.
  std::vector<ManualRow> manual;
};

// The record the plugin writer takes for `entry`.
generator::DetectedPackage PackageOf(const GenerationEntry& entry);

// Names of the packages that have a plugin file.
using generator::PluginSet;

// Every entry of `pluginsDir` whose name ends with ".star", minus that
// suffix. The path is taken literally, never as a pattern. A listing error
// leaves the set empty.
PluginSet ListPlugins(const std::string& pluginsDir);

using RowSink = std::function<void(const AnalysisResult&)>;

// Makes the report while the scan runs: the scan's packages one by one as
// they come, then the recipes of packages with a plugin.
//
// The rows are those of the scan, in its order, then one for every package
// with a plugin that has a recipe entry and no row yet, in walk order.
// With `onRow` each row is made whole and handed over at once (the recipes
// of packages with a plugin are read for it, unless the scan did); without,
// those recipes are not read, since their rows only count. `lists`: keep
// the generation and manual lists; without them only the counts are kept.
class ReportBuilder {
 public:
  ReportBuilder(RowSink onRow, bool lists);

  // `hasPlugin`: the plugin set holds its name.
  void AddPackage(generator::DetectedPackage&& pkg, bool hasPlugin);

  // Adds the second group and hands the report over; consumes the entries.
  Report Finish(std::vector<generator::RecipeEntry>& recipes, const PluginSet& plugins);

 private:
  RowSink onRow_;
  bool lists_;
  Report rep_;
  util::NameSet taken_;  // names that have a row with a plugin: no second row for them
};

// The same in one call, for a scan that collected its packages.
Report BuildReport(generator::ScanResult scan, const PluginSet& plugins,
                   const RowSink& onRow = nullptr);

void PrintTable(const Report& report, std::FILE* out);

// Writes rows as one JSON array while they come; "null" when none came.
// A writer made holding keeps the rows in memory (packed, see packed_row.h)
// until Release, so rows can be made while the scan still prints its
// warnings; if it is never released, nothing is written.
class JSONRows {
 public:
  explicit JSONRows(std::FILE* out, bool hold = false);
  ~JSONRows();  // calls Finish, unless the text is still held
  JSONRows(const JSONRows&) = delete;
  JSONRows& operator=(const JSONRows&) = delete;

  void Add(const AnalysisResult& row);
  // Writes what is held; from then on the rows go out as they are made.
  void Release();
  // Ends the document and hands the rest to the stream; later calls do nothing.
  void Finish();

 private:
  void Write(const AnalysisResult& row);
  void Flush();
  std::FILE* out_;
  bool holding_;
  std::string buf_;
  std::vector<std::string> held_;  // packed rows, in pieces
  size_t written_ = 0;             // rows written to buf_ so far
  bool finished_ = false;
};

}  // namespace report
