#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "internal/generator/classifier.h"
#include "internal/generator/generator.h"

namespace generator {

// The package name as it stands in the check function's identifier.
std::string functionName(std::string_view packageName);

std::string determineSchedule(const DetectedPackage& pkg);
std::string generateScheduleCalls(std::string_view functionName, std::string_view schedule);
std::string generateURLPattern(const DetectedPackage& pkg);

// Writes a plugin for each of `count` packages, reporting each on `out`;
// never stops early. `package(i)` gives the i-th when it is written, so the
// caller need not hold them all as full records.
void RunGeneration(const PluginGenerator& gen, const std::string& repoName, size_t count,
                   const std::function<DetectedPackage(size_t)>& package, std::FILE* out);

}  // namespace generator
