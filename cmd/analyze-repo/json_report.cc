/*
 * Builds the report's JSON by hand, one row at a time: PrintJSON has AppendRow fill a string with
 * one object and passes it to the stream before starting the next. Commas go ahead of what they
 * separate, so no step needs to know whether anything follows.
 */
#include "cmd/analyze-repo/json_report.h"

#include <string>
#include <string_view>

#include "internal/util/escape.h"

namespace report {

namespace {

// `member` is what stands before the value, `,\n    "KEY": `, whole: one
// append a field instead of three (a fifth of the JSON report's writing).
void AppendField(std::string& out, std::string_view member, std::string_view value) {
  // Copied unescaped, so it must already be valid JSON; only the value is escaped.
  out.append(member);
  util::AppendJSONString(out, value);
}

void AppendRow(std::string& out, const AnalysisResult& row) {
  // Written unconditionally and without a comma, so later fields can each bring their own
  // whichever optional ones are skipped.
  out += "  {\n    \"package_name\": ";
  util::AppendJSONString(out, row.PackageName);
  AppendField(out, ",\n    \"version\": ", row.Version);
  if (!row.GitHubRepo.empty()) AppendField(out, ",\n    \"github_repo\": ", row.GitHubRepo);
  if (!row.Sources.empty()) {
    out += ",\n    \"sources\": [";
    for (size_t i = 0; i < row.Sources.size(); ++i) {
      out += i == 0 ? "\n      " : ",\n      ";
      util::AppendJSONString(out, row.Sources[i]);
    }
    out += "\n    ]";
  }
  if (!row.Description.empty()) AppendField(out, ",\n    \"description\": ", row.Description);
  if (!row.Homepage.empty()) AppendField(out, ",\n    \"homepage\": ", row.Homepage);
  AppendField(out, ",\n    \"package_type\": ", row.PackageType);
  // Depends on the type alone: an empty host is still written, as "".
  if (row.PackageType == kUnrecognised)
    AppendField(out, ",\n    \"download_host\": ", row.DownloadHost);
  if (!row.UpstreamProject.empty())
    AppendField(out, ",\n    \"upstream_project\": ", row.UpstreamProject);
  out += row.HasPlugin ? ",\n    \"has_plugin\": true" : ",\n    \"has_plugin\": false";
  out += row.CanGeneratePlugin ? ",\n    \"can_generate_plugin\": true"
                               : ",\n    \"can_generate_plugin\": false";
  if (row.Reason != classify::ManualReason::kNone) {
    AppendField(out, ",\n    \"manual_reason\": ", classify::ReasonCode(row.Reason));
  }
  out += "\n  }";
}

}  // namespace

void PrintJSON(const Report& report, std::FILE* out) {
  // The opening bracket comes only with a first row, so without this the output would be a lone
  // "]".
  if (report.rows.empty() && report.unrecognised.empty()) {
    std::fputs("null\n", out);
    return;
  }
  std::string text;
  bool first = true;
  // `first` spans both lists: with no `rows`, the first unrecognised row opens the array.
  for (const std::deque<AnalysisResult>* rows : {&report.rows, &report.unrecognised}) {
    for (const AnalysisResult& row : *rows) {
      text = first ? "[\n" : ",\n";
      first = false;
      AppendRow(text, row);
      std::fwrite(text.data(), 1, text.size(), out);
    }
  }
  std::fputs("\n]\n", out);
}

}  // namespace report
