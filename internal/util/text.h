#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and quoting helpers shared by the readers, the option parser and the report.
namespace util {

inline constexpr char32_t kRuneError = 0xFFFD;

// Decodes one UTF-8 sequence at the start of `s` (which must not be empty).
// An invalid or truncated sequence yields kRuneError with size 1.
struct Rune {
  char32_t value;
  size_t size;
};
Rune DecodeRune(std::string_view s);

// Appends the UTF-8 encoding of `r`.
void AppendRune(std::string& out, char32_t r);

// Unicode white space, as in the White_Space property (plus NEL and NBSP).
bool IsSpace(char32_t r);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);

// Number of code points; each invalid byte counts as one.
size_t RuneCount(std::string_view s);

// A printable character: letters, marks, numbers, punctuation, symbols and
// the ASCII space; used to decide what quoting must escape.
bool IsPrint(char32_t r);

// A double-quoted literal with backslash escapes: printable characters as
// they are, \a \b \f \n \r \t \v \\ \", other controls and invalid bytes as
// \xHH, other non-printable characters as \uHHHH or \UHHHHHHHH.
std::string Quote(std::string_view s);

// The character in single quotes with the same escapes, \' for the quote.
std::string QuoteRune(char32_t r);

}  // namespace util
