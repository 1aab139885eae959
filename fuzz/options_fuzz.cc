// The option parser on argument vectors: the input is split at NUL bytes,
// the first piece is the program name for the usage text, the rest are the
// arguments. A successful parse holds no refused repository name or plugin
// directory, and must read back the same from the canonical spelling of its
// options; an error has a message; the usage text keeps its shape whatever
// the program name; a message that quotes a value ("invalid argument %q
// ...") has no raw control or invalid bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/analyze-repo/options.h"
#include "fuzz/check.h"

namespace {

using fuzz::Check;
using options::ParseResult;

bool Same(const options::Options& a, const options::Options& b) {
  return a.config == b.config && a.pluginDir == b.pluginDir && a.repo == b.repo &&
         a.format == b.format && a.generate == b.generate && a.version == b.version;
}

bool HasRawControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

const std::string& UsageBody() {
  static const std::string body = [] {
    const std::string usage = options::UsageText("p");
    return usage.substr(usage.find('\n') + 1);
  }();
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces = fuzz::Split(input, '\0');
  const std::string program = pieces.front();
  const std::vector<std::string> args(pieces.begin() + 1, pieces.end());

  const std::string usage = options::UsageText(program);
  Check(usage == "Usage of " + program + ":\n" + UsageBody(), "usage keeps its shape", usage);

  const ParseResult parsed = options::ParseOptions(args);
  switch (parsed.status) {
    case ParseResult::Status::kError:
      Check(!parsed.error.empty(), "an error has a message");
      if (parsed.error.starts_with("invalid argument ")) {
        Check(!HasRawControl(parsed.error) && fuzz::IsValidUTF8(parsed.error),
              "a quoted value is escaped", parsed.error);
      }
      return 0;
    case ParseResult::Status::kHelp:
      Check(parsed.error.empty(), "help carries no error", parsed.error);
      return 0;
    case ParseResult::Status::kOk:
      break;
  }
  Check(parsed.error.empty(), "success carries no error", parsed.error);
  const options::Options& o = parsed.options;
  // Refused values never come out of a parse, so the canonical spelling
  // below is one the parser takes.
  Check(!o.repo.empty() && o.repo != "." && o.repo != ".." && o.repo.find('/') == std::string::npos,
        "the repository is a directory name", o.repo);
  Check(!o.pluginDir.empty(), "the plugin directory is a path");
  const std::vector<std::string> canonical = {"--config",
                                              o.config,
                                              "--plugin-dir",
                                              o.pluginDir,
                                              "--repo",
                                              o.repo,
                                              "--format",
                                              o.format,
                                              o.generate ? "--generate" : "--generate=false",
                                              o.version ? "--version" : "--version=false"};
  const ParseResult again = options::ParseOptions(canonical);
  Check(again.status == ParseResult::Status::kOk && Same(again.options, o),
        "the canonical spelling reads back the same options");
  return 0;
}
