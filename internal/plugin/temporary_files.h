#pragma once

#include <string>
#include <string_view>

namespace plugin {

// The hidden file a plugin is written to before it takes `path`, as a
// mkostemp template: ".<name>.XXXXXX" beside it, the name cut so that the
// whole fits a file name's limit.
std::string TemporaryTemplate(const std::string& path);

// Whether a file name in the plugin directory is one TemporaryTemplate gives
// once filled in: "." then a plugin's file name ("<package>.star", or the
// first part of one that was cut), "." and six letters or digits.
bool IsTemporaryName(std::string_view name);

// Removes the regular files directly in `dir` that have such a name and were
// last written more than an hour ago: a run that was killed outright left
// them, a running one would have moved them by then. Their number; a file
// that cannot be looked at or removed is left, and so is everything when
// `dir` cannot be read.
int RemoveStaleTemporaries(const std::string& dir);

}  // namespace plugin
