#pragma once

#include <string>

#include "internal/util/error.h"

namespace util {

// Reads a whole file through links. Only regular files are read: a FIFO, a
// socket or a device could block the run or never end, and gives
// "open PATH: not a regular file"; a directory gives "read PATH: Is a
// directory". The file is `name` inside the open directory `dirFd` when that
// is not -1 (no resolving of `path` again), else `path`; errors name `path`.
// `knownRegular`: the caller saw a regular file there (not a link), so its
// type is not asked again.
Result<std::string> ReadRegularFile(int dirFd, const char* name, const std::string& path,
                                    bool knownRegular);

// Reads an already open descriptor to its end; errors name `path`.
Result<std::string> ReadAll(int fd, const std::string& path);

}  // namespace util
