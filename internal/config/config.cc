#include "internal/config/config.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/util/text.h"

// Header-only and without exceptions: no other file includes toml++, and
// errors come back as values.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace config {
namespace {

// ---------------------------------------------------------------------------
// Nesting limit.
//
// toml++ stops nested arrays and inline tables at 256 levels, but dotted keys
// and table headers with many parts ("a.a.a...") build a tree as deep as the
// key is long, and toml++ walks and frees that tree recursively: a few
// hundred thousand parts overflow the stack. So before parsing, the text is
// scanned for how deep the tree would get: every part of a table header,
// every part of a key and every array or inline table counts one level.
// A document deeper than kMaxNesting levels is refused. The scan is an upper
// bound of the real depth up to a factor of two (a header part may also step
// into an array of tables), so toml++ never recurses more than a few hundred
// levels.
constexpr int kMaxNesting = 128;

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

// Offset of the first character at which the document nests deeper than
// kMaxNesting levels, or npos.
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

// ---------------------------------------------------------------------------
// Error texts.

struct Position {
  uint32_t line;
  uint32_t column;
};

bool Before(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// Line and column of the character at `offset`, counted the way toml++ does:
// lines by line feeds, columns in code points, both from 1.
Position PositionAt(std::string_view doc, size_t offset) {
  Position pos{1, 1};
  for (size_t i = 0; i < offset && i < doc.size(); ++i) {
    const auto b = static_cast<unsigned char>(doc[i]);
    if (b == '\n') {
      ++pos.line;
      pos.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++pos.column;
    }
  }
  return pos;
}

std::string At(Position pos, std::string_view what) {
  return "line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column) + ": " +
         std::string(what);
}

// Keeps a message on one line: control characters, line and paragraph
// separators and invalid bytes are written as escapes.
std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char buf[16];
  while (!s.empty()) {
    const util::Rune r = util::DecodeRune(s);
    const bool invalid = r.value == util::kRuneError && r.size == 1;
    if (invalid || r.value < 0x20 || r.value == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[0]));
      out += buf;
    } else if ((r.value >= 0x80 && r.value < 0xA0) || r.value == 0x2028 || r.value == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(r.value));
      out += buf;
    } else {
      out.append(s.substr(0, r.size));
    }
    s.remove_prefix(r.size);
  }
  return out;
}

RE2::Options QuietOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_dot_nl(true);
  return options;
}

// toml++ quotes pieces of the document in some messages: the characters it
// met, a number it could not read, an escape sequence. They may come from a
// password, so they are cut out; the line and column still point at them.
// The key names it quotes in redefinition messages stay.
std::string RedactReaderMessage(std::string description) {
  struct Rule {
    RE2 pattern;
    std::string_view replacement;
  };
  static const Rule rules[] = {
      {RE2("'.*' is not representable in 64 bits", QuietOptions()),
       "the number is not representable in 64 bits"},
      {RE2("'.*' could not be interpreted as a value", QuietOptions()),
       "the number could not be interpreted"},
      {RE2("trying to interpret '.*' as a value", QuietOptions()),
       "trying to interpret the number"},
      {RE2("unknown escape sequence '.*'$", QuietOptions()), "unknown escape sequence"},
      {RE2(",? saw '.*'$", QuietOptions()), ""},
      {RE2(",? saw -?[0-9]+$", QuietOptions()), ""},
  };
  for (const Rule& rule : rules) {
    RE2::Replace(&description, rule.pattern, rule.replacement);
  }
  return description;
}

util::Error ReaderError(const toml::parse_error& error) {
  const toml::source_position begin = error.source().begin;
  std::string description = RedactReaderMessage(std::string(error.description()));
  return util::Error{EscapeControls(At({begin.line, begin.column}, description))};
}

// toml++ 3.3 has undefined behaviour on many non-ASCII characters outside
// strings and comments: its generated white-space test ends in an
// unreachable branch for them, and it runs that test on every character of
// a bare key or value, even a malformed one it is about to refuse. TOML
// allows non-ASCII text only inside strings and comments, so the first such
// byte anywhere else is refused before parsing. A quote counts as opening a
// string only where the grammar lets one start (after "=", "[", "," or "{",
// at the start of a key or after a dot in one); elsewhere toml++ reads it as
// part of a bare token, and so does this scan.
size_t FindBareNonASCII(std::string_view doc) {
  std::vector<char> open;  // brackets and braces not yet closed
  bool value = false;      // after "=": a value, not a key, comes next
  char prev = '\0';        // last character outside strings on this line, blanks aside
  size_t i = 0;
  while (i < doc.size()) {
    const char c = doc[i];
    if (c == '"' || c == '\'') {
      const bool starts =
          value ? (prev == '=' || prev == '[' || prev == ',')
                : (prev == '\0' || prev == '.' || prev == '[' || prev == '{' || prev == ',');
      if (starts) {
        i = SkipString(doc, i);
        prev = c;
        continue;
      }
    } else if (c == '#') {
      i = doc.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    } else if (c == '\n') {
      if (open.empty()) {
        value = false;
        prev = '\0';
      }
      ++i;
      continue;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return i;
    }
    switch (c) {
      case '=':
        value = true;
        break;
      case '[':
        if (value) open.push_back('[');
        break;
      case '{':
        open.push_back('{');
        value = false;
        break;
      case ']':
      case '}':
        if (!open.empty()) {
          open.pop_back();
          value = true;
        }
        break;
      case ',':
        value = open.empty() || open.back() == '[';
        break;
    }
    if (c != ' ' && c != '\t' && c != '\r') prev = c;
    ++i;
  }
  return std::string_view::npos;
}

util::Error NonASCIIError(std::string_view doc, size_t offset) {
  return util::Error{
      At(PositionAt(doc, offset), "non-ASCII character outside a string or comment")};
}

util::Error NestingError(std::string_view doc, size_t offset) {
  return util::Error{At(PositionAt(doc, offset), "tables, arrays and keys nested more than " +
                                                     std::to_string(kMaxNesting) + " levels deep")};
}

// A key as it appears in a path: bare keys as they are, others quoted.
std::string PathPart(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return bare ? std::string(key) : util::Quote(key);
}

std::string Child(const std::string& path, std::string_view key) {
  return path.empty() ? PathPart(key) : path + "." + PathPart(key);
}

std::string_view TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::array: {
      const toml::array& array = *node.as_array();
      // "[[repositories]]" is the likely slip; name it the way it is written.
      return !array.empty() && array.is_array_of_tables() ? "array of tables" : "array";
    }
    case toml::node_type::table:
      return "table";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

util::Error TypeError(const std::string& path, std::string_view expected, const toml::node& found) {
  return util::Error{path + ": expected " + std::string(expected) + ", found " +
                     std::string(TypeName(found))};
}

// ---------------------------------------------------------------------------
// Key matching and decoding.

// The key in lower case, when every character has an ASCII lower case
// (U+0130 and the Kelvin sign are the two non-ASCII letters that do).
bool LowerEquals(std::string_view key, std::string_view lowerName) {
  size_t n = 0;
  while (!key.empty()) {
    const util::Rune r = util::DecodeRune(key);
    char32_t lower = r.value;
    if (lower >= 'A' && lower <= 'Z') lower += 'a' - 'A';
    if (lower == 0x130) lower = 'i';
    if (lower == 0x212A) lower = 'k';
    if (n == lowerName.size() || lower != static_cast<unsigned char>(lowerName[n])) return false;
    ++n;
    key.remove_prefix(r.size);
  }
  return n == lowerName.size();
}

using Decode =
    std::function<util::Result<void>(const toml::node&, const std::string& path, bool wins)>;

struct Field {
  std::string_view key;        // the key as the file writes it
  std::string_view lowerName;  // the record field's name in lower case
  Decode decode;
};

struct Entry {
  const toml::key* key;
  const toml::node* node;
};

std::vector<Entry> InDocumentOrder(const toml::table& table) {
  std::vector<Entry> entries;
  entries.reserve(table.size());
  for (const auto& [key, node] : table) entries.push_back({&key, &node});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const toml::source_position pa = a.key->source().begin;
    const toml::source_position pb = b.key->source().begin;
    return Before({pa.line, pa.column}, {pb.line, pb.column});
  });
  return entries;
}

// Decodes every key that matches a field, in document order, so that the
// first wrongly typed one is reported even if another key would win. The
// exact key wins over its case variants; among variants the last one wins.
util::Result<void> DecodeFields(const toml::table& table, const std::string& path,
                                std::span<const Field> fields) {
  const std::vector<Entry> entries = InDocumentOrder(table);
  std::vector<bool> hasExact(fields.size(), false);
  for (const Entry& entry : entries) {
    for (size_t f = 0; f < fields.size(); ++f) {
      if (entry.key->str() == fields[f].key) hasExact[f] = true;
    }
  }
  for (const Entry& entry : entries) {
    const std::string_view key = entry.key->str();
    for (size_t f = 0; f < fields.size(); ++f) {
      const bool exact = key == fields[f].key;
      if (!exact && !LowerEquals(key, fields[f].lowerName)) continue;
      TRY(fields[f].decode(*entry.node, Child(path, key), exact || !hasExact[f]));
      break;
    }
  }
  return {};
}

Decode String(std::string& out) {
  return [&out](const toml::node& node, const std::string& path, bool wins) -> util::Result<void> {
    const toml::value<std::string>* value = node.as_string();
    if (value == nullptr) return std::unexpected(TypeError(path, "a string", node));
    if (wins) out = value->get();
    return {};
  };
}

// A sub-record: decodes into a fresh record and keeps it only if it wins.
template <typename Record>
Decode Table(Record& out,
             util::Result<void> (*decodeInto)(const toml::table&, const std::string&, Record&)) {
  return [&out, decodeInto](const toml::node& node, const std::string& path,
                            bool wins) -> util::Result<void> {
    const toml::table* table = node.as_table();
    if (table == nullptr) return std::unexpected(TypeError(path, "a table", node));
    Record record{};
    TRY(decodeInto(*table, path, record));
    if (wins) out = std::move(record);
    return {};
  };
}

util::Result<void> DecodeCommit(const toml::table& table, const std::string& path, Commit& out) {
  const Field fields[] = {
      {"name", "name", String(out.Name)},
      {"email", "email", String(out.Email)},
  };
  return DecodeFields(table, path, fields);
}

util::Result<void> DecodeCredentials(const toml::table& table, const std::string& path,
                                     Credentials& out) {
  const Field fields[] = {
      {"username", "username", String(out.Username)},
      {"password", "password", String(out.Password)},
  };
  return DecodeFields(table, path, fields);
}

util::Result<void> DecodeGitRepo(const toml::table& table, const std::string& path, GitRepo& out) {
  const Field fields[] = {
      {"repoURL", "repourl", String(out.RepoURL)},
      {"commit", "commit", Table(out.Commit, DecodeCommit)},
      {"credentials", "credentials", Table(out.Credentials, DecodeCredentials)},
  };
  return DecodeFields(table, path, fields);
}

// Repository names are map keys: taken as written, no case folding.
util::Result<void> DecodeRepositories(const toml::table& table, const std::string& path,
                                      std::map<std::string, GitRepo>& out) {
  for (const Entry& entry : InDocumentOrder(table)) {
    const std::string_view name = entry.key->str();
    const std::string repoPath = Child(path, name);
    const toml::table* repo = entry.node->as_table();
    if (repo == nullptr) return std::unexpected(TypeError(repoPath, "a table", *entry.node));
    TRY(DecodeGitRepo(*repo, repoPath, out[std::string(name)]));
  }
  return {};
}

util::Result<void> DecodeWebhook(const toml::table& table, const std::string& path, Webhook& out) {
  const Field fields[] = {
      {"pwd_hash", "passwordhash", String(out.PasswordHash)},
  };
  return DecodeFields(table, path, fields);
}

util::Result<void> DecodeRoot(const toml::table& table, Config& out) {
  const Field fields[] = {
      {"reposBaseDir", "reposbasedir", String(out.ReposBaseDir)},
      {"repositories", "repositories", Table(out.Repositories, DecodeRepositories)},
      {"webhook", "webhook", Table(out.Webhook, DecodeWebhook)},
  };
  return DecodeFields(table, "", fields);
}

}  // namespace

util::Result<Config> DecodeConfig(std::string_view document) {
  const size_t deep = FindDeepNesting(document);
  const size_t bare = FindBareNonASCII(document);
  if (deep != std::string_view::npos || bare != std::string_view::npos) {
    const size_t cut = std::min(deep, bare);
    // A fault before that point is the better message (the scans read a
    // broken document only roughly); the part before it is safe to parse.
    // An error at its very end only means it was cut off there.
    const std::string_view head = document.substr(0, cut);
    toml::parse_result parsed = toml::parse(head);
    if (!parsed && !head.empty()) {
      size_t last = head.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(head[last]) & 0xC0) == 0x80) --last;
      const toml::source_position begin = parsed.error().source().begin;
      if (Before({begin.line, begin.column}, PositionAt(head, last))) {
        return std::unexpected(ReaderError(parsed.error()));
      }
    }
    if (cut == bare) return std::unexpected(NonASCIIError(document, bare));
    return std::unexpected(NestingError(document, deep));
  }
  toml::parse_result parsed = toml::parse(document);
  if (!parsed) return std::unexpected(ReaderError(parsed.error()));
  Config config;
  TRY(DecodeRoot(parsed.table(), config));
  return config;
}

}  // namespace config
