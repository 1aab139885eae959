#pragma once

#include <string>

#include "internal/config/config.h"
#include "internal/plugin/plugin_template.h"
#include "internal/util/error.h"

namespace plugin {

// What the scan (scan.h) and the plugin writer (writer.h) share for a run:
// the two directories and the prepared plugin template. Of the
// configuration only the base directory is used, copied at creation.
class PluginGenerator {
 public:
  PluginGenerator(const config::Config& config, PreparedPlugin pluginTemplate,
                  std::string pluginsDir);

  const PreparedPlugin& pluginTemplate() const { return template_; }
  const std::string& reposDir() const { return reposDir_; }
  const std::string& pluginsDir() const { return pluginsDir_; }

 private:
  PreparedPlugin template_;
  std::string reposDir_;  // a copy of ReposBaseDir taken at creation
  std::string pluginsDir_;
};

// Prepares the built-in template; fails with "failed to parse template: %w".
util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir);

}  // namespace plugin
