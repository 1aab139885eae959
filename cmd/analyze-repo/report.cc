#include "cmd/analyze-repo/report.h"

namespace report {

std::unordered_set<std::string> ListPlugins(const std::string&) { return {}; }

Report BuildReport(generator::ScanResult, const std::unordered_set<std::string>&) { return {}; }

void PrintTable(const Report&, std::FILE*) {}
void PrintJSON(const Report&, std::FILE*) {}

}  // namespace report
