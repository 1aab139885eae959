#pragma once

#include <cstddef>
#include <string_view>

// The depth limit checked before a configuration document is parsed.
namespace config {

// toml++ stops nested arrays and inline tables at 256 levels, but dotted keys
// and table headers with many parts ("a.a.a...") build a tree as deep as the
// key is long, and toml++ walks and frees that tree recursively: a few
// hundred thousand parts overflow the stack. So before parsing, the text is
// scanned for how deep the tree would get: every part of a table header,
// every part of a key and every array or inline table counts one level.
// A document deeper than kMaxNesting levels is refused. The scan is an upper
// bound of the real depth up to a factor of two (a header part may also step
// into an array of tables), so toml++ never recurses more than a few hundred
// levels.
inline constexpr int kMaxNesting = 128;

// Offset of the first character at which `doc` nests deeper than kMaxNesting
// levels, or npos. Strings and comments are skipped; a broken document is
// read roughly, but never deeper than it is.
size_t FindDeepNesting(std::string_view doc);

}  // namespace config
