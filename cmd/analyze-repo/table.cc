#include "cmd/analyze-repo/table.h"

#include <string>
#include <string_view>

#include "internal/upstream/registry.h"
#include "internal/util/escape.h"
#include "internal/util/text.h"

namespace report {

namespace {

void Print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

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
  const size_t runes = util::RuneCount(std::string_view(line).substr(nameStart));
  if (runes < kWidth) line.append(kWidth - runes, ' ');
  line.append(" │ ");
  util::AppendMessageText(line, value);
  line.push_back('\n');
  Print(out, line);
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
      const upstream::RegistryKind* kind = upstream::RegistryKindOf(pkg.PackageType);
      PrintListLine(
          out, line, pkg.Name,
          kind != nullptr ? upstream::UpstreamLabel(*kind, pkg.UpstreamProject) : pkg.GitHubRepo);
    }
    Print(out, "\n💡 Запустите с флагом --generate для создания плагинов\n");
  }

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
}

}  // namespace report
