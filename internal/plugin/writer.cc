#include "internal/plugin/writer.h"

#include <optional>

#include "internal/plugin/plugin_file.h"
#include "internal/plugin/plugin_template.h"
#include "internal/plugin/starlark_text.h"
#include "internal/plugin/temporary_files.h"
#include "internal/upstream/github.h"
#include "internal/upstream/registry.h"
#include "internal/util/escape.h"
#include "internal/util/path.h"

namespace plugin {

namespace {

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

// The common names ("-", ".") are the frequent case of the rule; every other
// byte would break the identifier as well ("gtk+", "c++", UTF-8 letters).
std::string FunctionNameOf(std::string_view packageName) { return IdentifierText(packageName); }

std::string determineSchedule(const classify::DetectedPackage& pkg) {
  if (pkg.Name.ends_with("-bin")) return "Запуск проверки каждые 6 часов";
  if (pkg.Name.contains("lib") || pkg.Name.contains("cmake")) {
    return "Запуск проверки каждую неделю";
  }
  return "Запуск проверки каждый день";
}

std::string generateScheduleCalls(std::string_view functionName, std::string_view schedule) {
  const std::string fn = "(check_" + std::string(functionName) + ")";
  if (schedule.contains("6 часов")) {
    std::string calls;
    for (int i = 0; i < 6; ++i) {
      if (i > 0) calls += "\n";
      calls += "run_every.hour" + fn;
    }
    return calls;
  }
  if (schedule.contains("день")) return "run_every.day" + fn;
  if (schedule.contains("неделю")) return "run_every.week" + fn;
  return "run_every.day" + fn;
}

std::string generateURLPattern(const classify::DetectedPackage& pkg) {
  if (!pkg.URLTemplate.empty()) return "";
  const std::string prefix =
      std::string(upstream::kHTTPS) + std::string(upstream::kGitHubHostPattern);
  if (pkg.GitHubRepo == "telegramdesktop/tdesktop") {
    return prefix + "/telegramdesktop/tdesktop/releases/download/[^/]+/tsetup\\.[0-9.]+\\.tar\\.xz";
  }
  if (pkg.GitHubRepo == "obsidianmd/obsidian-releases") {
    return prefix +
           "/obsidianmd/obsidian-releases/releases/download/[^/]+/Obsidian-[0-9.]+\\.AppImage";
  }
  // The address ends at white space, a quote or the ")" of an unquoted
  // array; ".*" would take the closing quote and bracket of the line with it.
  return prefix + "/" + ReplaceAll(pkg.GitHubRepo, "/", "\\/") +
         "/releases/download/[^/]+/[^\\s\\\"')]*";
}

PluginTemplate PluginTemplateFor(const std::string& repoName,
                                 const classify::DetectedPackage& pkg) {
  PluginTemplate data;
  data.PackageName = pkg.Name;
  data.FunctionName = FunctionNameOf(pkg.Name);
  data.Repository = repoName;
  data.GitHubRepo = pkg.GitHubRepo;
  data.AssetPattern = pkg.AssetPattern;
  data.URLTemplate = ReplaceAll(pkg.URLTemplate, "{repo}", pkg.GitHubRepo);
  data.URLPattern = generateURLPattern(pkg);
  data.VersionPrefix = pkg.VersionPrefix;
  if (upstream::RegistryKindOf(pkg.PackageType) != nullptr) {
    data.Registry = pkg.PackageType;
    data.UpstreamProject = pkg.UpstreamProject;
  } else if (!pkg.DownloadAddress.empty() && pkg.VersionPrefix.empty()) {
    // A prefix learned from the recipe's address may be empty: the tag is
    // then the version as it is, "v" included.
    data.TagIsVersion = "yes";
  }
  data.Schedule = determineSchedule(pkg);
  data.ScheduleCalls = generateScheduleCalls(data.FunctionName, data.Schedule);
  return data;
}

namespace {

util::Result<WrittenPlugin> WritePlugin(PluginFiles& files, const PluginGenerator& gen,
                                        const std::string& repoName,
                                        const classify::DetectedPackage& pkg) {
  return files.Write(util::JoinPath({gen.pluginsDir(), pkg.Name + ".star"}),
                     RenderPlugin(gen.pluginTemplate(), PluginTemplateFor(repoName, pkg)));
}

// The plugin in place, and the hidden name of it that Place could not remove.
void ReportGenerated(std::FILE* out, const WrittenPlugin& plugin,
                     const std::optional<util::Error>& left) {
  std::fprintf(out, "✅ Generated plugin: %s\n", util::MessageText(plugin.path).c_str());
  if (left) {
    std::fprintf(out, "Warning: failed to remove temporary file %s: %s\n",
                 util::MessageText(plugin.temporary).c_str(),
                 util::MessageText(left->message).c_str());
  }
}

}  // namespace

util::Result<void> GeneratePlugin(const PluginGenerator& gen, const std::string& repoName,
                                  const classify::DetectedPackage& pkg, std::FILE* out) {
  PluginFiles files;
  const WrittenPlugin plugin = TRY(WritePlugin(files, gen, repoName, pkg));
  files.Sync();
  const std::optional<util::Error> left = TRY(files.Place(plugin));
  ReportGenerated(out, plugin, left);
  return {};
}

// Every plugin is written before one sync covers them all and before any
// takes its name: a sync per plugin would make --generate ten times slower.
void RunGeneration(const PluginGenerator& gen, const std::string& repoName,
                   const std::vector<classify::DetectedPackage>& packages, std::FILE* out) {
  std::fprintf(out, "\n🚀 Generating %zu missing plugins...\n", packages.size());
  if (const int removed = RemoveStaleTemporaries(gen.pluginsDir()); removed != 0) {
    std::fprintf(out, "🧹 Removed %d temporary files left by an interrupted run\n", removed);
  }
  PluginFiles files;
  std::vector<util::Result<WrittenPlugin>> written;
  written.reserve(packages.size());
  for (const classify::DetectedPackage& pkg : packages)
    written.push_back(WritePlugin(files, gen, repoName, pkg));
  files.Sync();
  for (size_t i = 0; i < packages.size(); ++i) {
    util::Result<std::optional<util::Error>> result =
        written[i] ? files.Place(*written[i]) : std::unexpected(std::move(written[i]).error());
    if (result) {
      ReportGenerated(out, *written[i], *result);
    } else {
      std::fprintf(out, "❌ Error generating plugin for %s: %s\n",
                   util::MessageText(packages[i].Name).c_str(),
                   util::MessageText(result.error().message).c_str());
    }
  }
  std::fprintf(out, "✅ Plugin generation completed!\n");
}

}  // namespace plugin
