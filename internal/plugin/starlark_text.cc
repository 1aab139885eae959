#include "internal/plugin/starlark_text.h"

#include "internal/util/escape.h"
#include "internal/util/text.h"

namespace plugin {

std::string PatternLiteral(std::string_view pattern) {
  // Inside r"..." a backslash still keeps the next character from closing the
  // string, so a quote may stand only behind an odd run of backslashes, and the
  // text may not end in one. Line breaks would end the literal (and a carriage
  // return would be read as a line feed).
  bool raw = util::IsValidUTF8(pattern);
  size_t run = 0;
  for (size_t i = 0; raw && i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (c == '\\') {
      ++run;
      continue;
    }
    if ((c == '"' && run % 2 == 0) || c < 0x20 || c == 0x7F) raw = false;
    run = 0;
  }
  if (run % 2 == 1) raw = false;
  // Appended rather than joined with "+": g++ 12 warns falsely (-Wrestrict)
  // on a literal added to a temporary string.
  std::string out = raw ? "r\"" : "\"";
  if (raw) {
    out.append(pattern);
  } else {
    out.append(util::StarlarkStringContent(pattern));
  }
  out.push_back('"');
  return out;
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

}  // namespace plugin
