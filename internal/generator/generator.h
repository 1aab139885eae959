#pragma once

#include <string>

#include "internal/config/config.h"
#include "internal/util/error.h"
#include "internal/util/text_template.h"

namespace generator {

// The data for one plugin script.
struct PluginTemplate {
  std::string PackageName;
  std::string FunctionName;
  std::string Repository;
  std::string GitHubRepo;
  std::string AssetPattern;
  std::string URLTemplate;
  std::string URLPattern;
  std::string VersionPrefix;
  std::string TagIsVersion;  // present: the release tag is the version, no prefix to cut
  std::string Schedule;
  std::string ScheduleCalls;
};

// What the scan (scan.h) and the plugin writer (writer.h) share for a run:
// the two directories and the prepared plugin template. Of the
// configuration only the base directory is used, copied at creation.
class PluginGenerator {
 public:
  PluginGenerator(const config::Config& config, util::TextTemplate pluginTemplate,
                  std::string pluginsDir);

  const util::TextTemplate& pluginTemplate() const { return template_; }
  const std::string& reposDir() const { return reposDir_; }
  const std::string& pluginsDir() const { return pluginsDir_; }

 private:
  util::TextTemplate template_;
  std::string reposDir_;  // a copy of ReposBaseDir taken at creation
  std::string pluginsDir_;
};

// Prepares the built-in template; fails with "failed to parse template: %w".
util::Result<PluginGenerator> NewPluginGenerator(const config::Config& config,
                                                 std::string pluginsDir);

}  // namespace generator
