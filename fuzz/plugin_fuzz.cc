// The plugin rendering with arbitrary field values. Input: NUL-separated
// values of PackageName, Repository, GitHubRepo, AssetPattern, URLTemplate,
// URLPattern, VersionPrefix, Schedule, the registry (by its first byte:
// GitHub or one of the registry kinds), UpstreamProject and the version
// helpers (words split at spaces); FunctionName and ScheduleCalls are
// derived as the plugin writer does. The text is rendered twice: with these
// values and with plain placeholders for the same present/empty fields. A
// small Starlark scanner then masks string-literal contents and comments;
// the two masked texts must be equal line by line, so the values stayed
// inside their literals and comments. The text must also be valid UTF-8 and
// free of carriage returns.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/config/config.h"
#include "internal/plugin/generator.h"
#include "internal/plugin/plugin_template.h"
#include "internal/plugin/writer.h"
#include "internal/upstream/registry.h"

namespace {

using fuzz::Check;

const plugin::PluginGenerator& Generator() {
  static const config::Config cfg;
  static const plugin::PluginGenerator gen = [] {
    util::Result<plugin::PluginGenerator> made = plugin::NewPluginGenerator(cfg, "plugins");
    Check(made.has_value(), "the built-in template parses");
    return std::move(*made);
  }();
  return gen;
}

std::string Render(const plugin::PluginTemplate& data) {
  return plugin::RenderPlugin(Generator().pluginTemplate(), data);
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Starlark source with every string literal reduced to its empty form ("" or
// '', a raw prefix dropped, triple quotes kept) and every comment reduced to
// "#". In every kind of literal a backslash keeps the next character from
// closing it. An unterminated literal runs to the end of its line and shows
// as "<unterminated>", so it cannot look like a masked plain one.
std::string Mask(std::string_view src) {
  std::string out;
  size_t i = 0;
  const size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '#') {
      out.push_back('#');
      while (i < n && src[i] != '\n') ++i;
      continue;
    }
    size_t q = i;
    if ((c == 'r' || c == 'R') && i + 1 < n && (src[i + 1] == '"' || src[i + 1] == '\'') &&
        (i == 0 || !IsIdentChar(src[i - 1]))) {
      q = i + 1;
    }
    if (src[q] != '"' && src[q] != '\'') {
      out.push_back(c);
      ++i;
      continue;
    }
    const char quote = src[q];
    const bool triple = q + 2 < n && src[q + 1] == quote && src[q + 2] == quote;
    const std::string delim(triple ? 3 : 1, quote);
    size_t j = q + delim.size();
    bool closed = false;
    while (j < n) {
      if (src[j] == '\\') {
        j += 2;
        continue;
      }
      if (!triple && src[j] == '\n') break;
      if (src.compare(j, delim.size(), delim) == 0) {
        closed = true;
        j += delim.size();
        break;
      }
      ++j;
    }
    if (!closed) {
      out += "<unterminated>";
      while (j < n && src[j] != '\n') ++j;
      i = std::min(j, n);
      continue;
    }
    out += delim + delim;
    i = j;
  }
  return out;
}

std::vector<std::string> Lines(std::string_view s) { return fuzz::Split(s, '\n'); }

// Lines at column 0 that are neither empty nor comments.
std::set<std::string> TopLevel(const std::vector<std::string>& lines) {
  std::set<std::string> out;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] != ' ' && line[0] != '#') out.insert(line);
  }
  return out;
}

// Same presence, same byte length (the prefix length is written as a number).
std::string Plain(const std::string& value) { return std::string(value.size(), 'x'); }

plugin::PluginTemplate Fill(const std::vector<std::string>& v, bool plain) {
  const auto value = [&](size_t i) {
    const std::string& s = i < v.size() ? v[i] : std::string();
    return plain ? Plain(s) : s;
  };
  plugin::PluginTemplate t;
  t.PackageName = value(0);
  t.Repository = value(1);
  t.GitHubRepo = value(2);
  t.AssetPattern = value(3);
  t.URLTemplate = value(4);
  t.URLPattern = value(5);
  t.VersionPrefix = value(6);
  t.Schedule = value(7);
  // The kind of upstream comes from the real value's first byte in both
  // renderings (0 and past the kinds: GitHub), as it decides the frame.
  const std::span<const upstream::RegistryKind* const> kinds = upstream::RegistryKinds();
  const size_t kind =
      v.size() > 8 && !v[8].empty() ? static_cast<unsigned char>(v[8][0]) % (kinds.size() + 1) : 0;
  if (kind > 0) t.Registry = std::string(kinds[kind - 1]->type);
  t.UpstreamProject = value(9);
  // Helpers, the words of one value, as many in both renderings.
  if (v.size() > 10) {
    for (const std::string& helper : fuzz::Split(v[10], ' ')) {
      t.VersionHelpers.push_back(plain ? Plain(helper) : helper);
    }
  }
  // Derived from the real name and schedule in both renderings: they are
  // code, and the identifier is checked on its own below.
  const std::string realName = v.empty() ? std::string() : v[0];
  const std::string realSchedule = v.size() > 7 ? v[7] : std::string();
  // The calls follow one of the three schedules, chosen by the description's length.
  const auto schedule = static_cast<plugin::Schedule>(realSchedule.size() % 3);
  t.FunctionName = plugin::FunctionNameOf(realName);
  t.ScheduleCalls = plugin::generateScheduleCalls(t.FunctionName, schedule);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> values =
      fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');

  const plugin::PluginTemplate real = Fill(values, false);
  Check(real.FunctionName.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos,
        "the function name is an identifier", real.FunctionName);

  const std::string text = Render(real);
  const std::string reference = Render(Fill(values, true));
  Check(fuzz::IsValidUTF8(text), "the plugin is valid UTF-8", text);
  Check(text.find('\r') == std::string::npos, "the plugin has no carriage return", text);

  const std::vector<std::string> got = Lines(Mask(text));
  const std::vector<std::string> want = Lines(Mask(reference));
  Check(Lines(text).size() == Lines(reference).size(), "values add no lines", text);
  Check(TopLevel(got) == TopLevel(want), "values add or change no top-level statement", text);
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    Check(got[i] == want[i], "values stay inside their literals and comments", got[i]);
  }
  return 0;
}
