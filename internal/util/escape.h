#pragma once

#include <string>
#include <string_view>

// Text from the checkout or the command line, written so that it reads back
// as the same characters where it is put and cannot change what is around it.
// Each function is one target; all of them walk the text with DecodeRune.
namespace util {

// A JSON string literal, quotes included. Besides what JSON requires it
// escapes "<", ">", "&", U+2028 and U+2029, so the text can be embedded in
// HTML or JavaScript as it is, and writes every invalid byte as \ufffd.
void AppendJSONString(std::string& out, std::string_view s);

// The content of a double-quoted Starlark string that reads back as exactly
// `s`: backslash, double quote and control characters are escaped, and so is
// every byte that is not valid UTF-8 (the interpreter would read it as U+FFFD).
std::string StarlarkStringContent(std::string_view s);

// The rest of a Starlark comment line: control characters, the Unicode line
// separators and invalid bytes are written as escapes, so the value cannot end
// the line and start code.
std::string CommentText(std::string_view s);

// A value in a line for the terminal (the table, warnings, progress and error
// lines): C0 controls, DEL and every byte that is not valid UTF-8 as \xNN, C1
// controls as \u00NN, nothing else changed, so a name cannot move the cursor,
// set a title or start a line.
std::string MessageText(std::string_view s);
void AppendMessageText(std::string& out, std::string_view s);

// A double-quoted literal with backslash escapes, as the option parser's
// messages quote values: printable characters as they are, \a \b \f \n \r \t
// \v \\ \", other controls and invalid bytes as \xHH, other non-printable
// characters as \uHHHH or \UHHHHHHHH.
std::string Quote(std::string_view s);

// The character in single quotes with the same escapes, \' for the quote.
std::string QuoteRune(char32_t r);

}  // namespace util
