#include "cmd/analyze-repo/options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cmd/analyze-repo/version.h"
#include "internal/util/escape.h"
#include "internal/util/text.h"

namespace options {

namespace {

// Why a value is refused, or nullptr for one that is taken.
using Check = const char* (*)(std::string_view value);

// The repository is a directory of the base directory, and its name is the
// plugins' REPO: a path would walk elsewhere and name nothing the service
// knows.
const char* CheckDirectoryName(std::string_view value) {
  if (value.empty() || value == "." || value == ".." || value.find('/') != std::string_view::npos) {
    return "a directory name, not a path";
  }
  return nullptr;
}

// An empty path would be the working directory.
const char* CheckPath(std::string_view value) { return value.empty() ? "empty path" : nullptr; }

// One row per option, in declaration order. Exactly one of `text` and `flag`
// is set; `check`, when set, refuses values of the text. The default shown in
// the usage comes from a default Options, so the defaults live in one place.
struct OptionSpec {
  std::string_view longName;
  char shortName;
  std::string_view help;
  std::string Options::*text;
  bool Options::*flag;
  Check check = nullptr;
};

constexpr std::array<OptionSpec, 7> kOptions{{
    {"config", 'c', "Path to config file", &Options::config, nullptr},
    {"plugin-dir", 'p', "Path to plugin directory", &Options::pluginDir, nullptr, CheckPath},
    {"repo", 'r', "Repository name to analyze", &Options::repo, nullptr, CheckDirectoryName},
    {"format", 'f', "Output format: table, json", &Options::format, nullptr},
    {"generate", 'g', "Generate missing plugins", nullptr, &Options::generate},
    {"all", 'a', "Also list packages whose upstream is unknown", nullptr, &Options::all},
    {"version", 'V', "Print the version and exit", nullptr, &Options::version},
}};

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (option.longName == name) return &option;
  }
  return nullptr;
}

// `letter` is the bytes of one character; every short name is one ASCII byte.
const OptionSpec* FindShort(std::string_view letter) {
  for (const OptionSpec& option : kOptions) {
    if (letter.size() == 1 && option.shortName == letter[0]) return &option;
  }
  return nullptr;
}

// "-g, --generate", as the usage lists it.
std::string DisplayName(const OptionSpec& option) {
  return std::string("-") + option.shortName + ", --" + std::string(option.longName);
}

// Only these exact spellings count: "tRUE", "yes" and the empty string give no value, so
// "--generate=" is an error rather than true or false.
std::optional<bool> ParseBool(std::string_view value) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, value) != std::end(kTrue)) return true;
  if (std::ranges::find(kFalse, value) != std::end(kFalse)) return false;
  return std::nullopt;
}

// "invalid argument VALUE for OPTION flag: REASON", each quoted.
std::string InvalidArgument(const OptionSpec& option, std::string_view value,
                            std::string_view reason) {
  return "invalid argument " + util::Quote(value) + " for " + util::Quote(DisplayName(option)) +
         " flag: " + std::string(reason);
}

// Stores a value given with "=" or taken as the option's argument; an error
// text when the text's check refuses it or the boolean's value is not one of
// the accepted spellings.
std::optional<std::string> SetValue(Options& options, const OptionSpec& option,
                                    std::string_view value) {
  if (option.text != nullptr) {
    if (option.check != nullptr) {
      if (const char* reason = option.check(value)) return InvalidArgument(option, value, reason);
    }
    options.*option.text = std::string(value);
    return std::nullopt;
  }
  std::optional<bool> parsed = ParseBool(value);
  if (!parsed) {
    return InvalidArgument(option, value,
                           "strconv.ParseBool: parsing " + util::Quote(value) + ": invalid syntax");
  }
  options.*option.flag = *parsed;
  return std::nullopt;
}

// An invalid byte is quoted as the code point of its value, so that the
// message still shows which byte it was.
std::string QuoteLetter(util::Rune letter, std::string_view bytes) {
  if (!letter.valid) {
    return util::QuoteRune(static_cast<unsigned char>(bytes[0]));
  }
  return util::QuoteRune(letter.value);
}

// Holds the state of one parse: next_ is the first argument not yet consumed, and both Run and an
// option that takes its value from the following argument advance it. The arguments are only
// viewed, so they must outlive the parser. Run moves the result out, so a parser serves once.
class Parser {
 public:
  explicit Parser(std::span<const std::string> args) : args_(args) {}

  ParseResult Run() {
    while (next_ < args_.size() && result_.status == ParseResult::Status::kOk) {
      const std::string& arg = args_[next_++];
      // Everything after "--" is positional, and positional arguments are ignored, so the parse
      // can end here.
      if (arg == "--") break;
      if (arg.size() < 2 || arg[0] != '-') continue;  // positional, "-" included
      if (arg[1] == '-') {
        Long(arg);
      } else {
        Shorts(arg);
      }
    }
    return std::move(result_);
  }

 private:
  void Fail(std::string message) {
    result_.status = ParseResult::Status::kError;
    result_.error = std::move(message);
  }

  void Apply(const OptionSpec& option, std::string_view value) {
    if (std::optional<std::string> error = SetValue(result_.options, option, value)) {
      Fail(std::move(*error));
    }
  }

  // Handles "--name=value", "--name value" and a bare "--flag". Run has already taken "--" itself,
  // so at least one character follows the dashes and front() is valid.
  void Long(const std::string& arg) {
    std::string_view name = std::string_view(arg).substr(2);
    if (name.front() == '-' || name.front() == '=') return Fail("bad flag syntax: " + arg);
    std::optional<std::string_view> value;
    // Splits at the first "=", so the value may contain more of them: "--repo=a=b" stores "a=b".
    // An empty value after "=" still counts as given.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* option = FindLong(name);
    if (option == nullptr) {
      // Asked only after the table, so an option named "help" would take precedence.
      if (name == "help") {
        result_.status = ParseResult::Status::kHelp;
        return;
      }
      return Fail("unknown flag: --" + std::string(name));
    }
    if (value) return Apply(*option, *value);
    // A flag never takes the next argument: in "--generate false" the flag becomes true and
    // "false" is skipped as positional. Turning it off needs "--generate=false".
    if (option->flag != nullptr) {
      result_.options.*option->flag = true;
      return;
    }
    if (next_ == args_.size()) return Fail("flag needs an argument: " + arg);
    // The next argument is taken whatever it looks like, so "--config --generate" stores
    // "--generate" as the path.
    Apply(*option, args_[next_++]);
  }

  // Walks a cluster of letters: flags may be chained, and the first option that takes text ends
  // the cluster by claiming the rest or the next argument. "-gfjson" sets generate, then stores
  // "json" as the format.
  void Shorts(const std::string& arg) {
    const std::string_view shorthands = std::string_view(arg).substr(1);
    std::string_view rest = shorthands;
    while (!rest.empty() && result_.status == ParseResult::Status::kOk) {
      // Decoded as a whole character, so that an unknown multi-byte letter is quoted complete in
      // the message instead of as its first byte.
      const util::Rune letter = util::DecodeRune(rest);
      const std::string_view bytes = rest.substr(0, letter.size);
      rest.remove_prefix(letter.size);
      const OptionSpec* option = FindShort(bytes);
      if (option == nullptr) {
        if (bytes == "h") {
          result_.status = ParseResult::Status::kHelp;
          return;
        }
        return Fail("unknown shorthand flag: " + QuoteLetter(letter, bytes) + " in -" +
                    std::string(shorthands));
      }
      // This test comes before the flag and text cases, so "-g=false" works and "-fjson" and
      // "-f=json" store the same value, without the "=".
      if (rest.starts_with('=')) return Apply(*option, rest.substr(1));
      if (option->flag != nullptr) {
        result_.options.*option->flag = true;
        continue;
      }
      if (!rest.empty()) return Apply(*option, rest);
      if (next_ == args_.size()) {
        return Fail("flag needs an argument: " + QuoteLetter(letter, bytes) + " in -" +
                    std::string(shorthands));
      }
      return Apply(*option, args_[next_++]);
    }
  }

  std::span<const std::string> args_;
  size_t next_ = 0;
  ParseResult result_;
};

}  // namespace

ParseResult ParseOptions(std::span<const std::string> args) { return Parser(args).Run(); }

std::string UsageText(std::string_view program) {
  std::vector<const OptionSpec*> sorted;
  for (const OptionSpec& option : kOptions) sorted.push_back(&option);
  std::ranges::sort(sorted, {}, &OptionSpec::longName);

  std::vector<std::string> left;
  size_t width = 0;
  // The first pass finds the widest left column, the second pads to it. "  -p, --plugin-dir
  // string" is the widest with 25 characters, so each help text starts after 28; "  -f, --format
  // string" has 21 and gets 25 + 3 - 21 = 7 spaces.
  for (const OptionSpec* option : sorted) {
    left.push_back("  " + DisplayName(*option) + (option->text != nullptr ? " string" : ""));
    width = std::max(width, util::RuneCount(left.back()));
  }

  const Options defaults;
  std::string out = "Usage of " + std::string(program) + ":\n";
  for (size_t i = 0; i < sorted.size(); ++i) {
    const OptionSpec& option = *sorted[i];
    out += left[i];
    out.append(width + 3 - util::RuneCount(left[i]), ' ');
    out += option.help;
    if (option.text != nullptr && !(defaults.*option.text).empty()) {
      out += " (default " + util::Quote(defaults.*option.text) + ")";
    }
    out += '\n';
  }
  return out;
}

std::string VersionText() { return "analyze-repo " + std::string(kVersion) + "\n"; }

}  // namespace options
