#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the fuzz targets.
namespace fuzz {

// A broken invariant is a finding: libFuzzer saves the input on abort().
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 2000)) {
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02x", c);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

inline void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

// Splits at every `sep`; n separators give n+1 pieces.
inline std::vector<std::string> Split(std::string_view data, char sep) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t at = data.find(sep);
    parts.emplace_back(data.substr(0, at));
    if (at == std::string_view::npos) return parts;
    data.remove_prefix(at + 1);
  }
}

inline bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when the first
// byte does not start one. Written apart from the project's decoder so the
// two check each other.
inline size_t ValidSequence(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) < 0x80) return 1;
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b(0) >= 0xC2 && b(0) <= 0xDF) {
    n = 2;
  } else if (b(0) == 0xE0) {
    n = 3, lo = 0xA0;
  } else if (b(0) == 0xED) {
    n = 3, hi = 0x9F;  // no surrogates
  } else if (b(0) >= 0xE1 && b(0) <= 0xEF) {
    n = 3;
  } else if (b(0) == 0xF0) {
    n = 4, lo = 0x90;
  } else if (b(0) == 0xF4) {
    n = 4, hi = 0x8F;
  } else if (b(0) >= 0xF1 && b(0) <= 0xF3) {
    n = 4;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

inline bool IsValidUTF8(std::string_view s) {
  while (!s.empty()) {
    const size_t n = ValidSequence(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// The code point of the valid sequence of length `n` at the start of `s`.
inline char32_t CodePoint(std::string_view s, size_t n) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (n == 1) return b(0);
  char32_t r = b(0) & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) r = (r << 6) | (b(i) & 0x3F);
  return r;
}

// Every byte that does not start a valid sequence becomes U+FFFD.
inline std::string ReplaceInvalidUTF8(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const size_t n = ValidSequence(s);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace fuzz
