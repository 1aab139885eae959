// The configuration decoder on arbitrary documents. It must end with a record
// or a one-line message free of control characters and line separators (the
// driver prints it as one line), decode the same document the same way twice,
// and never quote a value: for each simple `key = "value"` line, the message
// may contain the value only if it still does when the value is replaced by
// other characters of the same length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/config/config.h"

namespace {

using fuzz::Check;

bool Same(const config::Config& a, const config::Config& b) {
  if (a.ReposBaseDir != b.ReposBaseDir || a.Webhook.PasswordHash != b.Webhook.PasswordHash ||
      a.Repositories.size() != b.Repositories.size()) {
    return false;
  }
  for (auto i = a.Repositories.begin(), j = b.Repositories.begin(); i != a.Repositories.end();
       ++i, ++j) {
    const config::GitRepo& x = i->second;
    const config::GitRepo& y = j->second;
    if (i->first != j->first || x.RepoURL != y.RepoURL || x.Commit.Name != y.Commit.Name ||
        x.Commit.Email != y.Commit.Email || x.Credentials.Username != y.Credentials.Username ||
        x.Credentials.Password != y.Credentials.Password) {
      return false;
    }
  }
  return true;
}

bool OneCleanLine(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return !fuzz::Contains(s, "\xE2\x80\xA8") && !fuzz::Contains(s, "\xE2\x80\xA9") &&
         !fuzz::Contains(s, "\xC2\x85");
}

std::string Message(std::string_view document) {
  const util::Result<config::Config> decoded = config::DecodeConfig(document);
  return decoded ? std::string() : decoded.error().message;
}

// Offset and length of the value of a line `key = "value"` (plain basic
// string, nothing after it) with a value of at least 8 bytes, else npos.
std::pair<size_t, size_t> SimpleValue(std::string_view line) {
  const size_t eq = line.find(" = \"");
  if (eq == std::string_view::npos || eq == 0) return {std::string_view::npos, 0};
  for (char c : line.substr(0, eq)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) {
      return {std::string_view::npos, 0};
    }
  }
  const size_t start = eq + 4;
  if (line.size() < start + 9 || line.back() != '"') return {std::string_view::npos, 0};
  const std::string_view value = line.substr(start, line.size() - start - 1);
  if (value.find_first_of("\"\\") != std::string_view::npos) return {std::string_view::npos, 0};
  return {start, value.size()};
}

void CheckNoValueQuoted(std::string_view document, const std::string& message) {
  int checked = 0;
  size_t lineStart = 0;
  while (lineStart <= document.size() && checked < 4) {
    size_t lineEnd = document.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = document.size();
    const auto [at, len] = SimpleValue(document.substr(lineStart, lineEnd - lineStart));
    if (at != std::string_view::npos) {
      ++checked;
      const std::string value(document.substr(lineStart + at, len));
      if (fuzz::Contains(message, value)) {
        std::string other(document);
        other.replace(lineStart + at, len, std::string(len, 'Q'));
        Check(fuzz::Contains(Message(other), value), "an error never quotes a value", message);
      }
    }
    lineStart = lineEnd + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const util::Result<config::Config> first = config::DecodeConfig(document);
  const util::Result<config::Config> second = config::DecodeConfig(document);
  Check(first.has_value() == second.has_value(), "decoding is deterministic");
  if (first) {
    Check(Same(*first, *second), "the same document gives the same record");
    return 0;
  }
  const std::string& message = first.error().message;
  Check(!message.empty(), "an error has a message");
  Check(OneCleanLine(message), "an error is one line without control characters", message);
  Check(message == second.error().message, "the same document gives the same error", message);
  CheckNoValueQuoted(document, message);
  return 0;
}
