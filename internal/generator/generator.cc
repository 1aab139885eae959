#include "internal/generator/generator.h"

namespace generator {

struct PreparedTemplate {};

PluginGenerator::PluginGenerator(const config::Config& config,
                                 std::shared_ptr<const PreparedTemplate> tmpl,
                                 std::string pluginsDir)
    : config_(&config),
      template_(std::move(tmpl)),
      reposDir_(config.ReposBaseDir),
      pluginsDir_(std::move(pluginsDir)) {}

util::Result<void> PluginGenerator::RenderPlugin(
    const PluginTemplate&, const std::function<bool(std::string_view)>&) const {
  return {};
}

util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir) {
  return PluginGenerator(config, std::make_shared<PreparedTemplate>(), std::move(pluginsDir));
}

}  // namespace generator
