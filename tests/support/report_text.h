#pragma once

#include <string>
#include <string_view>

// Pieces of the table report as the tests expect them, written out literally.
namespace testing_support {

inline std::string Rule(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s + "\n";
}

inline std::string Header(int total, int with, int without, int gen) {
  return "📊 Анализ репозитория\n" + Rule("═", 83) + "📦 Всего пакетов: " + std::to_string(total) +
         "\n✅ С плагинами: " + std::to_string(with) + "\n❌ Без плагинов: " + std::to_string(without) +
         "\n🤖 Можно сгенерировать: " + std::to_string(gen) + "\n";
}

}  // namespace testing_support
