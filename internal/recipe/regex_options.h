#pragma once

#include <re2/re2.h>

namespace recipe {

// Options for the recipe and repository patterns. They are plain ASCII and
// run on bytes (Latin-1), so an invalid UTF-8 byte in a recipe still counts
// as "any character but a quote" instead of ending the match. RE2 stays
// quiet: only the option parser writes to standard error.
inline RE2::Options RecipeRegexOptions() {
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_encoding(RE2::Options::EncodingLatin1);
  return opts;
}

}  // namespace recipe
