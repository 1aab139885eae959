#include "internal/generator/generator.h"

#include "internal/generator/plugin_template.h"

namespace generator {

PluginGenerator::PluginGenerator(const config::Config& config,
                                 std::shared_ptr<const PreparedTemplate> tmpl,
                                 std::string pluginsDir)
    : config_(&config),
      template_(std::move(tmpl)),
      reposDir_(config.ReposBaseDir),
      pluginsDir_(std::move(pluginsDir)) {}

util::Result<void> PluginGenerator::RenderPlugin(
    const PluginTemplate& data, const std::function<bool(std::string_view)>& sink) const {
  return ExecutePluginTemplate(*template_, data, sink);
}

util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir,
                                                 std::string_view templateText) {
  std::shared_ptr<const PreparedTemplate> tmpl = TRY(PreparePluginTemplate(templateText));
  return PluginGenerator(config, std::move(tmpl), std::move(pluginsDir));
}

util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir) {
  return NewPluginGenerator(config, std::move(pluginsDir), kPluginTemplateText);
}

}  // namespace generator
