#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "internal/classify/classifier.h"
#include "internal/plugin/generator.h"
#include "internal/util/error.h"

namespace plugin {

// Writes a plugin for each package, reporting each on `out`; never stops early.
// First removes the hidden files that a run killed outright left in the
// plugin directory more than an hour ago, and says how many.
void RunGeneration(const PluginGenerator& gen, const std::string& repoName,
                   const std::vector<classify::DetectedPackage>& packages, std::FILE* out);

}  // namespace plugin
