#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "cmd/analyze-repo/report.h"
#include "internal/classify/classifier.h"
#include "tests/support/capture.h"

// What the report's tests share: records to feed it, what it writes, and
// pieces of the table as the tests expect them, written out literally.
namespace testing_support {

inline classify::DetectedPackage Pkg(std::string name, std::string repo, std::string type) {
  classify::DetectedPackage p;
  p.Name = std::move(name);
  p.GitHubRepo = std::move(repo);
  p.PackageType = std::move(type);
  return p;
}

inline report::AnalysisResult Row(std::string name, std::string type, bool hasPlugin, bool can) {
  report::AnalysisResult r;
  r.PackageName = std::move(name);
  r.PackageType = std::move(type);
  r.HasPlugin = hasPlugin;
  r.CanGeneratePlugin = can;
  return r;
}

inline std::string Rule(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s + "\n";
}

inline std::string Header(int total, int with, int without, int gen) {
  return "📊 Анализ репозитория\n" + Rule("═", 83) + "📦 Всего пакетов: " + std::to_string(total) +
         "\n✅ С плагинами: " + std::to_string(with) +
         "\n❌ Без плагинов: " + std::to_string(without) +
         "\n🤖 Можно сгенерировать: " + std::to_string(gen) + "\n";
}

}  // namespace testing_support
