#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "internal/generator/classifier.h"
#include "internal/generator/generator.h"

namespace generator {

// The package name as it stands in the check function's identifier.
std::string functionName(std::string_view packageName);

std::string determineSchedule(const DetectedPackage& pkg);
std::string generateScheduleCalls(std::string_view functionName, std::string_view schedule);
std::string generateURLPattern(const DetectedPackage& pkg);

// Writes a plugin for every entry, reporting each on `out`; never stops early.
void RunGeneration(const PluginGenerator& gen, const std::string& repoName,
                   const std::vector<DetectedPackage>& packages, std::FILE* out);

}  // namespace generator
