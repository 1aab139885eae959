#pragma once

#include <string>
#include <string_view>

#include "internal/recipe/recipe_variables.h"

// Where a recipe downloads from, for a package whose upstream no rule knows:
// what tells a maintainer which plugin to write by hand next.
namespace recipe {

// The host of the first address, in line order, of the trimmed lines that
// are no comment, their simple variables filled in as for the download
// address: the first match of (git\+)?(https?|ftp)://[^\s"'()/]+, without
// the scheme, in small letters (one with a "$" left in it as written), with
// "git+" in front for a git clone; empty when no line has one. Expanding
// lines costs at most 16 bytes for each byte of the recipe; past that the
// lines are read as written.
std::string DownloadHostOf(std::string_view text, VariableExpander& expander);

}  // namespace recipe
