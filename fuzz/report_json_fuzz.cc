// The report writers on rows made of arbitrary strings. Input: NUL-separated
// fields, eight per row: name, version, GitHub repository, description,
// homepage, type, flags (bit 0 of the first byte: has a plugin, bit 1: can be
// generated, bits 2-4 and bit 1 of the second byte: the reason a row without
// either gets no plugin; bit 0 of the second byte: a row of --all, the
// repository its download host) and the sources joined by 0x1F. The JSON must
// parse, hold every value (invalid UTF-8 as U+FFFD) under its key in order,
// the reason's code only where there is one, the download host only in rows
// of --all, leave out the empty optional fields and contain no raw "<", ">",
// "&", U+2028 or U+2029. The table must not crash, must list every row it
// counts, by its name as messages print it and with its reason's words, and
// every row of --all with its host, and must be UTF-8 without a control
// character but line feeds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/analyze-repo/json_report.h"
#include "cmd/analyze-repo/report.h"
#include "cmd/analyze-repo/table.h"
#include "fuzz/check.h"
#include "internal/upstream/registry.h"
#include "internal/util/escape.h"
#include "internal/util/text.h"

namespace {

using fuzz::Check;
using fuzz::Contains;
using Json = nlohmann::ordered_json;

constexpr size_t kFieldsPerRow = 8;

// The rows, with the generation list the report builder would make of them.
report::Report MakeInput(std::string_view input) {
  report::Report rep;
  if (input.empty()) return rep;
  std::vector<std::string> fields = fuzz::Split(input, '\0');
  while (fields.size() % kFieldsPerRow != 0) fields.emplace_back();
  for (size_t i = 0; i < fields.size(); i += kFieldsPerRow) {
    report::AnalysisResult row;
    row.PackageName = fields[i];
    row.Version = fields[i + 1];
    row.GitHubRepo = fields[i + 2];
    row.Description = fields[i + 3];
    row.Homepage = fields[i + 4];
    row.PackageType = fields[i + 5];
    const unsigned flags =
        fields[i + 6].empty() ? 0u : static_cast<unsigned char>(fields[i + 6][0]);
    const unsigned more =
        fields[i + 6].size() < 2 ? 0u : static_cast<unsigned char>(fields[i + 6][1]);
    if (!fields[i + 7].empty()) row.Sources = fuzz::Split(fields[i + 7], '\x1f');
    if ((more & 1u) != 0) {
      row.PackageType = report::kUnrecognised;
      row.DownloadHost = std::move(row.GitHubRepo);
      row.GitHubRepo.clear();
      row.HasPlugin = (flags & 1u) != 0;
      rep.unrecognised.push_back(std::move(row));
      continue;
    }
    // Bit 5: a registry row (bits 6 and 7 its kind), the repository field its project.
    if ((flags & 0x20u) != 0) {
      const std::span<const upstream::RegistryKind* const> kinds = upstream::RegistryKinds();
      row.PackageType = std::string(kinds[(flags >> 6) % kinds.size()]->type);
      row.UpstreamProject = std::move(row.GitHubRepo);
      row.GitHubRepo.clear();
    }
    row.HasPlugin = (flags & 1u) != 0;
    row.CanGeneratePlugin = (flags & 2u) != 0;
    // Only a row without a plugin that cannot get one has a reason.
    if (!row.HasPlugin && !row.CanGeneratePlugin) {
      const unsigned reason = ((flags >> 2) & 7u) | ((more & 2u) << 2);
      row.Reason = static_cast<classify::ManualReason>(reason % 9);
    }
    if (!row.HasPlugin && row.CanGeneratePlugin) {
      classify::DetectedPackage pkg;
      pkg.Name = row.PackageName;
      pkg.GitHubRepo = row.GitHubRepo;
      pkg.PackageType = row.PackageType;
      pkg.UpstreamProject = row.UpstreamProject;
      rep.generation.push_back(std::move(pkg));
    }
    rep.rows.push_back(std::move(row));
  }
  return rep;
}

template <typename Print>
std::string Capture(Print print) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  Check(f != nullptr, "open_memstream");
  print(f);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

void CheckString(const Json& obj, const char* key, const std::string& want, bool optional) {
  if (optional && want.empty()) {
    Check(!obj.contains(key), "an empty optional field is left out", key);
    return;
  }
  Check(obj.contains(key) && obj[key].is_string(), "a string field is present", key);
  Check(obj[key].get<std::string>() == fuzz::ReplaceInvalidUTF8(want),
        "a string reads back as written", obj[key].get<std::string>());
}

void CheckJSON(const report::Report& rep) {
  std::vector<const report::AnalysisResult*> rows;
  for (const report::AnalysisResult& row : rep.rows) rows.push_back(&row);
  for (const report::AnalysisResult& row : rep.unrecognised) rows.push_back(&row);
  const std::string out = Capture([&](std::FILE* f) { report::PrintJSON(rep, f); });
  for (std::string_view raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    Check(!Contains(out, raw), "no raw HTML-sensitive character or line separator", out);
  }
  Check(out.ends_with("\n") && !out.ends_with("\n\n"), "output ends with one line feed", out);
  if (rows.empty()) {
    Check(out == "null\n", "no rows print null", out);
    return;
  }
  const Json doc = Json::parse(out, nullptr, false);
  Check(!doc.is_discarded(), "output parses as JSON", out);
  Check(doc.is_array() && doc.size() == rows.size(), "one element per row", out);

  static const std::vector<std::string> kAllKeys = {
      "package_name",     "version",    "github_repo",         "sources",
      "description",      "homepage",   "package_type",        "download_host",
      "upstream_project", "has_plugin", "can_generate_plugin", "manual_reason"};
  for (size_t i = 0; i < rows.size(); ++i) {
    const report::AnalysisResult& row = *rows[i];
    const Json& obj = doc[i];
    Check(obj.is_object(), "a row is an object");
    std::vector<std::string> keys;
    for (const auto& item : obj.items()) keys.push_back(item.key());
    std::vector<std::string> want;
    for (const std::string& key : kAllKeys) {
      if (obj.contains(key)) want.push_back(key);
    }
    Check(keys == want, "keys come in the documented order");

    CheckString(obj, "package_name", row.PackageName, false);
    CheckString(obj, "version", row.Version, false);
    CheckString(obj, "github_repo", row.GitHubRepo, true);
    CheckString(obj, "description", row.Description, true);
    CheckString(obj, "homepage", row.Homepage, true);
    CheckString(obj, "package_type", row.PackageType, false);
    CheckString(obj, "upstream_project", row.UpstreamProject, true);
    if (row.PackageType == report::kUnrecognised) {
      CheckString(obj, "download_host", row.DownloadHost, false);
    } else {
      Check(!obj.contains("download_host"), "only a row of --all has a download host");
    }
    if (row.Sources.empty()) {
      Check(!obj.contains("sources"), "an empty source list is left out");
    } else {
      Check(obj.contains("sources") && obj["sources"].is_array() &&
                obj["sources"].size() == row.Sources.size(),
            "every source is listed");
      for (size_t j = 0; j < row.Sources.size(); ++j) {
        const Json& s = obj["sources"][j];
        Check(s.is_string() && s.get<std::string>() == fuzz::ReplaceInvalidUTF8(row.Sources[j]),
              "a source reads back as written");
      }
    }
    Check(obj.contains("has_plugin") && obj["has_plugin"].is_boolean() &&
              obj["has_plugin"].get<bool>() == row.HasPlugin,
          "has_plugin is the row's flag");
    Check(obj.contains("can_generate_plugin") && obj["can_generate_plugin"].is_boolean() &&
              obj["can_generate_plugin"].get<bool>() == row.CanGeneratePlugin,
          "can_generate_plugin is the row's flag");
    if (row.Reason == classify::ManualReason::kNone) {
      Check(!obj.contains("manual_reason"), "only a row with a reason has manual_reason");
    } else {
      Check(obj.contains("manual_reason") &&
                obj["manual_reason"] == std::string(classify::ReasonCode(row.Reason)),
            "manual_reason is the reason's code");
    }
  }
}

void CheckTable(const report::Report& in) {
  const std::string out = Capture([&](std::FILE* f) { report::PrintTable(in, f); });
  Check(out.starts_with("📊 Анализ репозитория\n"), "the table starts with its title", out);
  Check(Contains(out, "📦 Всего пакетов: " + std::to_string(in.rows.size()) + "\n"),
        "the table counts every row", out);
  for (const classify::DetectedPackage& pkg : in.generation) {
    const upstream::RegistryKind* kind = upstream::RegistryKindOf(pkg.PackageType);
    const std::string upstream =
        kind != nullptr ? upstream::UpstreamLabel(*kind, pkg.UpstreamProject) : pkg.GitHubRepo;
    Check(Contains(out, " │ " + util::MessageText(upstream) + "\n"),
          "a package to generate is listed with its upstream", upstream);
  }
  for (const report::AnalysisResult& row : in.rows) {
    if (row.HasPlugin) continue;
    Check(Contains(out, util::MessageText(row.PackageName)), "a row without a plugin is listed",
          row.PackageName);
    if (row.Reason != classify::ManualReason::kNone) {
      const std::string kind =
          row.PackageType + ": " + std::string(classify::ReasonWords(row.Reason));
      Check(Contains(out, " │ " + util::MessageText(kind) + "\n"), "a reason is said in words",
            kind);
    }
  }
  for (const report::AnalysisResult& row : in.unrecognised) {
    const std::string host = row.DownloadHost.empty() ? "нет адреса загрузки" : row.DownloadHost;
    Check(Contains(out, util::MessageText(row.PackageName)) &&
              Contains(out, " │ " + util::MessageText(host) + "\n"),
          "a row of --all is listed with its download host", row.PackageName);
  }
  Check(util::IsValidUTF8(out), "the table is UTF-8, every stray byte escaped", out);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    const bool c1 = c == 0xC2 && i + 1 < out.size() &&
                    static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    Check((c >= 0x20 && c != 0x7F && !c1) || c == '\n', "the table holds no control character",
          out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const report::Report in = MakeInput(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckJSON(in);
  CheckTable(in);
  return 0;
}
