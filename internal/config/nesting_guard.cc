#include "internal/config/nesting_guard.h"

#include <vector>

namespace config {

namespace {


// Offset just past a string starting at `i` (basic, literal, multi-line).
// An unterminated one-line string ends at the line end, so the scan keeps in
// step with the lines that follow.
size_t SkipString(std::string_view doc, size_t i) {
  const char quote = doc[i];
  const std::string_view triple = quote == '"' ? R"(""")" : "'''";
  if (doc.compare(i, 3, triple) != 0) {
    for (++i; i < doc.size(); ++i) {
      const char c = doc[i];
      if (c == '\n') return i;
      if (quote == '"' && c == '\\' && i + 1 < doc.size() && doc[i + 1] != '\n') {
        ++i;
      } else if (c == quote) {
        return i + 1;
      }
    }
    return doc.size();
  }
  for (i += 3; i < doc.size(); ++i) {
    if (quote == '"' && doc[i] == '\\') {
      ++i;
    } else if (doc.compare(i, 3, triple) == 0) {
      i += 3;
      // Up to two quotes right before the closing ones belong to the content.
      for (int extra = 0; extra < 2 && i < doc.size() && doc[i] == quote; ++extra) ++i;
      return i;
    }
  }
  return doc.size();
}

}  // namespace

size_t FindDeepNesting(std::string_view doc) {
  enum class Mode { kLineStart, kHeader, kRestOfLine, kKey, kValue };
  struct Frame {
    char bracket;
    int base;  // the enclosing entry's base and dots, restored on closing
    int dots;
  };
  std::vector<Frame> open;  // arrays and inline tables not yet closed
  Mode mode = Mode::kLineStart;
  int tableDepth = 0;  // depth of the table the last header named
  int base = 0;        // depth of the node that holds the current entry
  int dots = 0;        // dots in the current key
  auto close = [&] {
    if (open.empty()) return;
    base = open.back().base;
    dots = open.back().dots;
    open.pop_back();
    mode = Mode::kValue;
  };
  size_t i = 0;
  while (i < doc.size()) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      i = SkipString(doc, i);
      continue;
    }
    if (c == '#') {
      i = doc.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) {
        mode = Mode::kLineStart;
        base = tableDepth;
        dots = 0;
      }
      ++i;
      continue;
    }
    switch (mode) {
      case Mode::kLineStart:
        if (c == '[') {
          mode = Mode::kHeader;
          dots = 0;
          if (i + 1 < doc.size() && doc[i + 1] == '[') ++i;
        } else if (c != ' ' && c != '\t' && c != '\r') {
          mode = Mode::kKey;
          continue;  // the same character starts the key
        }
        break;
      case Mode::kHeader:
        if (c == '.') {
          if (++dots + 1 > kMaxNesting) return i;
        } else if (c == ']') {
          tableDepth = base = dots + 1;
          dots = 0;
          mode = Mode::kRestOfLine;
        }
        break;
      case Mode::kRestOfLine:
        break;
      case Mode::kKey:
        if (c == '.') {
          if (base + 1 + ++dots > kMaxNesting) return i;
        } else if (c == '=') {
          mode = Mode::kValue;
        } else if (c == '}') {
          close();
        } else if (c == ',' && !open.empty()) {
          dots = 0;
        }
        break;
      case Mode::kValue:
        if (c == '[' || c == '{') {
          open.push_back({c, base, dots});
          base += 1 + dots;
          dots = 0;
          if (base + 1 > kMaxNesting) return i;
          mode = c == '{' ? Mode::kKey : Mode::kValue;
        } else if (c == ']' || c == '}') {
          close();
        } else if (c == ',' && !open.empty()) {
          dots = 0;
          if (open.back().bracket == '{') mode = Mode::kKey;
        }
        break;
    }
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace config
