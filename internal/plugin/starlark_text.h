#pragma once

#include <string>
#include <string_view>

// Pieces of Starlark source made from untrusted text (package names come from
// directory names in a shared checkout) that cannot change what the script
// does. String contents and comments: internal/util/escape.h.
namespace plugin {

// A string literal holding `pattern`: a raw string r"..." when the text can
// stand in one unchanged, otherwise an escaped ordinary string with the same
// value.
std::string PatternLiteral(std::string_view pattern);

// `s` with every byte other than an ASCII letter, digit or "_" replaced by "_".
std::string IdentifierText(std::string_view s);

}  // namespace plugin
