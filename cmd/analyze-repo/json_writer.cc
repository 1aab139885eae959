#include "cmd/analyze-repo/json_writer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "internal/util/text.h"

namespace report {

namespace {

// Bytes that cannot be copied as they are: controls, the quote, the
// backslash, the HTML-sensitive characters and the start of every
// multi-byte sequence (which may be invalid or a line separator).
constexpr bool NeedsCareSlow(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
}

// The same as a table: the report escapes megabytes of text.
constexpr auto kNeedsCare = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = NeedsCareSlow(static_cast<unsigned char>(c));
  return table;
}();

bool NeedsCare(unsigned char c) { return kNeedsCare[c]; }

// Most of the text is plain ASCII, so it is checked sixteen bytes at a
// time: the offset of the first byte of the block at `p` that needs care,
// or 16 when there is none.
using Block = unsigned char __attribute__((vector_size(16)));

size_t FirstCareInBlock(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  const auto care =
      (b < 0x20) | (b >= 0x80) | (b == '"') | (b == '\\') | (b == '<') | (b == '>') | (b == '&');
  uint64_t half[2];
  std::memcpy(half, &care, sizeof half);
  // The first byte in memory order of a non-zero half.
  const auto lead = [](uint64_t h) {
    const int bit =
        std::endian::native == std::endian::little ? std::countr_zero(h) : std::countl_zero(h);
    return static_cast<size_t>(bit) / 8;
  };
  if (half[0] != 0) return lead(half[0]);
  if (half[1] != 0) return 8 + lead(half[1]);
  return 16;
}

void AppendUnicodeEscape(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t plain = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 16) {
      const size_t skip = FirstCareInBlock(s.data() + i);
      i += skip;
      if (skip == 16) continue;
    } else if (!NeedsCare(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const util::Rune r = util::DecodeRune(s.substr(i));
      const bool invalid = r.value == util::kRuneError && r.size == 1;
      if (!invalid && r.value != 0x2028 && r.value != 0x2029) {
        i += r.size;
        continue;
      }
      out.append(s, plain, i - plain);
      AppendUnicodeEscape(out, invalid ? 0xFFFD : static_cast<unsigned>(r.value));
      i += r.size;
      plain = i;
      continue;
    }
    out.append(s, plain, i - plain);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        AppendUnicodeEscape(out, c);
        break;
    }
    ++i;
    plain = i;
  }
  out.append(s, plain, s.size() - plain);
  out.push_back('"');
}

}  // namespace report
