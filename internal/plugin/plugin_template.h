#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/classify/classifier.h"
#include "internal/util/error.h"
#include "internal/util/text_template.h"

namespace plugin {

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
  std::string TagIsVersion;  // present: the release tag is the version, no prefix to cut
  // A registry's plugin: the kind's package type and the project it asks
  // about. Empty for a GitHub plugin.
  std::string Registry;
  std::string UpstreamProject;
  // The variables besides "version" that hold the version in the download
  // address, whose lines the plugin rewrites too, in their order.
  std::vector<std::string> VersionHelpers;
  std::string Schedule;
  std::string ScheduleCalls;
};

// The package name as it stands in the check function's identifier.
std::string FunctionNameOf(std::string_view packageName);

// How often a plugin runs, by the package name: every 6 hours for "-bin",
// every week for names with "lib" or "cmake", else every day.
enum class Schedule { kEverySixHours, kEveryWeek, kEveryDay };
Schedule determineSchedule(const classify::DetectedPackage& pkg);
// The comment line above the calls ("Запуск проверки каждый день").
std::string_view ScheduleDescription(Schedule schedule);
// The lines that register the check function: six hourly ones, or one.
std::string generateScheduleCalls(std::string_view functionName, Schedule schedule);

// The pattern of the download address the plugin rewrites in the recipe;
// empty for a plugin that builds the address from a template.
std::string generateURLPattern(const classify::DetectedPackage& pkg);

// What the plugin of `pkg` is filled with.
PluginTemplate PluginTemplateFor(const std::string& repoName, const classify::DetectedPackage& pkg);

// The built-in plugin script with its insertion points.
extern const std::string_view kPluginTemplateText;

// The plugin script, and the lines of each registry kind that read the new
// version and check its download, ready to be filled.
struct PreparedPlugin {
  util::TextTemplate frame;
  util::TextTemplate rewrite;  // one variable's line rewritten, for the helpers
  // Alike in every plugin: the version's rewrite, and the steps of the two
  // loops that keep the greatest version of a list of tags.
  std::string versionRewrite;
  std::string githubGreatest;
  std::string registryGreatest;
  // By kind, in the order of upstream::RegistryKinds().
  std::vector<util::TextTemplate> versionLines;
  std::vector<util::TextTemplate> downloadChecks;
};

// Parses `text` as the template named "plugin", and each registry kind's
// lines; a malformed text gives "failed to parse template: %w".
util::Result<PreparedPlugin> PreparePluginTemplate(std::string_view text);

// The plugin script for `data`, each value prepared for the place it stands in.
std::string RenderPlugin(const PreparedPlugin& prepared, const PluginTemplate& data);

}  // namespace plugin
