#include "internal/generator/starlark_text.h"

#include <cstdio>

#include "internal/util/text.h"

namespace generator {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendHexByte(std::string& out, unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  out += buf;
}

// An invalid sequence decodes as U+FFFD with size 1; a real U+FFFD has size 3.
bool InvalidAt(std::string_view s) {
  util::Rune r = util::DecodeRune(s);
  return r.value == util::kRuneError && r.size == 1;
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    util::Rune r = util::DecodeRune(s);
    if (r.value == util::kRuneError && r.size == 1) return false;
    s.remove_prefix(r.size);
  }
  return true;
}

}  // namespace

std::string StarlarkStringContent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x80) {
      util::Rune r = util::DecodeRune(s);
      if (r.value == util::kRuneError && r.size == 1) {
        AppendHexByte(out, c);
      } else {
        out.append(s.substr(0, r.size));
      }
      s.remove_prefix(r.size);
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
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
      default:
        if (IsControl(c)) {
          AppendHexByte(out, c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    s.remove_prefix(1);
  }
  return out;
}

std::string CommentText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (IsControl(c)) {
        AppendHexByte(out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      s.remove_prefix(1);
      continue;
    }
    if (InvalidAt(s)) {
      AppendHexByte(out, c);
      s.remove_prefix(1);
      continue;
    }
    util::Rune r = util::DecodeRune(s);
    // C1 controls (NEL among them) and the line and paragraph separators are
    // line breaks to some readers.
    if ((r.value >= 0x80 && r.value <= 0x9F) || r.value == 0x2028 || r.value == 0x2029) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r.value));
      out += buf;
    } else {
      out.append(s.substr(0, r.size));
    }
    s.remove_prefix(r.size);
  }
  return out;
}

std::string PatternLiteral(std::string_view pattern) {
  // Inside r"..." a backslash still keeps the next character from closing the
  // string, so a quote may stand only behind an odd run of backslashes, and the
  // text may not end in one. Line breaks would end the literal (and a carriage
  // return would be read as a line feed).
  bool raw = ValidUTF8(pattern);
  size_t run = 0;
  for (size_t i = 0; raw && i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (c == '\\') {
      ++run;
      continue;
    }
    if ((c == '"' && run % 2 == 0) || IsControl(c)) raw = false;
    run = 0;
  }
  if (run % 2 == 1) raw = false;
  if (raw) return "r\"" + std::string(pattern) + "\"";
  return "\"" + StarlarkStringContent(pattern) + "\"";
}

std::string IdentifierText(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) ch = '_';
  }
  return out;
}

}  // namespace generator
