/*
 * Builds the object that carries a run's two directories and its template, parsing the template
 * once so that plugins can be rendered from it without parsing again.
 */
#include "internal/plugin/generator.h"

#include "internal/plugin/plugin_template.h"

namespace plugin {

PluginGenerator::PluginGenerator(const config::Config& config, PreparedPlugin pluginTemplate,
                                 std::string pluginsDir)
    : template_(std::move(pluginTemplate)),
      reposDir_(config.ReposBaseDir),
      pluginsDir_(std::move(pluginsDir)) {}

util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir) {
  // A parse error leaves here, before a generator exists.
  PreparedPlugin tmpl = TRY(PreparePluginTemplate(kPluginTemplateText));
  return PluginGenerator(config, std::move(tmpl), std::move(pluginsDir));
}

}  // namespace plugin
