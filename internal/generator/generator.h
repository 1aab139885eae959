#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/config.h"
#include "internal/generator/classifier.h"
#include "internal/generator/plugin_dir.h"
#include "internal/generator/recipe.h"
#include "internal/util/error.h"

namespace generator {

// The data for one plugin script.
struct PluginTemplate {
  std::string PackageName;
  std::string FunctionName;
  std::string Repository;
  std::string GitHubRepo;
  std::string AssetPattern;
  std::string URLTemplate;
  std::string URLPattern;
  std::string VersionPrefix;
  std::string Schedule;
  std::string ScheduleCalls;
};

// A recipe the scan met, in walk order.
struct RecipeEntry {
  std::string path;
  std::string package;
  // What the short reader gave, when the scan read it already.
  std::optional<PackageInfo> info;
};

// Takes a package the scan keeps as soon as it is made. `listed`: the
// plugin directory's listing names it.
using PackageSink = std::function<void(DetectedPackage&& pkg, bool listed)>;

struct ScanOptions {
  // Read the recipes of packages with a plugin (short reader) while the walk
  // holds their directory open, for a report that shows their rows.
  bool readPluginRecipes = false;
  // When set, the kept packages go here instead of into
  // ScanResult::packages, so a report can be built while the walk runs.
  PackageSink onPackage;
};

struct ScanResult {
  std::vector<DetectedPackage> packages;  // no plugin yet, GitHub upstream found; walk order
  std::vector<RecipeEntry> recipes;       // recipe entries of packages in `plugins`, walk order
  PluginSet plugins;                      // the plugin directory's packages; empty if unlistable
};

// The prepared plugin template; defined with the template text.
struct PreparedTemplate;

class PluginGenerator {
 public:
  PluginGenerator(const config::Config& config, std::shared_ptr<const PreparedTemplate> tmpl,
                  std::string pluginsDir);

  // Walks the checkout `repoName` below the base directory. Warnings for
  // unreadable recipes go to `out`.
  util::Result<ScanResult> ScanRepository(const std::string& repoName, std::FILE* out,
                                          const ScanOptions& options = {}) const;

  // Writes the plugin of one package into the plugin directory and reports it on `out`.
  util::Result<void> GeneratePlugin(const std::string& repoName, const DetectedPackage& pkg,
                                    std::FILE* out) const;

  // Renders the plugin script for `data`, handing the text to `sink` piece by piece.
  util::Result<void> RenderPlugin(const PluginTemplate& data,
                                  const std::function<bool(std::string_view)>& sink) const;

  const std::string& reposDir() const { return reposDir_; }
  const std::string& pluginsDir() const { return pluginsDir_; }

 private:
  const config::Config* config_;
  std::shared_ptr<const PreparedTemplate> template_;
  std::string reposDir_;
  std::string pluginsDir_;
};

// Prepares the built-in template; fails with "failed to parse template: %w".
util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir);

// The same with another template text, for checking how a malformed one fails.
util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir,
                                                 std::string_view templateText);

}  // namespace generator
