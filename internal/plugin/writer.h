#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "internal/classify/classifier.h"
#include "internal/plugin/generator.h"
#include "internal/util/error.h"

namespace plugin {

// The package name as it stands in the check function's identifier.
std::string FunctionNameOf(std::string_view packageName);

std::string determineSchedule(const classify::DetectedPackage& pkg);
std::string generateScheduleCalls(std::string_view functionName, std::string_view schedule);
std::string generateURLPattern(const classify::DetectedPackage& pkg);

// What the plugin of `pkg` is filled with.
PluginTemplate PluginTemplateFor(const std::string& repoName, const classify::DetectedPackage& pkg);

// Writes the plugin of one package into the plugin directory and reports it on `out`.
util::Result<void> GeneratePlugin(const PluginGenerator& gen, const std::string& repoName,
                                  const classify::DetectedPackage& pkg, std::FILE* out);

// Writes a plugin for each package, reporting each on `out`; never stops early.
// First removes the hidden files that a run killed outright left in the
// plugin directory more than an hour ago, and says how many.
void RunGeneration(const PluginGenerator& gen, const std::string& repoName,
                   const std::vector<classify::DetectedPackage>& packages, std::FILE* out);

}  // namespace plugin
