/*
 * Turns detected packages into plugin scripts on disk in two passes: scripts are first rendered
 * and written under hidden names, then, after one shared sync, each takes its final path. Results
 * are matched to packages by index between the passes. A failure is printed for its package and
 * the loop goes on; the caller gets no status back.
 */
#include "internal/plugin/writer.h"

#include <optional>

#include "internal/plugin/plugin_file.h"
#include "internal/plugin/plugin_template.h"
#include "internal/plugin/temporary_files.h"
#include "internal/util/escape.h"
#include "internal/util/path.h"

namespace plugin {

namespace {

util::Result<WrittenPlugin> WritePlugin(PluginFiles& files, const PluginGenerator& gen,
                                        const std::string& repoName,
                                        const classify::DetectedPackage& pkg) {
  // The ".star" ending also serves the cleanup: for "foo", TemporaryTemplate gives
  // ".foo.star.XXXXXX", which IsTemporaryName recognises by that ending.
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

// Every plugin is written before one sync covers them all and before any
// takes its name: a sync per plugin would cost many times the run
// (bench/README.md).
void RunGeneration(const PluginGenerator& gen, const std::string& repoName,
                   const std::vector<classify::DetectedPackage>& packages, std::FILE* out) {
  std::fprintf(out, "\n🚀 Generating %zu missing plugins...\n", packages.size());
  // Zero also covers a directory that could not be opened, so that case prints nothing here.
  if (const int removed = RemoveStaleTemporaries(gen.pluginsDir()); removed != 0) {
    std::fprintf(out, "🧹 Removed %d temporary files left by an interrupted run\n", removed);
  }
  PluginFiles files;
  std::vector<util::Result<WrittenPlugin>> written;
  written.reserve(packages.size());
  // A failed write still adds an entry, which keeps written[i] in step with packages[i].
  for (const classify::DetectedPackage& pkg : packages)
    written.push_back(WritePlugin(files, gen, repoName, pkg));
  files.Sync();
  for (size_t i = 0; i < packages.size(); ++i) {
    // Three outcomes: an error (not written or not placed), a value holding an error (placed,
    // hidden name left), or an empty value (placed cleanly).
    util::Result<std::optional<util::Error>> result =
        written[i] ? files.Place(*written[i]) : std::unexpected(std::move(written[i]).error());
    // Success here implies written[i] holds a plugin, so dereferencing it is valid.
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
