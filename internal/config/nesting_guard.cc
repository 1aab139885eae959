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

// How deep the tree gets, one character at a time, outside strings and
// comments. Each step says whether the character went past kMaxNesting.
class DepthScan {
 public:
  // A line feed outside arrays and inline tables starts a new entry.
  void LineFeed() {
    if (!open_.empty()) return;
    mode_ = Mode::kLineStart;
    base_ = tableDepth_;
    dots_ = 0;
  }

  // `c` at `i`; may move `i` past a second "[" of a header. False when
  // `c` belongs to what comes next and must be stepped over again.
  bool Step(std::string_view doc, size_t& i, bool& deep) {
    const char c = doc[i];
    switch (mode_) {
      case Mode::kLineStart:
        return LineStart(doc, i);
      case Mode::kHeader:
        deep = Header(c);
        return true;
      case Mode::kRestOfLine:
        return true;
      case Mode::kKey:
        deep = Key(c);
        return true;
      case Mode::kValue:
        deep = Value(c);
        return true;
    }
    return true;
  }

 private:
  enum class Mode { kLineStart, kHeader, kRestOfLine, kKey, kValue };
  struct Frame {
    char bracket;
    int base;  // the enclosing entry's base and dots, restored on closing
    int dots;
  };

  bool LineStart(std::string_view doc, size_t& i) {
    if (doc[i] == '[') {
      mode_ = Mode::kHeader;
      dots_ = 0;
      if (i + 1 < doc.size() && doc[i + 1] == '[') ++i;
    } else if (doc[i] != ' ' && doc[i] != '\t' && doc[i] != '\r') {
      mode_ = Mode::kKey;
      return false;  // the same character starts the key
    }
    return true;
  }

  bool Header(char c) {
    if (c == '.') return ++dots_ + 1 > kMaxNesting;
    if (c == ']') {
      tableDepth_ = base_ = dots_ + 1;
      dots_ = 0;
      mode_ = Mode::kRestOfLine;
    }
    return false;
  }

  bool Key(char c) {
    if (c == '.') return base_ + 1 + ++dots_ > kMaxNesting;
    if (c == '=') {
      mode_ = Mode::kValue;
    } else if (c == '}') {
      Close();
    } else if (c == ',' && !open_.empty()) {
      dots_ = 0;
    }
    return false;
  }

  bool Value(char c) {
    if (c == '[' || c == '{') {
      open_.push_back({c, base_, dots_});
      base_ += 1 + dots_;
      dots_ = 0;
      mode_ = c == '{' ? Mode::kKey : Mode::kValue;
      return base_ + 1 > kMaxNesting;
    }
    if (c == ']' || c == '}') {
      Close();
    } else if (c == ',' && !open_.empty()) {
      dots_ = 0;
      if (open_.back().bracket == '{') mode_ = Mode::kKey;
    }
    return false;
  }

  void Close() {
    if (open_.empty()) return;
    base_ = open_.back().base;
    dots_ = open_.back().dots;
    open_.pop_back();
    mode_ = Mode::kValue;
  }

  std::vector<Frame> open_;  // arrays and inline tables not yet closed
  Mode mode_ = Mode::kLineStart;
  int tableDepth_ = 0;  // depth of the table the last header named
  int base_ = 0;        // depth of the node that holds the current entry
  int dots_ = 0;        // dots in the current key
};

}  // namespace

size_t FindDeepNesting(std::string_view doc) {
  DepthScan scan;
  for (size_t i = 0; i < doc.size();) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      i = SkipString(doc, i);
    } else if (c == '#') {
      i = doc.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (c == '\n') {
      scan.LineFeed();
      ++i;
    } else {
      bool deep = false;
      const bool done = scan.Step(doc, i, deep);
      if (deep) return i;
      if (done) ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace config
