#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 decoding and the white-space and width rules built on it.
namespace util {

inline constexpr char32_t kRuneError = 0xFFFD;

// One step through UTF-8 text: the character at the start of `s` (which must
// not be empty). An invalid or truncated sequence is one byte, not valid,
// with the value U+FFFD; a real U+FFFD is three bytes and valid.
struct Rune {
  char32_t value;
  size_t size;
  bool valid;
};
Rune DecodeRune(std::string_view s);

// Whether `s` is UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequence.
bool IsValidUTF8(std::string_view s);

// Appends the UTF-8 encoding of `r`.
void AppendRune(std::string& out, char32_t r);

// Unicode white space, as in the White_Space property (plus NEL and NBSP).
bool IsSpace(char32_t r);

// Tab, line feed, vertical tab, form feed, carriage return and space: the
// shell's white space, and all of IsSpace a byte below 0x80 can be.
constexpr bool IsASCIISpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((0x100003E00ull >> b) & 1);
}

constexpr bool IsASCIIAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr char ToLowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// `s` with its ASCII letters in small letters, every other byte as it is.
std::string ToLowerASCII(std::string_view s);

// Whether `a` and `b` are equal but for the case of ASCII letters.
bool EqualIgnoringASCIICase(std::string_view a, std::string_view b);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);

// Number of code points; each invalid byte counts as one.
size_t RuneCount(std::string_view s);

// A printable character: letters, marks, numbers, punctuation, symbols and
// the ASCII space.
bool IsPrint(char32_t r);

}  // namespace util
