#include "internal/generator/generator.h"

namespace generator {

util::Result<ScanResult> PluginGenerator::ScanRepository(const std::string&, std::FILE*) const {
  return ScanResult{};
}

}  // namespace generator
