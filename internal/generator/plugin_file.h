#pragma once

#include <string>
#include <string_view>

#include "internal/util/error.h"

namespace generator {

// Puts `text` at `path` whole or not at all: it is written to a new file in
// the same directory and renamed onto `path` only when complete, so the name
// shows the earlier file or the whole new one, never a part, and a link or a
// FIFO at the name is replaced rather than written through. On failure the
// new file is removed and the error names `path`.
util::Result<void> writePluginFile(const std::string& path, std::string_view text);

}  // namespace generator
