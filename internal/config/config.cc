#include "internal/config/config.h"

namespace config {

util::Result<Config> DecodeConfig(std::string_view) { return Config{}; }

}  // namespace config
