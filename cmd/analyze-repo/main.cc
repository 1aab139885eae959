// analyze-repo: reports which packages of a repository checkout have an
// updater plugin, and writes the missing ones on request.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cmd/analyze-repo/checked_output.h"
#include "cmd/analyze-repo/json_report.h"
#include "cmd/analyze-repo/options.h"
#include "cmd/analyze-repo/report.h"
#include "cmd/analyze-repo/standard_fds.h"
#include "cmd/analyze-repo/table.h"
#include "internal/config/config.h"
#include "internal/plugin/generator.h"
#include "internal/plugin/writer.h"
#include "internal/scan/plugin_dir.h"
#include "internal/scan/scan.h"
#include "internal/util/error.h"
#include "internal/util/escape.h"
#include "internal/util/file.h"

namespace {

int Fatal(std::FILE* out, const char* label, const util::Error& error) {
  std::fprintf(out, "%s: %s\n", label, util::MessageText(error.message).c_str());
  return 1;
}

// The option parser's message and the usage on standard error, the message
// (or that help was asked for) once more on standard output.
int CommandLineError(const options::ParseResult& parsed, const std::string& program,
                     std::FILE* out) {
  const std::string usage = options::UsageText(program);
  if (parsed.status == options::ParseResult::Status::kHelp) {
    std::fputs(usage.c_str(), stderr);
    std::fputs("help requested\n", out);
  } else {
    std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), usage.c_str());
    std::fprintf(out, "%s\n", parsed.error.c_str());
  }
  return 2;
}

// The run from the options to the end of the generation; its exit status.
int Run(int argc, char** argv, std::FILE* out) {
  const std::string program = argc > 0 ? argv[0] : "analyze-repo";
  const options::ParseResult parsed =
      options::ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (parsed.status != options::ParseResult::Status::kOk) {
    return CommandLineError(parsed, program, out);
  }
  const options::Options& opts = parsed.options;
  // A bug report names the build; nothing of the run is read for that.
  if (opts.version) {
    std::fputs(options::VersionText().c_str(), out);
    return 0;
  }

  // The configuration file stays open for the whole run.
  const util::UniqueFd configFd(
      util::RetryInterrupted([&] { return ::open(opts.config.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (configFd.get() < 0) {
    return Fatal(out, "Error opening config file", util::SystemError("open", opts.config, errno));
  }
  // One byte past the limit is enough for the decoder to refuse the file.
  util::Result<std::string> document =
      util::ReadAll(configFd.get(), opts.config, config::kMaxDocumentSize);
  if (!document) return Fatal(out, "Error decoding config file", document.error());
  const util::Result<config::Config> cfg = config::DecodeConfig(*document);
  if (!cfg) return Fatal(out, "Error decoding config file", cfg.error());

  const util::Result<plugin::PluginGenerator> gen =
      plugin::NewPluginGenerator(*cfg, opts.pluginDir);
  if (!gen) return Fatal(out, "Error creating plugin generator", gen.error());

  // Listed once, whole: a listing that may lack a plugin would have it
  // reported missing and written anew.
  util::Result<scan::PluginListing> plugins = scan::ListPluginDir(gen->pluginsDir());
  if (!plugins) return Fatal(out, "Error reading plugin directory", plugins.error());

  util::Result<scan::ScanResult> scan = scan::ScanRepository(
      gen->reposDir(), opts.repo, gen->pluginsDir(), std::move(*plugins), out, opts.all);
  if (!scan) return Fatal(out, "Error scanning repository", scan.error());

  // The rows are freed by the end of the process, at once: destroying them
  // one by one took 8% of a run (bench/README.md). Held here, they are no leak.
  static const report::Report* kept = nullptr;
  kept = new report::Report(report::BuildReport(std::move(*scan), opts.repo));
  const report::Report& rep = *kept;
  if (opts.format == "json") {
    report::PrintJSON(rep, out);
  } else {
    report::PrintTable(rep, out);
  }

  if (opts.generate) plugin::RunGeneration(*gen, opts.repo, rep.generation, out);

  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head -1`) must not end the run between two
  // plugins: the output is then lost like any other, a write error, and the
  // generation goes on to its end.
  std::signal(SIGPIPE, SIG_IGN);
  const util::Result<bool> outClosed = driver::OpenClosedStandardFds();
  if (!outClosed) {
    std::fprintf(stderr, "analyze-repo: %s\n", outClosed.error().message.c_str());
    return 1;
  }
  driver::CheckedOutput checked(STDOUT_FILENO, *outClosed ? EBADF : 0);
  std::FILE* out = checked.file() != nullptr ? checked.file() : stdout;
  int status = 1;
  try {
    status = Run(argc, argv, out);
  } catch (const std::bad_alloc&) {
    // What the scan found is held until the end: past the scan, which
    // reports its own, no memory for the report or the plugins ends the run.
    std::fputs("Error: Cannot allocate memory\n", out);
  }
  // A report that did not arrive is a failed run, whatever else went well.
  if (const int err = checked.Finish(); err != 0) {
    std::fprintf(stderr, "analyze-repo: write error: %s\n", std::strerror(err));
    if (status == 0) status = 1;
  }
  return status;
}
