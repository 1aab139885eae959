#include "cmd/analyze-repo/report.h"

#include <string_view>
#include <utility>

#include "cmd/analyze-repo/json_writer.h"
#include "cmd/analyze-repo/packed_row.h"
#include "internal/generator/recipe.h"
#include "internal/util/path.h"
#include "internal/util/text.h"

namespace report {

namespace {

// Output goes to the stream in pieces of about this size: a report of tens
// of thousands of rows should cost a few writes, not one per line.
constexpr size_t kChunk = 1 << 16;

// Collects output and hands it to the stream in large pieces.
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
  void Flush() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), out_);
    buf_.clear();
  }
  std::FILE* out_;
  std::string buf_;
};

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

bool CanGenerate(const generator::DetectedPackage& pkg) {
  return !pkg.GitHubRepo.empty() && pkg.PackageType == "github_release";
}

}  // namespace

generator::DetectedPackage PackageOf(const GenerationEntry& entry) {
  generator::DetectedPackage pkg;
  pkg.Name = entry.Name;
  pkg.GitHubRepo = entry.GitHubRepo;
  pkg.PackageType = "github_release";
  pkg.AssetPattern = entry.AssetPattern;
  pkg.URLTemplate = entry.URLTemplate;
  pkg.VersionPrefix = entry.VersionPrefix;
  return pkg;
}

PluginSet ListPlugins(const std::string& pluginsDir) {
  return generator::ListPluginDir(pluginsDir).names;
}

ReportBuilder::ReportBuilder(RowSink onRow, bool lists) : onRow_(std::move(onRow)), lists_(lists) {}

void ReportBuilder::AddPackage(generator::DetectedPackage&& pkg, bool hasPlugin) {
  const bool can = CanGenerate(pkg);
  ++rep_.rows;
  if (hasPlugin) {
    ++rep_.withPlugin;
    taken_.insert(pkg.Name);
  } else if (lists_ && can) {
    rep_.generation.push_back(GenerationEntry{
        .Name = pkg.Name,
        .GitHubRepo = pkg.GitHubRepo,
        .AssetPattern = std::move(pkg.AssetPattern),
        .URLTemplate = std::move(pkg.URLTemplate),
        .VersionPrefix = std::move(pkg.VersionPrefix),
    });
  } else if (lists_) {
    rep_.manual.push_back(ManualRow{.PackageName = pkg.Name, .PackageType = pkg.PackageType});
  }
  if (!onRow_) return;
  onRow_(AnalysisResult{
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

Report ReportBuilder::Finish(std::vector<generator::RecipeEntry>& recipes,
                             const PluginSet& plugins) {
  // The scan already walked the checkout and kept every recipe entry of a
  // package with a plugin, so the second group comes from those entries
  // rather than from a second walk. The first entry of a name makes its row.
  taken_.reserve(taken_.size() + recipes.size());
  for (generator::RecipeEntry& recipe : recipes) {
    if (!plugins.contains(recipe.package) || !taken_.insert(recipe.package)) continue;
    ++rep_.rows;
    ++rep_.withPlugin;
    if (!onRow_) continue;
    generator::PackageInfo info =
        recipe.info ? std::move(*recipe.info) : generator::analyzePackageFile(recipe.path);
    onRow_(AnalysisResult{
        .PackageName = recipe.package,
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
  return std::move(rep_);
}

Report BuildReport(generator::ScanResult scan, const PluginSet& plugins, const RowSink& onRow) {
  ReportBuilder builder(onRow, true);
  for (generator::DetectedPackage& pkg : scan.packages) {
    const bool hasPlugin = plugins.contains(pkg.Name);
    builder.AddPackage(std::move(pkg), hasPlugin);
  }
  return builder.Finish(scan.recipes, plugins);
}

void PrintTable(const Report& report, std::FILE* out) {
  Sink sink(out);
  std::string& s = sink.buf();
  const size_t withoutPlugin = report.rows - report.withPlugin;

  s += "📊 Анализ репозитория\n";
  AppendRule(s, "═", 83);
  s += "📦 Всего пакетов: " + std::to_string(report.rows) + "\n";
  s += "✅ С плагинами: " + std::to_string(report.withPlugin) + "\n";
  s += "❌ Без плагинов: " + std::to_string(withoutPlugin) + "\n";
  s += "🤖 Можно сгенерировать: " + std::to_string(report.generation.size()) +
       "\n";

  if (!report.generation.empty()) {
    s += "\n🎯 Пакеты для автогенерации:\n";
    AppendRule(s, "─", 81);
    for (const GenerationEntry& entry : report.generation) {
      AppendListLine(s, entry.Name, entry.GitHubRepo);
      sink.MaybeFlush();
    }
    s += "\n💡 Запустите с флагом --generate для создания плагинов\n";
  }

  if (report.generation.size() < withoutPlugin) {
    s += "\n⚠️  Пакеты требующие ручной настройки:\n";
    AppendRule(s, "─", 81);
    for (const ManualRow& row : report.manual) {
      AppendListLine(s, row.PackageName, row.PackageType);
      sink.MaybeFlush();
    }
  }
}

JSONRows::JSONRows(std::FILE* out, bool hold) : out_(out), holding_(hold) {
  buf_.reserve(kChunk + 4096);
}

JSONRows::~JSONRows() {
  if (!holding_) Finish();
}

void JSONRows::Add(const AnalysisResult& row) {
  if (!holding_) {
    Write(row);
    return;
  }
  // Pieces of about a chunk, so a held report of megabytes is never copied
  // to grow; a row never spans two.
  if (held_.empty() || held_.back().size() >= kChunk) {
    held_.emplace_back().reserve(kChunk + 4096);
  }
  PackRow(held_.back(), row);
}

void JSONRows::Write(const AnalysisResult& row) {
  buf_ += written_ == 0 ? "[\n" : ",\n";
  AppendRow(buf_, row);
  ++written_;
  if (buf_.size() >= kChunk) Flush();
}

void JSONRows::Release() {
  if (!holding_) return;
  holding_ = false;
  AnalysisResult row;  // one record for all, its strings reused
  for (std::string& piece : held_) {
    for (std::string_view in = piece; UnpackRow(in, row);) Write(row);
    std::string().swap(piece);
  }
  held_.clear();
  held_.shrink_to_fit();
}

void JSONRows::Finish() {
  if (finished_) return;
  Release();
  finished_ = true;
  buf_ += written_ == 0 ? "null\n" : "\n]\n";
  Flush();
}

void JSONRows::Flush() {
  if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), out_);
  buf_.clear();
}

}  // namespace report
