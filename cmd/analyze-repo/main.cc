// analyze-repo: reports which packages of a repository checkout have an
// updater plugin, and writes the missing ones on request.

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cmd/analyze-repo/options.h"
#include "cmd/analyze-repo/report.h"
#include "internal/config/config.h"
#include "internal/generator/generator.h"
#include "internal/generator/writer.h"
#include "internal/util/error.h"
#include "internal/util/file.h"

namespace {

int Fatal(const char* label, const util::Error& error) {
  std::fprintf(stdout, "%s: %s\n", label, error.message.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything goes to standard output; buffer it in large pieces.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  const std::string program = argc > 0 ? argv[0] : "analyze-repo";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  options::ParseResult parsed = options::ParseOptions(args);
  if (parsed.status != options::ParseResult::Status::kOk) {
    std::string usage = options::UsageText(program);
    if (parsed.status == options::ParseResult::Status::kHelp) {
      std::fwrite(usage.data(), 1, usage.size(), stderr);
      std::fputs("help requested\n", stdout);
    } else {
      std::string text = parsed.error + "\n" + usage;
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fwrite(parsed.error.data(), 1, parsed.error.size(), stdout);
      std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return 2;
  }
  const options::Options& opts = parsed.options;

  int configFd = ::open(opts.config.c_str(), O_RDONLY | O_CLOEXEC);
  if (configFd < 0) {
    return Fatal("Error opening config file", util::SystemError("open", opts.config, errno));
  }
  util::Result<std::string> document = util::ReadAll(configFd, opts.config);
  if (!document) return Fatal("Error decoding config file", document.error());
  util::Result<config::Config> cfg = config::DecodeConfig(*document);
  if (!cfg) return Fatal("Error decoding config file", cfg.error());

  util::Result<generator::PluginGenerator> gen =
      generator::NewPluginGenerator(*cfg, opts.pluginDir);
  if (!gen) return Fatal("Error creating plugin generator", gen.error());

  // The report is made while the scan walks the checkout. JSON rows are
  // held until the walk is through, since its warnings come first.
  const bool json = opts.format == "json";
  std::optional<report::JSONRows> rows;
  report::RowSink onRow;
  if (json) {
    rows.emplace(stdout, /*hold=*/true);
    onRow = [&rows](const report::AnalysisResult& row) { rows->Add(row); };
  }
  report::ReportBuilder builder(std::move(onRow), /*lists=*/!json || opts.generate);
  generator::ScanOptions scanOptions{
      // Only the JSON report shows the rows of packages with a plugin; the
      // table just counts them.
      .readPluginRecipes = json,
      .onPackage = [&builder](generator::DetectedPackage&& pkg,
                              bool listed) { builder.AddPackage(std::move(pkg), listed); },
  };
  util::Result<generator::ScanResult> scan = gen->ScanRepository(opts.repo, stdout, scanOptions);
  if (!scan) return Fatal("Error scanning repository", scan.error());

  if (rows) rows->Release();
  const report::Report rep = builder.Finish(scan->recipes, scan->plugins);
  if (rows) {
    rows->Finish();
  } else {
    report::PrintTable(rep, stdout);
  }

  if (opts.generate) {
    generator::RunGeneration(
        *gen, opts.repo, rep.generation.size(),
        [&rep](size_t i) { return report::PackageOf(rep.generation[i]); }, stdout);
  }

  ::close(configFd);
  std::fflush(stdout);
  return 0;
}
