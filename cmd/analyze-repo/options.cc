#include "cmd/analyze-repo/options.h"

namespace options {

ParseResult ParseOptions(std::span<const std::string>) { return {}; }

std::string UsageText(std::string_view program) {
  return "Usage of " + std::string(program) + ":\n";
}

}  // namespace options
