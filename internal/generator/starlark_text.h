#pragma once

#include <string>
#include <string_view>

// Turning untrusted text (package names come from directory names in a
// shared checkout) into pieces of Starlark source that cannot change what
// the script does.
namespace generator {

// The content of a double-quoted string literal that reads back as exactly
// `s`: backslash, double quote and control characters are escaped, and so is
// every byte that is not valid UTF-8 (the interpreter would read it as U+FFFD).
std::string StarlarkStringContent(std::string_view s);

// Text for the rest of a comment line: control characters, the Unicode line
// separators and invalid bytes are written as escape text, so the value cannot
// end the line and start code.
std::string CommentText(std::string_view s);

// A string literal holding `pattern`: a raw string r"..." when the text can
// stand in one unchanged, otherwise an escaped ordinary string with the same
// value.
std::string PatternLiteral(std::string_view pattern);

// `s` with every byte other than an ASCII letter, digit or "_" replaced by "_".
std::string IdentifierText(std::string_view s);

}  // namespace generator
