/*
 * Checks the command-line parser by giving it argument lists and comparing the outcome: options on
 * success, the exact message on an error, or a request for help. Most tests are tables handed to
 * CheckOk or CheckErrors, which call Parse on a fresh list for each row, so rows do not affect one
 * another. Arguments are read from left to right, and the first error or help request ends the
 * reading, which many rows rely on. The last tests compare the usage text, which has to change
 * together with the options and their defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cmd/analyze-repo/options.h"

namespace {

using options::Options;
using options::ParseOptions;
using options::ParseResult;
using Status = ParseResult::Status;

// Puts each argument in brackets so that empty ones and spaces show in a failure: {"-c", ""}
// becomes "args: [-c] []".
std::string Describe(const std::vector<std::string>& args) {
  std::string out = "args:";
  for (const std::string& a : args) out += " [" + a + "]";
  return out;
}

// Used for failure messages only; the comparison itself goes through Fields. A new option belongs
// in both, or a mismatch in it would not show in the text.
std::string Describe(const Options& o) {
  return "{config=[" + o.config + "] pluginDir=[" + o.pluginDir + "] repo=[" + o.repo +
         "] format=[" + o.format + "] generate=" + (o.generate ? "true" : "false") +
         " all=" + (o.all ? "true" : "false") + " version=" + (o.version ? "true" : "false") + "}";
}

// Ties references to the members, so nothing is copied and the result must not outlive the Options
// it came from. CheckOk compares just what is listed here: an option left out could change without
// a test noticing.
auto Fields(const Options& o) {
  return std::tie(o.config, o.pluginDir, o.repo, o.format, o.generate, o.all, o.version);
}

// Fixes the parameter type as a vector of strings, so that a braced list can be passed directly.
ParseResult Parse(const std::vector<std::string>& args) { return ParseOptions(args); }

struct OkCase {
  std::vector<std::string> args;
  // A row names only the options it expects to change; the others keep their defaults, so {.config
  // = "x"} also states that nothing else was touched. Designated initializers must follow the
  // order of declaration, which is why .format stands before .generate even for "-gf".
  Options want;
};

void CheckOk(const std::vector<OkCase>& cases) {
  for (const OkCase& c : cases) {
    ParseResult got = Parse(c.args);
    // The options mean something only after a success, so a failed parse stops here. ASSERT leaves
    // CheckOk and skips the remaining rows of this table, but the calling test goes on.
    ASSERT_EQ(got.status, Status::kOk) << Describe(c.args) << " error: " << got.error;
    // Comparing inside EXPECT_TRUE lets the message show both sides with named fields instead of
    // two bare tuples.
    EXPECT_TRUE(Fields(got.options) == Fields(c.want))
        << Describe(c.args) << "\n got " << Describe(got.options) << "\nwant " << Describe(c.want);
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  // The whole message, compared byte for byte, including quotes and escapes.
  std::string error;
};

void CheckErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    ParseResult got = Parse(c.args);
    // EXPECT lets the remaining rows run after a failure. The options are not looked at, so these
    // tests promise nothing about their contents after an error.
    EXPECT_EQ(got.status, Status::kError) << Describe(c.args);
    EXPECT_EQ(got.error, c.error) << Describe(c.args);
  }
}

// Spells the defaults out. The tables compare against a default-built Options, so a changed
// default would pass there and is caught here.
TEST(OptionsTest, NoArgumentsGiveTheDefaults) {
  ParseResult got = Parse({});
  ASSERT_EQ(got.status, Status::kOk);
  EXPECT_EQ(got.options.config, "/etc/vyr-updater/config.toml");
  EXPECT_EQ(got.options.pluginDir, "/etc/vyr-updater/plugins");
  EXPECT_EQ(got.options.repo, "vyr-repo");
  EXPECT_EQ(got.options.format, "table");
  EXPECT_FALSE(got.options.generate);
  EXPECT_FALSE(got.options.version);
  EXPECT_EQ(got.error, "");
}

TEST(OptionsTest, StringValuesInEveryForm) {
  // A string value can follow as the next argument, after "=", or, for a short letter, directly.
  // In "-c=a=b" the "=" right after the letter is dropped; in "-ca=b" the value starts at "a" and
  // its "=" stays. Both give "a=b".
  CheckOk({
      {{"--config", "/tmp/c.toml"}, {.config = "/tmp/c.toml"}},
      {{"--config=/tmp/c.toml"}, {.config = "/tmp/c.toml"}},
      {{"-c", "/tmp/c.toml"}, {.config = "/tmp/c.toml"}},
      {{"-c/tmp/c.toml"}, {.config = "/tmp/c.toml"}},
      {{"-c=/tmp/c.toml"}, {.config = "/tmp/c.toml"}},
      {{"--plugin-dir", "plugins"}, {.pluginDir = "plugins"}},
      {{"--plugin-dir=plugins"}, {.pluginDir = "plugins"}},
      {{"-p", "plugins"}, {.pluginDir = "plugins"}},
      {{"--repo", "other"}, {.repo = "other"}},
      {{"-rother"}, {.repo = "other"}},
      {{"--format", "json"}, {.format = "json"}},
      {{"-fjson"}, {.format = "json"}},
      {{"-f=json"}, {.format = "json"}},
      // Only the first "=" separates; the rest belongs to the value.
      {{"--config=a=b"}, {.config = "a=b"}},
      {{"-c=a=b"}, {.config = "a=b"}},
      {{"-ca=b"}, {.config = "a=b"}},
      // An empty value after "=" is a value.
      {{"-c="}, {.config = ""}},
      {{"--config="}, {.config = ""}},
      {{"--format", ""}, {.format = ""}},
      {{"-f", ""}, {.format = ""}},
      {{"-c", "é"}, {.config = "é"}},
      {{"-cé"}, {.config = "é"}},
  });
}

TEST(OptionsTest, NextArgumentIsTakenEvenWithADash) {
  // A string option that still lacks its value takes the next argument unseen. In {"--config",
  // "--repo", "x"} the config becomes "--repo", "x" is left as an ordinary argument, and the
  // repository keeps its default.
  CheckOk({
      {{"--config", "--repo"}, {.config = "--repo"}},
      {{"--config", "--repo", "x"}, {.config = "--repo"}},
      {{"-c", "-g"}, {.config = "-g"}},
      {{"-c", "--"}, {.config = "--"}},
      {{"-c", "-"}, {.config = "-"}},
      {{"--format", "-h"}, {.format = "-h"}},
      {{"-r", "--help"}, {.repo = "--help"}},
      {{"-gf", "json"}, {.format = "json", .generate = true}},
      {{"-gf", "--bogus"}, {.format = "--bogus", .generate = true}},
  });
}

TEST(OptionsTest, BooleanAcceptsTwelveSpellingsAfterEquals) {
  const std::vector<std::string> trues = {"1", "t", "T", "TRUE", "true", "True"};
  const std::vector<std::string> falses = {"0", "f", "F", "FALSE", "false", "False"};
  std::vector<OkCase> cases;
  // Six spellings of true and six of false, each in the long and the short form, make 24 rows.
  for (const std::string& v : trues) {
    cases.push_back({{"--generate=" + v}, {.generate = true}});
    cases.push_back({{"-g=" + v}, {.generate = true}});
  }
  for (const std::string& v : falses) {
    // The leading "-g" turns the switch on first. Since false is the default, the row would
    // otherwise pass even if the value after "=" were ignored.
    cases.push_back({{"-g", "--generate=" + v}, {.generate = false}});
    cases.push_back({{"-g", "-g=" + v}, {.generate = false}});
  }
  CheckOk(cases);
}

// A switch is complete without a value, so it must not take the next argument; only "=" can attach
// one.
TEST(OptionsTest, BooleanTakesNoSeparateValue) {
  CheckOk({
      {{"--generate"}, {.generate = true}},
      {{"-g"}, {.generate = true}},
      // "false" is an ordinary argument, not the value.
      {{"-g", "false"}, {.generate = true}},
      {{"--generate", "0"}, {.generate = true}},
  });
}

TEST(OptionsTest, BooleanRejectsOtherSpellings) {
  const std::string reason = " for \"-g, --generate\" flag: strconv.ParseBool: parsing ";
  // Takes the value already quoted and escaped, because the message holds it twice. For "yes" it
  // gives: invalid argument "yes" for "-g, --generate" flag: strconv.ParseBool: parsing "yes":
  // invalid syntax. The option is named by both its forms, whichever one was typed.
  auto message = [&](const std::string& quoted) {
    return "invalid argument " + quoted + reason + quoted + ": invalid syntax";
  };
  CheckErrors({
      {{"-g="}, message("\"\"")},
      {{"--generate="}, message("\"\"")},
      {{"--generate=yes"}, message("\"yes\"")},
      {{"-g=tRUE"}, message("\"tRUE\"")},
      {{"-g=y"}, message("\"y\"")},
      {{"-g=2"}, message("\"2\"")},
      {{"-g= true"}, message("\" true\"")},
      {{"-g=true "}, message("\"true \"")},
      {{"--generate=on"}, message("\"on\"")},
      {{"-gg=maybe"}, message("\"maybe\"")},
      // The message is plain text: "%" stays, quotes and controls are escaped.
      {{"-g=%s%d"}, message("\"%s%d\"")},
      {{"-g=%!v(MISSING)"}, message("\"%!v(MISSING)\"")},
      {{"--generate=\"x\""}, message("\"\\\"x\\\"\"")},
      {{"-g=a\\b"}, message("\"a\\\\b\"")},
      {{"-g=\n\t\x01"}, message("\"\\n\\t\\x01\"")},
      {{"-g=\xff\xfe"}, message("\"\\xff\\xfe\"")},
      {{"-g=é"}, message("\"é\"")},
  });
}

// The repository is a directory of the base directory, named by the plugins
// as their REPO; the plugin directory is where plugins are written. A value
// that would name another place is refused as it is parsed, in every form.
TEST(OptionsTest, NamesAndPathsAreChecked) {
  // Like message above, this expects the quoted form; the repository error holds the value once.
  const auto repoError = [](const std::string& quoted) {
    return "invalid argument " + quoted + " for \"-r, --repo\" flag: a directory name, not a path";
  };
  const auto dirError = [](const std::string& quoted) {
    return "invalid argument " + quoted + " for \"-p, --plugin-dir\" flag: empty path";
  };
  // The value as typed, and as the message shows it. Refused are the empty name, "." and "..", and
  // anything with a "/" in it, even at the end.
  const struct {
    std::string value;
    std::string quoted;
  } names[] = {
      {"", "\"\""},
      {".", "\".\""},
      {"..", "\"..\""},
      {"/", "\"/\""},
      {"a/b", "\"a/b\""},
      {"repo/", "\"repo/\""},
      {"/etc", "\"/etc\""},
      {"./repo", "\"./repo\""},
      {"../../../../etc", "\"../../../../etc\""},
      {"..\n/\x01", "\"..\\n/\\x01\""},
  };
  std::vector<ErrorCase> errors;
  for (const auto& n : names) {
    const std::string error = repoError(n.quoted);
    errors.push_back({{"--repo", n.value}, error});
    errors.push_back({{"--repo=" + n.value}, error});
    errors.push_back({{"-r", n.value}, error});
    errors.push_back({{"-r=" + n.value}, error});
    errors.push_back({{"-g", "-r", n.value, "-f", "json"}, error});
    // With an empty value this would be just "-gr", which fails for its missing argument and gives
    // another message.
    if (!n.value.empty()) errors.push_back({{"-gr" + n.value}, error});
    // Each occurrence is checked: a later good one does not save it.
    errors.push_back({{"-r", n.value, "-r", "repo"}, error});
    // A good value before the bad one must not hide it either.
    errors.push_back({{"-r", "repo", "--repo", n.value}, error});
  }
  // The type is spelled out because a loop cannot deduce one from nested braces.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--plugin-dir", ""}, {"--plugin-dir="}, {"-p", ""}, {"-p="}, {"-p", "", "-p", "x"}}) {
    errors.push_back({args, dirError("\"\"")});
  }
  // The first error on the line is the one told.
  errors.push_back({{"-r", "..", "-g=maybe", "-p="}, repoError("\"..\"")});
  // The same two mistakes as in the row before, in the other order, so the other message is
  // expected.
  errors.push_back({{"-p=", "-r", ".."}, dirError("\"\"")});
  errors.push_back({{"-g=maybe", "-r", ".."},
                    "invalid argument \"maybe\" for \"-g, --generate\" flag: "
                    "strconv.ParseBool: parsing \"maybe\": invalid syntax"});
  CheckErrors(errors);

  // Only the whole names "." and ".." are refused, so "..." and "a..b" pass, and a backslash is an
  // ordinary character. The plugin directory may be any path that is not empty, and the config and
  // format values are not checked at this stage.
  CheckOk({
      {{"-r", "..."}, {.repo = "..."}},
      {{"-r", ".repo"}, {.repo = ".repo"}},
      {{"-r", "a..b"}, {.repo = "a..b"}},
      {{"-r", "a\\b"}, {.repo = "a\\b"}},
      {{"-r", " "}, {.repo = " "}},
      {{"-r", "-"}, {.repo = "-"}},
      {{"-r", "dépôt"}, {.repo = "dépôt"}},
      // What follows "--" is no option.
      {{"--", "-r", ".."}, {}},
      {{"-c", "../c.toml"}, {.config = "../c.toml"}},
      {{"-p", "."}, {.pluginDir = "."}},
      {{"-p", ".."}, {.pluginDir = ".."}},
      {{"-p", "/"}, {.pluginDir = "/"}},
      {{"-p", "../plugins/"}, {.pluginDir = "../plugins/"}},
      {{"-f", ""}, {.format = ""}},
  });
}

TEST(OptionsTest, ShortGroups) {
  // A group is read letter by letter. Switches are turned on until a string option's letter, which
  // takes the rest as its value: "-gfjson" sets generate and then format to "json". If nothing is
  // left, as in "-gf", the next argument is the value.
  CheckOk({
      {{"-gfjson"}, {.format = "json", .generate = true}},
      {{"-gf", "json"}, {.format = "json", .generate = true}},
      {{"-ggg"}, {.generate = true}},
      {{"-gc=x"}, {.config = "x", .generate = true}},
      {{"-gcx"}, {.config = "x", .generate = true}},
      // Letters after a string option's letter are its value.
      {{"-cgf"}, {.config = "gf"}},
      {{"-g=0", "-fjson"}, {.format = "json"}},
      // "=" ends the group: the whole rest is the value.
      {{"-g=1"}, {.generate = true}},
      {{"-f=g"}, {.format = "g"}},
  });
  // The message names the one letter at fault and then the whole group: "-ggr" reports 'r' in
  // -ggr. Right after the dash "=" has no option before it and is read as a letter itself.
  CheckErrors({
      {{"-gx"}, "unknown shorthand flag: 'x' in -gx"},
      {{"-gxg"}, "unknown shorthand flag: 'x' in -gxg"},
      {{"-ggx"}, "unknown shorthand flag: 'x' in -ggx"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-C"}, "unknown shorthand flag: 'C' in -C"},
      {{"-gf"}, "flag needs an argument: 'f' in -gf"},
      {{"-c"}, "flag needs an argument: 'c' in -c"},
      {{"-ggr"}, "flag needs an argument: 'r' in -ggr"},
      {{"-fjson", "-p"}, "flag needs an argument: 'p' in -p"},
      {{"-=x"}, "unknown shorthand flag: '=' in -=x"},
      {{"-g=1x"},
       "invalid argument \"1x\" for \"-g, --generate\" flag: strconv.ParseBool: "
       "parsing \"1x\": invalid syntax"},
  });
}

// The version switch follows the rules of every switch; only the driver
// gives it its meaning.
TEST(OptionsTest, VersionIsASwitchLikeGenerate) {
  // "-VgV=F" turns version and generate on, then the last V takes "F" and turns version off again.
  // The rows expecting false after a "-V" or "-a" show that an explicit value overrides the
  // earlier switch.
  CheckOk({
      {{"--version"}, {.version = true}},
      {{"-V"}, {.version = true}},
      {{"--version=true"}, {.version = true}},
      {{"-V=1"}, {.version = true}},
      {{"--version=false"}, {.version = false}},
      {{"-V", "-V=0"}, {.version = false}},
      {{"-V", "false"}, {.version = true}},
      {{"-gV"}, {.generate = true, .version = true}},
      {{"-Vg"}, {.generate = true, .version = true}},
      {{"-Vfjson"}, {.format = "json", .version = true}},
      {{"-VgV=F"}, {.generate = true, .version = false}},
      // --all is a switch like them.
      {{"--all"}, {.all = true}},
      {{"-agfjson"}, {.format = "json", .generate = true, .all = true}},
      {{"-a=0", "--all=false"}, {.all = false}},
      {{"-ga", "-a=f"}, {.generate = true, .all = false}},
      // As a value, or after "--", it is no switch.
      {{"-fV"}, {.format = "V"}},
      {{"-r", "--version"}, {.repo = "--version"}},
      {{"--", "-V"}, {}},
      {{"-c", "x", "--version", "pos"}, {.config = "x", .version = true}},
  });
  const std::string reason = " for \"-V, --version\" flag: strconv.ParseBool: parsing ";
  // Asking for the version does not end the reading of the line, so an error further on is still
  // found.
  CheckErrors({
      {{"-V=maybe"}, "invalid argument \"maybe\"" + reason + "\"maybe\": invalid syntax"},
      {{"--version="}, "invalid argument \"\"" + reason + "\"\": invalid syntax"},
      {{"-gV=yes"}, "invalid argument \"yes\"" + reason + "\"yes\": invalid syntax"},
      // The letter is a capital; no other spelling is the switch.
      {{"-v"}, "unknown shorthand flag: 'v' in -v"},
      {{"-Vv"}, "unknown shorthand flag: 'v' in -Vv"},
      {{"--Version"}, "unknown flag: --Version"},
      {{"--vers"}, "unknown flag: --vers"},
      // An error later on the line still wins over the switch.
      {{"--version", "--bogus"}, "unknown flag: --bogus"},
      {{"-V", "--config"}, "flag needs an argument: --config"},
      {{"-Vx"}, "unknown shorthand flag: 'x' in -Vx"},
  });
  // Help wins on either side of the version switch: before it the reading has already ended, and
  // after it the switch has not ended it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-V", "-h"}, {"-Vh"}, {"--version", "--help"}, {"--help", "--version"}}) {
    EXPECT_EQ(Parse(args).status, Status::kHelp) << Describe(args);
  }
}

TEST(OptionsTest, ShortLettersAreWholeCharacters) {
  // "é" takes two bytes but is one letter, so the message must hold it whole. For an invalid byte
  // the part in quotes shows the code point of the same value, \xff as U+00FF, while the text
  // after "in" keeps the raw byte. Characters that do not print, and the quote and backslash, are
  // escaped only inside the quotes.
  CheckErrors({
      {{"-é"}, "unknown shorthand flag: 'é' in -é"},
      {{"-gé"}, "unknown shorthand flag: 'é' in -gé"},
      {{"-\u00e9g"}, "unknown shorthand flag: 'é' in -\u00e9g"},
      {{"-日本"}, "unknown shorthand flag: '日' in -日本"},
      {{"-😀"}, "unknown shorthand flag: '😀' in -😀"},
      // An invalid byte is a letter of its own, quoted as its value.
      {{"-\xff"}, "unknown shorthand flag: '\u00ff' in -\xff"},
      {{"-g\xfe"}, "unknown shorthand flag: '\u00fe' in -g\xfe"},
      {{"-\xc3"}, "unknown shorthand flag: '\u00c3' in -\xc3"},
      {{"-\xc3g"}, "unknown shorthand flag: '\u00c3' in -\xc3g"},
      {{"-\x81"}, "unknown shorthand flag: '\\u0081' in -\x81"},
      // A real U+FFFD is the character itself.
      {{"-\ufffd"}, "unknown shorthand flag: '\ufffd' in -\ufffd"},
      {{"-\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"-\t"}, "unknown shorthand flag: '\\t' in -\t"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"-\""}, "unknown shorthand flag: '\"' in -\""},
      {{"-\\"}, "unknown shorthand flag: '\\\\' in -\\"},
      {{"-%d"}, "unknown shorthand flag: '%' in -%d"},
      {{"-g%s"}, "unknown shorthand flag: '%' in -g%s"},
  });
}

TEST(OptionsTest, LongNameErrors) {
  // The name ends at the first "=", so "--bogus=1" reports "--bogus". A name that is empty before
  // "=" or starts with another dash is bad syntax, and there the whole argument is shown. Names go
  // into the message unescaped, unlike the values of switches.
  CheckErrors({
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1"}, "unknown flag: --bogus"},
      {{"--bogus="}, "unknown flag: --bogus"},
      // No prefix matching, no case folding.
      {{"--gen"}, "unknown flag: --gen"},
      {{"--conf", "x"}, "unknown flag: --conf"},
      {{"--Config", "x"}, "unknown flag: --Config"},
      {{"--h"}, "unknown flag: --h"},
      {{"--HELP"}, "unknown flag: --HELP"},
      {{"--c"}, "unknown flag: --c"},
      {{"--plugin_dir=x"}, "unknown flag: --plugin_dir"},
      {{"--a%sb"}, "unknown flag: --a%sb"},
      {{"--a\"b\n"}, "unknown flag: --a\"b\n"},
      {{"--\xff\xfe"}, "unknown flag: --\xff\xfe"},
      {{"--é=x"}, "unknown flag: --é"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"---"}, "bad flag syntax: ---"},
      {{"---config", "x"}, "bad flag syntax: ---config"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--="}, "bad flag syntax: --="},
      {{"--config"}, "flag needs an argument: --config"},
      {{"--plugin-dir"}, "flag needs an argument: --plugin-dir"},
      {{"-g", "--repo"}, "flag needs an argument: --repo"},
      {{"--format", "json", "--format"}, "flag needs an argument: --format"},
  });
}

TEST(OptionsTest, FirstErrorEndsParsing) {
  // Only the first mistake is told, within a group as well: "-xh" fails at "x" before the "h"
  // could ask for help.
  CheckErrors({
      {{"--bogus", "--other"}, "unknown flag: --bogus"},
      {{"-g=x", "--bogus"},
       "invalid argument \"x\" for \"-g, --generate\" flag: "
       "strconv.ParseBool: parsing \"x\": invalid syntax"},
      {{"-x", "-y"}, "unknown shorthand flag: 'x' in -x"},
      {{"--bogus", "--help"}, "unknown flag: --bogus"},
      {{"-xh"}, "unknown shorthand flag: 'x' in -xh"},
      {{"pos", "-c", "x", "--bogus"}, "unknown flag: --bogus"},
  });
}

TEST(OptionsTest, HelpIsRequested) {
  // What follows the request does not matter: "-hx" ends before the unknown "x", "-ghf" before the
  // "f" that lacks its value, and "--help=nonsense" is accepted without its value being checked.
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},       {"-h"},      {"--help=1"},      {"--help=nonsense"},
      {"-gh"},          {"-hx"},     {"-ghf"},          {"--help", "--bogus"},
      {"-g", "--help"}, {"x", "-h"}, {"-c", "x", "-h"},
  };
  for (const std::vector<std::string>& args : cases) {
    EXPECT_EQ(Parse(args).status, Status::kHelp) << Describe(args);
  }
  // As a value "-h" is only a value.
  EXPECT_EQ(Parse({"-c", "-h"}).status, Status::kOk);
  // After "--" it is an ordinary argument, so no help is requested.
  EXPECT_EQ(Parse({"--", "-h"}).status, Status::kOk);
}

TEST(OptionsTest, PositionalArgumentsAndDoubleDash) {
  // An ordinary argument does not end the options: "-f" and "-g" are still read after "pos". A
  // lone "-" and an empty string count as ordinary arguments. After the first "--" nothing is an
  // option, not even a second "--".
  CheckOk({
      {{"pos", "-f", "json", "other", "-g"}, {.format = "json", .generate = true}},
      {{"-", "-g"}, {.generate = true}},
      {{"", "-g"}, {.generate = true}},
      {{"a", "b", "c"}, {}},
      {{"x=y", "-rr"}, {.repo = "r"}},
      {{"--"}, {}},
      {{"--", "--bogus", "-g"}, {}},
      {{"-g", "--", "-f", "json"}, {.generate = true}},
      {{"pos", "--", "-x"}, {}},
      {{"-c", "x", "--", "--", "-g"}, {.config = "x"}},
  });
}

TEST(OptionsTest, LaterOccurrenceWins) {
  // Long and short forms set the same option, so the last one on the line decides, whichever form
  // it has. An empty value counts too: "-c=" clears the "a" set before it.
  CheckOk({
      {{"-f", "json", "--format=table"}, {.format = "table"}},
      {{"--format=table", "-fjson"}, {.format = "json"}},
      {{"-c", "a", "-c", "b", "--config=c"}, {.config = "c"}},
      {{"-c=a", "-c="}, {.config = ""}},
      {{"-g", "--generate=false"}, {.generate = false}},
      {{"--generate=0", "-g"}, {.generate = true}},
      {{"-g=f", "-g=T", "-g=0"}, {.generate = false}},
  });
}

TEST(OptionsTest, ValuesAreKeptByteForByte) {
  // Values are not trimmed, unquoted or changed in case, and bytes that are not UTF-8 pass through
  // as they are.
  CheckOk({
      {{"-c", "%s%d%%"}, {.config = "%s%d%%"}},
      {{"--repo=\"quoted\""}, {.repo = "\"quoted\""}},
      {{"-r'x'"}, {.repo = "'x'"}},
      {{"-r\n\t\x01"}, {.repo = "\n\t\x01"}},
      {{"-c\xff\xfe"}, {.config = "\xff\xfe"}},
      {{"--plugin-dir", "a b\\c"}, {.pluginDir = "a b\\c"}},
      {{"-f", "JSON"}, {.format = "JSON"}},
  });
}

TEST(OptionsTest, ErrorsInsertValuesAsPlainText) {
  // Nothing in the name or value may be read as a format directive.
  CheckErrors({
      {{"--%s%n%d"}, "unknown flag: --%s%n%d"},
      {{"-c", "x", "--%"}, "unknown flag: --%"},
      {{"---%s"}, "bad flag syntax: ---%s"},
  });
}

TEST(OptionsTest, UsageTextIsExact) {
  // Compares everything, column spacing included. Options are listed by long name, and defaults
  // are shown for the string options only. The defaults are written out here again, so changing
  // one means changing this text as well as the first test.
  EXPECT_EQ(options::UsageText("analyze-repo"),
            "Usage of analyze-repo:\n"
            "  -a, --all                 Also list packages whose upstream is unknown\n"
            "  -c, --config string       Path to config file (default "
            "\"/etc/vyr-updater/config.toml\")\n"
            "  -f, --format string       Output format: table, json (default \"table\")\n"
            "  -g, --generate            Generate missing plugins\n"
            "  -p, --plugin-dir string   Path to plugin directory (default "
            "\"/etc/vyr-updater/plugins\")\n"
            "  -r, --repo string         Repository name to analyze (default \"vyr-repo\")\n"
            "  -V, --version             Print the version and exit\n");
}

// The name comes from outside and is inserted as it stands: a "%s" in it must not be read as a
// format.
TEST(OptionsTest, UsageTextNamesTheProgramAsInvoked) {
  const std::string usage = options::UsageText("/usr/bin/analyze %s");
  EXPECT_TRUE(usage.starts_with("Usage of /usr/bin/analyze %s:\n  -a, --all ")) << usage;
  // "Usage of :" and the line end are 11 characters, so this compares the whole first line for an
  // empty name.
  EXPECT_EQ(options::UsageText("").substr(0, 11), "Usage of :\n");
}

}  // namespace
