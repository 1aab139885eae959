#pragma once

#include <cstddef>
#include <string>

#include "internal/util/error.h"

namespace util {

// Reads an open descriptor to its end; errors name `path`. The buffer
// starts with room for `expected` bytes and doubles. `regular`: the file is
// a regular one, so a read that leaves room is its end. Running out of
// memory for the text is the error "read PATH: Cannot allocate memory",
// without an errnum: it says nothing about the system's other files.
Result<std::string> ReadToEnd(int fd, const std::string& path, size_t expected, bool regular);

// ReadToEnd with the size and kind that fstat tells.
Result<std::string> ReadAll(int fd, const std::string& path);

}  // namespace util
