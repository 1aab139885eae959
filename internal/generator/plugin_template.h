#pragma once

#include <string>
#include <string_view>

#include "internal/generator/generator.h"
#include "internal/util/error.h"
#include "internal/util/text_template.h"

namespace generator {

// The built-in plugin script with its insertion points.
extern const std::string_view kPluginTemplateText;

// Parses `text` as the template named "plugin"; a malformed text gives
// "failed to parse template: %w".
util::Result<util::TextTemplate> PreparePluginTemplate(std::string_view text);

// The plugin script for `data`, each value prepared for the place it stands in.
std::string RenderPlugin(const util::TextTemplate& tmpl, const PluginTemplate& data);

}  // namespace generator
