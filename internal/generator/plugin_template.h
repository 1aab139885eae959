#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "internal/generator/generator.h"
#include "internal/util/error.h"

namespace generator {

// The built-in plugin script with its insertion points.
extern const std::string_view kPluginTemplateText;

// Parses `text` as the template named "plugin"; a malformed text gives
// "failed to parse template: %w".
util::Result<std::shared_ptr<const PreparedTemplate>> PreparePluginTemplate(std::string_view text);

// Fills the template with `data`, handing the text to `sink` line by line.
// Once the sink refuses a piece nothing more is handed over and the result is
// an error.
util::Result<void> ExecutePluginTemplate(const PreparedTemplate& tmpl, const PluginTemplate& data,
                                         const std::function<bool(std::string_view)>& sink);

}  // namespace generator
