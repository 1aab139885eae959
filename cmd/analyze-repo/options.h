#pragma once

#include <span>
#include <string>
#include <string_view>

// The command line: GNU-style long and short options.
namespace options {

struct Options {
  std::string config = "/etc/vyr-updater/config.toml";
  std::string pluginDir = "/etc/vyr-updater/plugins";
  std::string repo = "vyr-repo";
  std::string format = "table";
  bool generate = false;
  bool all = false;  // list the packages whose upstream is unknown too
  bool version = false;
};

struct ParseResult {
  enum class Status { kOk, kHelp, kError };
  Status status = Status::kOk;
  Options options;
  std::string error;  // the parser's message when status is kError
};

// Parses the arguments after the program name. Arguments that are not
// options are ignored. A --repo that is not a directory name ("", ".", ".."
// or holding "/") and an empty --plugin-dir are errors, each as it is parsed.
ParseResult ParseOptions(std::span<const std::string> args);

// "Usage of PROGRAM:\n" and one line per option, sorted by long name.
std::string UsageText(std::string_view program);

// "analyze-repo VERSION\n", what --version prints.
std::string VersionText();

}  // namespace options
