/*
 * Turns a finished Report into UTF-8 text on a stdio stream: the counts first, then the packages
 * to generate, those left for manual setup, and the unrecognised ones. PrintTable drives this in
 * one pass and leaves out a section that has no packages. The package lines go through
 * PrintListLine, which escapes names and values and builds the line in a string the caller lends
 * it, so one buffer serves a whole list.
 */
#include "cmd/analyze-repo/table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/upstream/registry.h"
#include "internal/util/escape.h"
#include "internal/util/text.h"

namespace report {

namespace {

void Print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// `count` is in repeats, not bytes: "─" takes three bytes in UTF-8, so 81 of them make 243 bytes
// and the line feed.
std::string Rule(std::string_view unit, int count) {
  std::string rule;
  for (int i = 0; i < count; ++i) rule.append(unit);
  return rule + "\n";
}

// "📦 %-25s │ %s\n" with both values escaped for the terminal, the width
// counted in code points of the name as printed. `line` is scratch space.
void PrintListLine(std::FILE* out, std::string& line, std::string_view name,
                   std::string_view value) {
  constexpr size_t kWidth = 25;
  line.assign("📦 ");
  const size_t nameStart = line.size();
  util::AppendMessageText(line, name);
  // Counted after escaping, which can change the length, and from `nameStart`, so the emoji does
  // not use up the width.
  const size_t runes = util::RuneCount(std::string_view(line).substr(nameStart));
  // The test keeps the unsigned subtraction from wrapping: a name of 3 code points gets 22 spaces,
  // one of 25 or more gets none and pushes the separator right.
  if (runes < kWidth) line.append(kWidth - runes, ' ');
  line.append(" │ ");
  util::AppendMessageText(line, value);
  line.push_back('\n');
  Print(out, line);
}

// The hosts most unrecognised packages download from, the most first, ties
// by name; a host's packages counted whatever the case of its letters.
std::vector<std::pair<std::string_view, size_t>> TopHosts(const std::deque<AnalysisResult>& rows,
                                                          size_t most) {
  // The views point into the strings of `rows`, which must outlive the result.
  std::vector<std::pair<std::string_view, size_t>> hosts;  // as first written
  std::unordered_map<std::string, size_t> byKey;
  for (const AnalysisResult& row : rows) {
    if (row.DownloadHost.empty()) continue;
    // A new key takes the index its host is about to get; a known key keeps its own. "A.org",
    // "b.org", "a.org" give A.org 2 and b.org 1.
    const auto [it, added] = byKey.try_emplace(util::ToLowerASCII(row.DownloadHost), hosts.size());
    if (added) hosts.emplace_back(row.DownloadHost, 0);
    ++hosts[it->second].second;
  }
  // Sorting comes after the counting because it moves the entries that the indices in `byKey`
  // refer to.
  std::ranges::sort(hosts, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  // Without the test, resize would pad a shorter list with empty hosts.
  if (hosts.size() > most) hosts.resize(most);
  return hosts;
}

// With --all: the packages whose upstream no rule knows, where each
// downloads from, and the hosts most of them download from.
void PrintUnrecognised(std::FILE* out, const std::deque<AnalysisResult>& rows) {
  if (rows.empty()) return;
  Print(out, "\n❔ Пакеты с неизвестным источником: " + std::to_string(rows.size()) + "\n" +
                 Rule("─", 81));
  std::string line;
  for (const AnalysisResult& row : rows) {
    PrintListLine(out, line, row.PackageName,
                  row.DownloadHost.empty() ? "нет адреса загрузки" : row.DownloadHost);
  }
  for (const auto& [host, count] : TopHosts(rows, 10)) {
    line.assign("   ");
    util::AppendMessageText(line, host);
    line.append(": ").append(std::to_string(count)).push_back('\n');
    Print(out, line);
  }
}

}  // namespace

void PrintTable(const Report& report, std::FILE* out) {
  size_t withPlugin = 0;
  for (const AnalysisResult& row : report.rows) withPlugin += row.HasPlugin ? 1 : 0;
  const size_t withoutPlugin = report.rows.size() - withPlugin;

  Print(out, "📊 Анализ репозитория\n" + Rule("═", 83));
  std::fprintf(out, "📦 Всего пакетов: %zu\n", report.rows.size());
  std::fprintf(out, "✅ С плагинами: %zu\n", withPlugin);
  std::fprintf(out, "❌ Без плагинов: %zu\n", withoutPlugin);
  std::fprintf(out, "🤖 Можно сгенерировать: %zu\n", report.generation.size());

  std::string line;
  if (!report.generation.empty()) {
    Print(out, "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81));
    for (const classify::DetectedPackage& pkg : report.generation) {
      // Null for a type that is not a registry's; the line then shows the GitHub repository.
      const upstream::RegistryKind* kind = upstream::RegistryKindOf(pkg.PackageType);
      PrintListLine(
          out, line, pkg.Name,
          kind != nullptr ? upstream::UpstreamLabel(*kind, pkg.UpstreamProject) : pkg.GitHubRepo);
    }
    Print(out, "\n💡 Запустите с флагом --generate для создания плагинов\n");
  }

  // BuildReport lists for generation just the rows without a plugin that can have one, so a
  // smaller count means the loop below finds a row. With 6 rows without a plugin and 5 listed, one
  // is left.
  if (report.generation.size() < withoutPlugin) {
    Print(out, "\n⚠️  Пакеты требующие ручной настройки:\n" +
                   Rule("─", 81));
    for (const AnalysisResult& row : report.rows) {
      if (row.HasPlugin || row.CanGeneratePlugin) continue;
      if (row.Reason == classify::ManualReason::kNone) {
        PrintListLine(out, line, row.PackageName, row.PackageType);
      } else {
        PrintListLine(out, line, row.PackageName,
                      row.PackageType + ": " + std::string(ReasonWords(row.Reason)));
      }
    }
  }
  PrintUnrecognised(out, report.unrecognised);
}

}  // namespace report
