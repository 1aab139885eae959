/*
 * Decodes, encodes and classifies UTF-8 text without relying on the locale. DecodeRune is the
 * base: IsValidUTF8, TrimSpace and RuneCount step through a string by the size it returns, which
 * is at least 1 even for a broken sequence, so their loops come to an end. They test for bytes
 * below 0x80 first and decode just the rest. IsSpace and IsPrint work on decoded code points, not
 * bytes.
 */
#include "internal/util/text.h"

#include <algorithm>

namespace util {

Rune DecodeRune(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t value;
  char32_t min;
  // The ranges leave out 0x80 to 0xBF, which are continuation bytes, 0xC0 and 0xC1, which could
  // start only overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1, false};
  }
  // Must come before the loop, which reads up to s[need - 1].
  if (s.size() < need) return {kRuneError, 1, false};
  for (size_t i = 1; i < need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1, false};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF gives 0x2F, below the 0x800 a three-byte
  // form must reach, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kRuneError, 1, false};
  }
  return {value, need, true};
}

bool IsValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s.substr(i));
    if (!r.valid) return false;
    i += r.size;
  }
  return true;
}

// Picks the shortest form by range, the counterpart of the `min` check in DecodeRune: 0xE9 becomes
// C3 A9. The value itself is not checked.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  // Calls the char overload, which leaves bytes from 0x80 up alone, so multi-byte sequences stay
  // intact.
  for (char& c : out) c = ToLowerASCII(c);
  return out;
}

bool EqualIgnoringASCIICase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return ToLowerASCII(x) == ToLowerASCII(y); });
}

std::string_view TrimSpace(std::string_view s) {
  // Indentation and line ends are ASCII; decoding is only for the rest.
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (!IsASCIISpace(c)) break;
      s.remove_prefix(1);
      continue;
    }
    Rune r = DecodeRune(s);
    // An invalid byte decodes to U+FFFD, which is no space, so trimming stops there and keeps it.
    if (!IsSpace(r.value)) break;
    s.remove_prefix(r.size);
  }
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!IsASCIISpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    // Find the start of the last sequence (at most 4 bytes back).
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    Rune r = DecodeRune(s.substr(start));
    // The sequence must end exactly where the text does. In C2 A0 80 the step back reaches C2,
    // which decodes to a two-byte U+00A0, but the stray 80 is left over, so nothing is cut.
    if (start + r.size != s.size() || !IsSpace(r.value)) break;
    s.remove_suffix(r.size);
  }
  return s;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : DecodeRune(s.substr(i)).size;
  }
  return n;
}

bool IsPrint(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r < 0xA0) return false;  // C1 controls
  if (r == 0xA0 || r == 0xAD) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) ||
      (r >= 0x205F && r <= 0x206F) || r == 0x3000) {
    return false;  // spaces other than ASCII, and format characters
  }
  if ((r >= 0x600 && r <= 0x605) || r == 0x61C || r == 0x6DD || r == 0x70F || r == 0x180E ||
      r == 0x890 || r == 0x891 || r == 0x8E2) {
    return false;
  }
  if (r >= 0xD800 && r <= 0xF8FF) return false;  // surrogates and private use
  if (r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) return false;
  // The mask matches the last two code points of every plane, such as 0x1FFFE and 0x1FFFF.
  if ((r & 0xFFFE) == 0xFFFE || (r >= 0xFDD0 && r <= 0xFDEF)) return false;  // non-characters
  if (r >= 0xE0000) return false;  // tags, variation selectors supplement, private use planes
  return r <= 0x10FFFF;
}

}  // namespace util
