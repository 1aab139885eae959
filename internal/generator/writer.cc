#include "internal/generator/writer.h"

namespace generator {

std::string functionName(std::string_view packageName) { return std::string(packageName); }
std::string determineSchedule(const DetectedPackage&) { return {}; }
std::string generateScheduleCalls(std::string_view, std::string_view) { return {}; }
std::string generateURLPattern(const DetectedPackage&) { return {}; }

util::Result<void> PluginGenerator::GeneratePlugin(const std::string&, const DetectedPackage&,
                                                   std::FILE*) const {
  return {};
}

void RunGeneration(const PluginGenerator&, const std::string&, const std::vector<DetectedPackage>&,
                   std::FILE*) {}

}  // namespace generator
