#include "internal/util/escape.h"

#include <array>

#include "internal/util/text.h"

namespace util {

namespace {

// What one target does with each character: keep it, or write an escape.
struct Target {
  // The bytes a plain run ends at: the ASCII ones that are escaped, and
  // every byte past ASCII, whose character decides.
  std::array<bool, 256> stops;
  bool (*escapesOther)(const Rune& r);  // the characters past ASCII, invalid bytes included
  void (*escape)(std::string& out, const Rune& r, unsigned char byte);  // `byte`: its first
};

void AppendEscaped(std::string& out, std::string_view s, const Target& target) {
  size_t plain = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    // Most bytes are ASCII that stays as it is: they are passed over by one
    // look-up each, eight at a branch (two thirds of the JSON report's
    // writing).
    const auto stops = [&](size_t at) { return target.stops[static_cast<unsigned char>(s[at])]; };
    while (i + 8 <= s.size() && !(stops(i) | stops(i + 1) | stops(i + 2) | stops(i + 3) |
                                  stops(i + 4) | stops(i + 5) | stops(i + 6) | stops(i + 7))) {
      i += 8;
    }
    while (i < s.size() && !stops(i)) ++i;
    if (i == s.size()) break;
    const auto byte = static_cast<unsigned char>(s[i]);
    const Rune r = byte < 0x80 ? Rune{byte, 1, true} : DecodeRune(s.substr(i));
    if (byte < 0x80 || target.escapesOther(r)) {
      out.append(s, plain, i - plain);
      target.escape(out, r, byte);
      plain = i + r.size;
    }
    i += r.size;
  }
  out.append(s, plain, s.size() - plain);
}

std::string Escaped(std::string_view s, const Target& target) {
  std::string out;
  out.reserve(s.size());
  AppendEscaped(out, s, target);
  return out;
}

// `prefix` and `digits` lower-case hexadecimal digits of `value`.
void AppendHex(std::string& out, std::string_view prefix, unsigned long value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append(prefix);
  // Starts at the highest digit: 0x1b with two digits shifts by 4, then by 0, giving "1b". Bits
  // above the requested digits are dropped, so the caller must ask for enough of them.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xF]);
}

constexpr bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsC1(const Rune& r) { return r.valid && r.value >= 0x80 && r.value <= 0x9F; }

bool IsLineSeparator(const Rune& r) { return r.value == 0x2028 || r.value == 0x2029; }

// The short escape of a control character, or nullptr.
const char* ShortEscape(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// The escapes JSON and quoted literals share: ShortEscape's, the double
// quote, the backslash, backspace and form feed.
const char* LetterEscape(char32_t c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      return ShortEscape(c);
  }
}

// The stops of a target that escapes the ASCII bytes `pred` holds for.
template <typename Pred>
constexpr std::array<bool, 256> AsciiWhere(Pred pred) {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = c >= 0x80 || pred(static_cast<unsigned char>(c));
  return table;
}

const Target kJSON{
    AsciiWhere([](unsigned char c) {
      return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
    }),
    [](const Rune& r) { return !r.valid || IsLineSeparator(r); },
    [](std::string& out, const Rune& r, unsigned char) {
      if (const char* e = LetterEscape(r.value)) {
        out += e;
      } else {
        AppendHex(out, "\\u", r.valid ? r.value : kRuneError, 4);
      }
    },
};

const Target kStarlarkContent{
    AsciiWhere([](unsigned char c) { return IsControl(c) || c == '"' || c == '\\'; }),
    [](const Rune& r) { return !r.valid; },
    [](std::string& out, const Rune& r, unsigned char byte) {
      if (r.value == '"' || r.value == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(r.value));
      } else if (const char* e = ShortEscape(r.value)) {
        out += e;
      } else {
        // Writes the raw byte, not the code point: only controls and invalid bytes come this far,
        // so two digits fit.
        AppendHex(out, "\\x", byte, 2);
      }
    },
};

// C1 controls (NEL among them) and the line and paragraph separators are line
// breaks to some readers.
const Target kComment{
    AsciiWhere(IsControl),
    [](const Rune& r) { return !r.valid || IsC1(r) || IsLineSeparator(r); },
    [](std::string& out, const Rune& r, unsigned char byte) {
      // Backslashes are not escaped for this target, so text that already holds \n looks the same
      // as an escaped line feed; the result is for reading, not for decoding.
      if (const char* e = ShortEscape(r.value)) {
        out += e;
      } else if (byte < 0x80 || !r.valid) {
        AppendHex(out, "\\x", byte, 2);
      } else {
        AppendHex(out, "\\u", r.value, 4);
      }
    },
};

// An invalid byte could be a C1 control to an 8-bit terminal (0x9B is CSI).
const Target kMessage{
    AsciiWhere(IsControl),
    [](const Rune& r) { return !r.valid || IsC1(r); },
    [](std::string& out, const Rune& r, unsigned char byte) {
      // ShortEscape is not consulted here, so a line feed comes out as \x0a.
      if (byte < 0x80 || !r.valid) {
        AppendHex(out, "\\x", byte, 2);
      } else {
        AppendHex(out, "\\u", r.value, 4);
      }
    },
};

// Shared by both quote styles: it can escape either quote, but the target's table decides which
// one reaches it, so Quote leaves ' alone.
void AppendQuotedEscape(std::string& out, const Rune& r, unsigned char byte) {
  switch (r.value) {
    case '\'':
      out += "\\'";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (const char* e = LetterEscape(r.value)) {
    out += e;
  } else if (!r.valid || IsControl(byte)) {
    AppendHex(out, "\\x", byte, 2);
  } else if (r.value < 0x10000) {
    AppendHex(out, "\\u", r.value, 4);
  } else {
    AppendHex(out, "\\U", r.value, 8);
  }
}

bool NotPrintable(const Rune& r) { return !r.valid || !IsPrint(r.value); }

const Target kDoubleQuoted{
    AsciiWhere([](unsigned char c) { return IsControl(c) || c == '"' || c == '\\'; }), NotPrintable,
    AppendQuotedEscape};

const Target kSingleQuoted{
    AsciiWhere([](unsigned char c) { return IsControl(c) || c == '\'' || c == '\\'; }),
    NotPrintable, AppendQuotedEscape};

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  AppendEscaped(out, s, kJSON);
  out.push_back('"');
}

std::string StarlarkStringContent(std::string_view s) { return Escaped(s, kStarlarkContent); }

std::string CommentText(std::string_view s) { return Escaped(s, kComment); }

std::string MessageText(std::string_view s) { return Escaped(s, kMessage); }

void AppendMessageText(std::string& out, std::string_view s) { AppendEscaped(out, s, kMessage); }

std::string Quote(std::string_view s) {
  std::string out = "\"";
  AppendEscaped(out, s, kDoubleQuoted);
  out.push_back('"');
  return out;
}

std::string QuoteRune(char32_t r) {
  // Surrogates and values above 0x10FFFF have no valid UTF-8 encoding, so they are replaced before
  // AppendRune sees them.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  std::string encoded;
  AppendRune(encoded, r);
  std::string out = "'";
  AppendEscaped(out, encoded, kSingleQuoted);
  out.push_back('\'');
  return out;
}

}  // namespace util
