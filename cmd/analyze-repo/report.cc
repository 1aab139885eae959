#include "cmd/analyze-repo/report.h"

#include <string_view>
#include <utility>

#include "cmd/analyze-repo/json_writer.h"
#include "internal/generator/recipe.h"
#include "internal/util/path.h"
#include "internal/util/text.h"

namespace report {

namespace {

// Collects output and hands it to the stream in large pieces: a report of
// tens of thousands of rows should cost a few writes, not one per line.
class Sink {
 public:
  explicit Sink(std::FILE* out) : out_(out) { buf_.reserve(kChunk + 4096); }
  ~Sink() { Flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  std::string& buf() { return buf_; }
  // Call between records, so one record never waits in two pieces.
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  void Flush() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), out_);
    buf_.clear();
  }
  std::FILE* out_;
  std::string buf_;
};

// The entry the plugin writer needs. The template fields are not part of the
// row, so they move; the row keeps the recipe's facts.
generator::DetectedPackage GenerationEntry(generator::DetectedPackage& pkg) {
  generator::DetectedPackage entry;
  entry.Name = pkg.Name;
  entry.Version = pkg.Version;
  entry.GitHubRepo = pkg.GitHubRepo;
  entry.PackageType = pkg.PackageType;
  entry.AssetPattern = std::move(pkg.AssetPattern);
  entry.URLTemplate = std::move(pkg.URLTemplate);
  entry.VersionPrefix = std::move(pkg.VersionPrefix);
  return entry;
}

// "%-25s" with the width counted in code points.
void AppendPadded(std::string& out, std::string_view name) {
  constexpr size_t kWidth = 25;
  out.append(name);
  const size_t runes = util::RuneCount(name);
  if (runes < kWidth) out.append(kWidth - runes, ' ');
}

void AppendListLine(std::string& out, std::string_view name, std::string_view value) {
  out += "📦 ";
  AppendPadded(out, name);
  out += " │ ";
  out.append(value);
  out.push_back('\n');
}

void AppendRule(std::string& out, std::string_view unit, int count) {
  for (int i = 0; i < count; ++i) out.append(unit);
  out.push_back('\n');
}

void AppendField(std::string& out, std::string_view key, std::string_view value) {
  out += ",\n    \"";
  out.append(key);
  out += "\": ";
  AppendJSONString(out, value);
}

void AppendRow(std::string& out, const AnalysisResult& row) {
  out += "  {\n    \"package_name\": ";
  AppendJSONString(out, row.PackageName);
  AppendField(out, "version", row.Version);
  if (!row.GitHubRepo.empty()) AppendField(out, "github_repo", row.GitHubRepo);
  if (!row.Sources.empty()) {
    out += ",\n    \"sources\": [";
    for (size_t i = 0; i < row.Sources.size(); ++i) {
      out += i == 0 ? "\n      " : ",\n      ";
      AppendJSONString(out, row.Sources[i]);
    }
    out += "\n    ]";
  }
  if (!row.Description.empty()) AppendField(out, "description", row.Description);
  if (!row.Homepage.empty()) AppendField(out, "homepage", row.Homepage);
  AppendField(out, "package_type", row.PackageType);
  out += row.HasPlugin ? ",\n    \"has_plugin\": true" : ",\n    \"has_plugin\": false";
  out += row.PluginGenerated ? ",\n    \"can_generate_plugin\": true\n  }"
                             : ",\n    \"can_generate_plugin\": false\n  }";
}

}  // namespace

PluginSet ListPlugins(const std::string& pluginsDir) {
  return generator::ListPluginDir(pluginsDir).names;
}

Report BuildReport(generator::ScanResult scan, const PluginSet& plugins) {
  Report rep;
  // The recipes the second group reads, chosen first so the rows are
  // allocated once. Only names with a plugin can collide, so only those
  // are remembered.
  std::vector<generator::RecipeEntry*> withPlugin;
  {
    std::unordered_set<std::string_view> taken;
    for (const generator::DetectedPackage& pkg : scan.packages) {
      if (plugins.contains(pkg.Name)) taken.insert(pkg.Name);
    }
    for (generator::RecipeEntry& recipe : scan.recipes) {
      if (plugins.contains(recipe.package) && taken.insert(recipe.package).second) {
        withPlugin.push_back(&recipe);
      }
    }
  }
  rep.rows.reserve(scan.packages.size() + withPlugin.size());

  for (generator::DetectedPackage& pkg : scan.packages) {
    const bool can = !pkg.GitHubRepo.empty() && pkg.PackageType == "github_release";
    const bool hasPlugin = plugins.contains(pkg.Name);
    if (!hasPlugin && can) rep.generation.push_back(GenerationEntry(pkg));
    rep.rows.push_back(AnalysisResult{
        .PackageName = std::move(pkg.Name),
        .Version = std::move(pkg.Version),
        .GitHubRepo = std::move(pkg.GitHubRepo),
        .Sources = std::move(pkg.Sources),
        .Description = std::move(pkg.Description),
        .Homepage = std::move(pkg.Homepage),
        .PackageType = std::move(pkg.PackageType),
        .HasPlugin = hasPlugin,
        .PluginGenerated = can,
    });
  }
  // What is left of the moved-from records goes before the recipes are read.
  scan.packages.clear();
  scan.packages.shrink_to_fit();

  // The scan already walked the checkout and kept every recipe entry, so the
  // second group comes from that listing rather than from a second walk.
  for (generator::RecipeEntry* recipe : withPlugin) {
    generator::PackageInfo info = generator::analyzePackageFile(recipe->path);
    rep.rows.push_back(AnalysisResult{
        .PackageName = std::move(recipe->package),
        .Version = std::move(info.Version),
        .GitHubRepo = {},
        .Sources = std::move(info.Sources),
        .Description = std::move(info.Description),
        .Homepage = {},
        .PackageType = "has_plugin",
        .HasPlugin = true,
        .PluginGenerated = false,
    });
  }
  return rep;
}

void PrintTable(const Report& report, std::FILE* out) {
  Sink sink(out);
  std::string& s = sink.buf();
  size_t withPlugin = 0;
  for (const AnalysisResult& row : report.rows) withPlugin += row.HasPlugin ? 1 : 0;
  const size_t withoutPlugin = report.rows.size() - withPlugin;

  s += "📊 Анализ репозитория\n";
  AppendRule(s, "═", 83);
  s += "📦 Всего пакетов: " + std::to_string(report.rows.size()) + "\n";
  s += "✅ С плагинами: " + std::to_string(withPlugin) + "\n";
  s += "❌ Без плагинов: " + std::to_string(withoutPlugin) + "\n";
  s += "🤖 Можно сгенерировать: " + std::to_string(report.generation.size()) +
       "\n";

  if (!report.generation.empty()) {
    s += "\n🎯 Пакеты для автогенерации:\n";
    AppendRule(s, "─", 81);
    for (const generator::DetectedPackage& pkg : report.generation) {
      AppendListLine(s, pkg.Name, pkg.GitHubRepo);
      sink.MaybeFlush();
    }
    s += "\n💡 Запустите с флагом --generate для создания плагинов\n";
  }

  if (report.generation.size() < withoutPlugin) {
    s += "\n⚠️  Пакеты требующие ручной настройки:\n";
    AppendRule(s, "─", 81);
    for (const AnalysisResult& row : report.rows) {
      if (row.HasPlugin || row.PluginGenerated) continue;
      AppendListLine(s, row.PackageName, row.PackageType);
      sink.MaybeFlush();
    }
  }
}

void PrintJSON(const Report& report, std::FILE* out) {
  if (report.rows.empty()) {
    std::fputs("null\n", out);
    return;
  }
  Sink sink(out);
  std::string& s = sink.buf();
  s += "[\n";
  for (size_t i = 0; i < report.rows.size(); ++i) {
    if (i > 0) s += ",\n";
    AppendRow(s, report.rows[i]);
    sink.MaybeFlush();
  }
  s += "\n]\n";
}

}  // namespace report
