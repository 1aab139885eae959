/*
 * Checks how config::DecodeConfig turns a TOML document into a Config or an error message. Tables
 * of cases go through three helpers: one compares whole decoded records by their text form, one
 * compares whole error messages, and one checks the position and part of the wording of syntax
 * errors. The groups cover key matching, unknown keys, wrong types, NUL bytes, size and nesting
 * limits, and messages that must not repeat secret values. Each document is decoded on its own, so
 * cases do not affect one another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/config.h"

namespace {

using config::Config;
using config::DecodeConfig;
using config::GitRepo;

// Turns a record into text so that two can be compared with one EXPECT_EQ and a failure shows both
// in readable form. The brackets make empty values and stray spaces visible. A field that is not
// printed here is not compared by CheckOk, so a new field of Config has to be added to this text
// as well.
std::string Describe(const Config& c) {
  std::string out = "reposBaseDir=[" + c.ReposBaseDir + "] pwd_hash=[" + c.Webhook.PasswordHash +
                    "] repositories={";
  for (const auto& [name, r] : c.Repositories) {
    out += "\n  [" + name + "] url=[" + r.RepoURL + "] commit=[" + r.Commit.Name + "|" +
           r.Commit.Email + "] credentials=[" + r.Credentials.Username + "|" +
           r.Credentials.Password + "]";
  }
  return out + "}";
}

// Sets the repositories and leaves the rest at its defaults. Entries are assigned by name, so if a
// name were listed twice the later one would replace the earlier.
Config Repos(std::vector<std::pair<std::string, GitRepo>> repos) {
  Config c;
  for (auto& [name, repo] : repos) c.Repositories[name] = repo;
  return c;
}

Config BaseDir(std::string dir) {
  Config c;
  c.ReposBaseDir = std::move(dir);
  return c;
}

Config Hash(std::string hash) {
  Config c;
  c.Webhook.PasswordHash = std::move(hash);
  return c;
}

// The wanted record is complete: whatever the document does not set must come back at its default,
// not merely go unmentioned.
struct OkCase {
  std::string name;
  std::string document;
  Config want;
};

// An ASSERT returns only from this helper, so the remaining cases of the table are skipped while
// the calling test goes on with its next statement. Such a helper has to return void for ASSERT to
// compile.
void CheckOk(const std::vector<OkCase>& cases) {
  for (const OkCase& c : cases) {
    util::Result<Config> got = DecodeConfig(c.document);
    // Has to come before *got, which holds no record when decoding failed. The error is read only
    // on the failure path, where it exists.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
    EXPECT_EQ(Describe(*got), Describe(c.want)) << c.name;
  }
}

struct ErrorCase {
  std::string name;
  std::string document;
  std::string error;  // the whole text
};

// Compares the complete message, so a changed word, path or type name shows up here. Use it for
// errors whose text the decoder words itself, and CheckSyntaxErrors where the TOML reader supplies
// the words.
void CheckErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    util::Result<Config> got = DecodeConfig(c.document);
    // If the document decodes after all, the record is printed to show what was accepted.
    ASSERT_FALSE(got.has_value()) << c.name << ": decoded " << Describe(*got);
    EXPECT_EQ(got.error().message, c.error) << c.name;
  }
}

// A reader error: the position exactly, the reader's words only in part.
struct SyntaxCase {
  std::string name;
  std::string document;
  // Compared as the start of the message. A row may stop at "column " to fix the line but leave
  // the column open.
  std::string position;  // "line L, column C: "
  // May be empty: an empty string is found in every message, so such a row checks only the
  // position and the absence of control characters.
  std::string contains;
};

void CheckSyntaxErrors(const std::vector<SyntaxCase>& cases) {
  for (const SyntaxCase& c : cases) {
    util::Result<Config> got = DecodeConfig(c.document);
    ASSERT_FALSE(got.has_value()) << c.name << ": decoded " << Describe(*got);
    const std::string& message = got.error().message;
    // substr shortens the count when the message is shorter than the position, so a short message
    // fails the comparison instead of throwing.
    EXPECT_EQ(message.substr(0, c.position.size()), c.position) << c.name << ": " << message;
    EXPECT_NE(message.find(c.contains), std::string::npos) << c.name << ": " << message;
    for (char ch : message) {
      // The cast matters where char is signed: without it the bytes of non-ASCII text would be
      // negative, fall below 0x20 and be reported as control characters. Line feeds count too, so
      // a message has to stay on one line whatever the document contains.
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
          << c.name << ": control character in " << message;
    }
  }
}

TEST(ConfigTest, DecodesTheRecord) {
  // Filled by position: the address, then name and e-mail for commits, then user name and
  // password.
  GitRepo main{
      "https://github.com/acme/pkgs.git", {"Updater Bot", "bot@example.org"}, {"bot", "s3cret"}};
  // Leaves the e-mail and both credentials empty, matching a document that does not mention them:
  // a missing key or subtable is no error.
  GitRepo extra{"https://example.org/extra.git", {"Other", ""}, {}};
  // One record serves two documents, the first written mostly with table headers, the second with
  // inline tables and dotted keys. Both spellings must decode to the same thing.
  Config full = Repos({{"main", main}, {"extra", extra}});
  full.ReposBaseDir = "/var/lib/vyr/repos";
  full.Webhook.PasswordHash = "$2a$10$abcdef";

  // Repository names are data, not field names, so their case is kept: Main and main are two
  // entries. A header with nothing under it still creates an entry with empty fields, even for the
  // empty name, whereas an empty repositories table creates none.
  CheckOk({
      {"empty document", "", Config{}},
      {"comments and blank lines", "# nothing here\n\n   \n# at all\n", Config{}},
      {"only the base directory", "reposBaseDir = \"/srv/repos\"\n", BaseDir("/srv/repos")},
      {"full record with headers", R"(reposBaseDir = "/var/lib/vyr/repos"

[repositories.main]
repoURL = "https://github.com/acme/pkgs.git"

[repositories.main.commit]
name = "Updater Bot"
email = "bot@example.org"

[repositories.main.credentials]
username = "bot"
password = "s3cret"

[repositories.extra]
repoURL = "https://example.org/extra.git"
commit = { name = "Other" }

[webhook]
pwd_hash = "$2a$10$abcdef"
)",
       full},
      {"full record with inline tables and dotted keys", R"(
webhook.pwd_hash = "$2a$10$abcdef"
repositories.extra = { repoURL = "https://example.org/extra.git", commit.name = "Other" }
reposBaseDir = "/var/lib/vyr/repos"
[repositories.main]
repoURL = "https://github.com/acme/pkgs.git"
commit = { name = "Updater Bot", email = "bot@example.org" }
credentials.username = "bot"
credentials.password = "s3cret"
)",
       full},
      {"repository names kept as written", R"(
[repositories.Main]
repoURL = "a"
[repositories.main]
repoURL = "b"
[repositories."my repo"]
[repositories.""]
)",
       Repos({{"Main", {"a", {}, {}}}, {"main", {"b", {}, {}}}, {"my repo", {}}, {"", {}}})},
      {"an empty repositories table", "[repositories]\n", Config{}},
  });
}

// Three rules decide between spellings of one key. The exact key wins wherever it stands; without
// it the last variant in the document wins; and the winner is taken whole. So an empty [WEBHOOK]
// after a [Webhook] with a hash leaves the hash empty, and nothing of a losing repositories table
// is merged in.
TEST(ConfigTest, MatchesKeysInAnyCase) {
  // The hash has two names: pwd_hash, matched only as written, and the field name PasswordHash,
  // matched in any case. PWD_HASH is therefore an unknown key, and pwd_hash beats passwordHash
  // when both appear. Case is folded beyond ASCII: the Kelvin sign U+212A lowers to k, so WEBHOO
  // followed by it means webhook. Those keys are quoted because a bare TOML key cannot hold such
  // characters.
  CheckOk({
      {"all capitals", "REPOSBASEDIR = \"/a\"", BaseDir("/a")},
      {"all small letters", "reposbasedir = \"/a\"", BaseDir("/a")},
      {"the field name", "ReposBaseDir = \"/a\"", BaseDir("/a")},
      {"hash by field name", "[webhook]\npasswordhash = \"h\"", Hash("h")},
      {"hash by field name in capitals", "[WEBHOOK]\nPASSWORDHASH = \"h\"", Hash("h")},
      {"a variant of the key is not the field", "[webhook]\nPWD_HASH = \"h\"", Config{}},
      {"other spellings are not the field", "repos_base_dir = \"/a\"\nreposBaseDirs = \"/b\"",
       Config{}},
      {"Kelvin sign lowers to k", "\"WEBHOO\u212A\" = { pwd_hash = \"h\" }", Hash("h")},
      {"capital dotted I lowers to i", "\"REPOS\u0130TORIES\".x.repoURL = \"u\"",
       Repos({{"x", {"u", {}, {}}}})},
      {"nested records", R"(
[Repositories.r]
REPOURL = "u"
COMMIT = { NAME = "n", Email = "e" }
CREDENTIALS = { UserName = "bot", PassWord = "pw" }
)",
       Repos({{"r", {"u", {"n", "e"}, {"bot", "pw"}}}})},
      {"exact key first, variant after", "reposBaseDir = \"exact\"\nREPOSBASEDIR = \"variant\"",
       BaseDir("exact")},
      {"variant first, exact key after", "REPOSBASEDIR = \"variant\"\nreposBaseDir = \"exact\"",
       BaseDir("exact")},
      {"later variant wins", "REPOSBASEDIR = \"first\"\nreposbasedir = \"second\"",
       BaseDir("second")},
      {"later variant wins in the other order",
       "reposbasedir = \"first\"\nREPOSBASEDIR = \"second\"", BaseDir("second")},
      {"exact table wins over a later variant, without merging", R"(
[webhook]
pwd_hash = "exact"
[WEBHOOK]
pwd_hash = "variant"
)",
       Hash("exact")},
      {"exact table wins over an earlier variant", R"(
[WebHook]
pwd_hash = "variant"
[webhook]
pwd_hash = "exact"
)",
       Hash("exact")},
      {"later variant table replaces the whole record", R"(
[Webhook]
pwd_hash = "first"
[WEBHOOK]
)",
       Config{}},
      {"the winning repositories table is taken whole", R"(
[Repositories.a]
repoURL = "1"
[repositories.b]
repoURL = "2"
)",
       Repos({{"b", {"2", {}, {}}}})},
      {"exact subtable wins over a variant one",
       "[repositories.r]\nCommit.name = \"n\"\ncommit.email = \"e\"",
       Repos({{"r", {"", {"", "e"}, {}}}})},
      {"exact key inside a variant table", "[webhook]\npasswordHash = \"v\"\npwd_hash = \"e\"",
       Hash("e")},
  });
}

// A known name counts only at its own level. reposBaseDir = 5 under [unknown] and name = 3 under a
// repository's extra table would be type errors elsewhere, but here they are skipped along with
// everything else in an unknown table.
TEST(ConfigTest, IgnoresUnknownKeysAtEveryLevel) {
  CheckOk({
      {"unknown keys with any type", R"(
listen = 8080
debug = true
started = 1979-05-27T07:32:00Z
reposBaseDir = "/r"
plugins = [1, "two", [3.0], { four = 4 }]
[[jobs]]
name = 1
[unknown]
reposBaseDir = 5
repositories = "x"
[repositories.main]
repoURL = "u"
branch = ["main", 2]
[repositories.main.commit]
name = "n"
signingKey = 12
[repositories.main.credentials]
token = { value = 1 }
[repositories.main.extra]
name = 3
[webhook]
port = 9000
pwd = 1
)",
       [] {
         // Repos fills only the repositories, so the base directory is added in a lambda called on
         // the spot. The e-mail stays empty, since signingKey is no field of the commit table.
         Config c = Repos({{"main", {"u", {"n", ""}, {}}}});
         c.ReposBaseDir = "/r";
         return c;
       }()},
  });
}

// The message gives the path with each key as the document spells it, then the wanted and the
// found type. Types are checked as the document is walked, before it is settled which spelling
// wins: REPOSBASEDIR = 1 fails even next to a valid reposBaseDir, and of two wrong types the
// earlier one in the document is reported.
TEST(ConfigTest, WrongTypesFail) {
  // Path parts that are not bare keys are quoted and escaped: a key of a, line feed, b and the
  // escape character appears as "a\nb\x1b". Dates, times and date-times have type names of their
  // own, and [[repositories]] is an array of tables, unlike the plain array in repositories = [].
  CheckErrors({
      {"number for the base directory", "reposBaseDir = 5",
       "reposBaseDir: expected a string, found integer"},
      {"repositories as a string", "repositories = \"x\"",
       "repositories: expected a table, found string"},
      {"repositories as an array of tables", "[[repositories]]\nrepoURL = \"u\"",
       "repositories: expected a table, found array of tables"},
      {"repositories as an array", "repositories = []",
       "repositories: expected a table, found array"},
      {"repository entry not a table", "[repositories]\nmain = \"x\"",
       "repositories.main: expected a table, found string"},
      {"repository entry as an array", "repositories.main = [1]",
       "repositories.main: expected a table, found array"},
      {"string for commit", "[repositories.main]\ncommit = \"x\"",
       "repositories.main.commit: expected a table, found string"},
      {"string for credentials", "[repositories.main]\ncredentials = \"x\"",
       "repositories.main.credentials: expected a table, found string"},
      {"number for the URL", "[repositories.main]\nrepoURL = 1",
       "repositories.main.repoURL: expected a string, found integer"},
      {"float for the commit name", "[repositories.main.commit]\nname = 1.5",
       "repositories.main.commit.name: expected a string, found float"},
      {"array for the e-mail", "[repositories.main.commit]\nemail = [\"a\"]",
       "repositories.main.commit.email: expected a string, found array"},
      {"boolean for the user name", "[repositories.main.credentials]\nusername = false",
       "repositories.main.credentials.username: expected a string, found boolean"},
      {"table for the password", "[repositories.main.credentials.password]",
       "repositories.main.credentials.password: expected a string, found table"},
      {"string for the webhook", "webhook = \"x\"", "webhook: expected a table, found string"},
      {"date for the hash", "[webhook]\npwd_hash = 1979-05-27",
       "webhook.pwd_hash: expected a string, found date"},
      {"time for the hash", "[webhook]\npwd_hash = 07:32:00",
       "webhook.pwd_hash: expected a string, found time"},
      {"date-time for the hash", "[webhook]\npwd_hash = 1979-05-27T07:32:00Z",
       "webhook.pwd_hash: expected a string, found date-time"},
      {"the path names the key as written", "[Repositories.main]\nREPOURL = 1",
       "Repositories.main.REPOURL: expected a string, found integer"},
      {"keys that are not bare are quoted", "[repositories.\"my repo\"]\nrepoURL = 1",
       "repositories.\"my repo\".repoURL: expected a string, found integer"},
      {"control characters in keys are escaped", "[repositories.\"a\\nb\\u001b\"]\nrepoURL = 1",
       "repositories.\"a\\nb\\x1b\".repoURL: expected a string, found integer"},
      {"quotes in keys are escaped", "[repositories.'a\"b']\ncommit = 1",
       "repositories.\"a\\\"b\".commit: expected a table, found integer"},
      {"a wrongly typed variant fails though the exact key wins",
       "reposBaseDir = \"ok\"\nREPOSBASEDIR = 1", "REPOSBASEDIR: expected a string, found integer"},
      {"a wrongly typed earlier variant fails", "REPOSBASEDIR = 1\nreposbasedir = \"ok\"",
       "REPOSBASEDIR: expected a string, found integer"},
      {"a wrong type inside a losing table fails", R"(
[webhook]
pwd_hash = "ok"
[WEBHOOK]
PasswordHash = 1
)",
       "WEBHOOK.PasswordHash: expected a string, found integer"},
      {"the first wrong type in the document is reported", R"(
[webhook]
pwd_hash = 1
[repositories.a]
repoURL = 2
)",
       "webhook.pwd_hash: expected a string, found integer"},
      {"the first wrong type in the document is reported, other order", R"(
[repositories.a]
repoURL = 2
[webhook]
pwd_hash = 1
)",
       "repositories.a.repoURL: expected a string, found integer"},
  });
}

// Every system call cuts a path at its first NUL byte: a base directory
// that holds one names another directory than the one written.
TEST(ConfigTest, BaseDirectoryWithANulByteFails) {
  // The message uses the usual spelling even when the document wrote REPOSBASEDIR, unlike the type
  // errors, which repeat the key as written.
  const std::string nul = "reposBaseDir holds a NUL byte";
  CheckErrors({
      {"inside", "reposBaseDir = \"/srv\\u0000/other\"\n", nul},
      {"alone", "reposBaseDir = \"\\u0000\"\n", nul},
      {"at the end, in a literal of several lines",
       "reposBaseDir = \"\"\"\n/srv/repos\\u0000\"\"\"\n", nul},
      {"under a key in another case", "REPOSBASEDIR = \"/srv\\u0000\"\n", nul},
      {"decoded first: a wrong type later is reported",
       "reposBaseDir = \"\\u0000\"\n[webhook]\npwd_hash = 1\n",
       "webhook.pwd_hash: expected a string, found integer"},
  });
  // Only the value that wins is checked, and only for the base directory. The length 3 is passed
  // because a std::string made from the bare literal would end at the NUL and hold just "a".
  CheckOk({
      {"in the variant that loses", "reposBaseDir = \"/srv\"\nREPOSBASEDIR = \"\\u0000\"\n",
       BaseDir("/srv")},
      {"in other values", "[webhook]\npwd_hash = \"a\\u0000b\"\n", Hash(std::string("a\0b", 3))},
  });
}

// A configuration is a few lines: the document may take 16 MiB, not a byte
// more, whatever it holds.
TEST(ConfigTest, DocumentsOverSixteenMiBFail) {
  // The text ends by opening a comment, so the filler that follows is valid TOML and the document
  // still sets only the base directory.
  std::string document = "reposBaseDir = \"/srv\"\n#";
  // Stops one byte short of the limit, which leaves room for the newline that closes the comment.
  document.resize(config::kMaxDocumentSize - 1, 'x');
  document += '\n';
  // Ties the constant to the 16 MiB named in the message: 16 shifted left by 20 is 16777216 bytes.
  // If the limit changes, this stops the test before the messages are compared.
  ASSERT_EQ(document.size(), size_t{16} << 20);
  CheckOk({{"16 MiB", document, BaseDir("/srv")}});
  // The last row ends in an open bracket, which would be a syntax error in a shorter document.
  // Expecting the size message there shows that size takes precedence over syntax.
  CheckErrors({
      {"a byte more", document + "\n", "larger than 16 MiB"},
      {"a byte more that is not TOML", document + "[", "larger than 16 MiB"},
  });
}

// Lines and columns count from 1, and a column counts characters, not bytes. In the second line of
// "missing equals sign", two spaces, the eight letters of pwd_hash and one more space fill columns
// 1 to 11, so the quote found in place of "=" stands in column 12.
TEST(ConfigTest, SyntaxErrorsGiveLineAndColumn) {
  // Documents with a NUL byte are built with an explicit length, 21 and 24 bytes, because a plain
  // literal would be cut at the first NUL; the length must change with the text. The literal
  // "\x7f" is closed before "ELF" because E and F are hexadecimal digits and would otherwise join
  // the escape.
  CheckSyntaxErrors({
      {"key defined twice", "reposBaseDir = \"a\"\nreposBaseDir = \"b\"\n", "line 2, column ",
       "cannot redefine existing string 'reposBaseDir'"},
      {"dotted key defined twice", "webhook.pwd_hash = \"a\"\n\nwebhook.pwd_hash = \"b\"\n",
       "line 3, column ", "cannot redefine"},
      {"table defined twice", "[webhook]\npwd_hash = \"a\"\n[webhook]\n",
       "line 3, column 1: ", "cannot redefine existing table 'webhook'"},
      {"table defined again by dotted keys",
       "[repositories.main]\n[repositories]\nmain.repoURL = \"u\"\n", "line 3, column ",
       "cannot redefine"},
      {"table header over a key", "[webhook]\npwd_hash = \"a\"\n[webhook.pwd_hash]\n",
       "line 3, column 1: ", "cannot redefine existing string"},
      {"missing value", "reposBaseDir = \"/r\"\n\nrepositories =\n", "line 3, column ",
       "Error while parsing"},
      {"missing equals sign", "[webhook]\n  pwd_hash \"x\"\n",
       "line 2, column 12: ", "expected '='"},
      {"unterminated string", "reposBaseDir = \"/r\n", "line 1, column ", "string"},
      {"unterminated table header", "[webhook\n", "line 1, column ", "table header"},
      {"invalid UTF-8", "reposBaseDir = \"\xff\xfe\"\n", "line 1, column ", "utf-8"},
      {"NUL byte", std::string("reposBaseDir = \"a\0b\"\n", 21), "line 1, column ", "control"},
      {"binary file",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
                   24),
       "line 1, column ", "Error while parsing"},
      {"control character in a key", "\x01 = 1\n", "line 1, column 1: ", "Error while parsing"},
      {"tab in a key the reader quotes", "\"a\tb\" = 1\n\"a\tb\" = 2\n", "line 2, column ",
       "cannot redefine existing integer '\"a\\x09"},
      {"line feed echoed in a message", "a = [1\n\x0b]\n", "line ", "Error while parsing"},
      // Non-ASCII text outside strings: plain syntax errors, never undefined behaviour.
      {"non-ASCII bare key", "reposBaseDir = \"/r\"\na\xc3\xa9 = 1\n",
       "line 2, column 2: ", "expected '='"},
      {"non-ASCII at a line start", "\xef\xbb\xb3]o\n", "line 1, column 1: ", "expected keys"},
      {"non-ASCII after a value", "reposBaseDir = \"/r\" \xc3\xa9\n",
       "line 1, column 21: ", "expected a comment or whitespace"},
      // A quote inside a bare token opens no string: the reader reads on.
      {"non-ASCII after a quote in a bare value", "a = 9x\"j \xc7\x93 = 1\n", "line 1, column ",
       "Error"},
      {"non-ASCII after a dot in a value", "a = 1.\"\xc3\xa9\"\n", "line 1, column ", ""},
  });
}

TEST(DecodeConfigTest, NonASCIIInsideStringsAndCommentsIsFine) {
  // The last line's backslash makes the reader test the "é" for white space.
  util::Result<Config> got = DecodeConfig(
      "# Конфигурация\nreposBaseDir = \"/srv/репо\" # путь\n[repositories.\"пакеты\"]\n"
      "repoURL = '''https://example.org/é'''\n[webhook]\npwd_hash = \"\"\"x\\\n  éъ\"\"\"\n");
  // Stops here on failure, since the expectations below read the decoded record.
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->ReposBaseDir, "/srv/репо");
  EXPECT_EQ(got->Repositories.at("пакеты").RepoURL, "https://example.org/é");
  // A backslash at the end of a line in a multi-line string removes the line break and the white
  // space after it, so x, the break, two spaces and éъ become xéъ.
  EXPECT_EQ(got->Webhook.PasswordHash, "xéъ");
}

// Reserves the full size first, since some documents repeat a piece 200000 times. A count of zero
// gives an empty string.
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting of this depth could exhaust the stack of a recursive reader, so these documents must
// come back as ordinary errors with a position. The limit counts tables, arrays and key parts
// together.
TEST(ConfigTest, DeepNestingEndsWithAnError) {
  const std::string tooDeep = "tables, arrays and keys nested more than 128 levels deep";
  struct Case {
    std::string name;
    std::string document;
  };
  // Covers the ways to go deep: brackets, braces, dotted keys, headers, and mixtures of them. Two
  // documents never close what they open, and the depth must still be what is reported. In "quoted
  // parts" the dot inside "a.b" separates nothing, so each repetition adds one level.
  const std::vector<Case> cases = {
      {"arrays", "x = " + Repeat("[", 10000) + Repeat("]", 10000)},
      {"inline tables", "x = " + Repeat("{a=", 10000) + "1" + Repeat("}", 10000)},
      {"dotted key", "x" + Repeat(".a", 10000) + " = 1"},
      {"long dotted key", "x" + Repeat(".a", 200000) + " = 1"},
      {"table header", "[x" + Repeat(".a", 200000) + "]"},
      {"array of tables header", "[[x" + Repeat(".a", 200000) + "]]"},
      {"dotted key under a header", "[repositories]\nx" + Repeat(".a", 200000) + " = 1"},
      {"dotted key in an inline table", "x = {y" + Repeat(".a", 200000) + " = 1}"},
      {"dotted keys in nested inline tables", "x = " + Repeat("{a.a.a.a=", 10000)},
      {"inline tables in arrays", "x = " + Repeat("[{a=", 10000)},
      {"quoted parts", "x" + Repeat(".\"a.b\"", 200000) + " = 1"},
  };
  for (const Case& c : cases) {
    util::Result<Config> got = DecodeConfig(c.document);
    ASSERT_FALSE(got.has_value()) << c.name;
    // rfind with start 0 can match only at the beginning, so this tests that the message starts
    // with "line ".
    EXPECT_EQ(got.error().message.rfind("line ", 0), 0u) << c.name << ": " << got.error().message;
    EXPECT_NE(got.error().message.find(tooDeep), std::string::npos)
        << c.name << ": " << got.error().message;
  }

  // Pins the exact limit. The bracket is column 1 and x, the first part, column 2; each .a takes
  // two more columns. The dot before part 129 is the 128th, at column 1 + 2 * 128 = 257, and that
  // is where the error points.
  util::Result<Config> deep = DecodeConfig("[x" + Repeat(".a", 200) + "]\n");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message, "line 1, column 257: " + tooDeep);

  // A fault before the deep part is the one reported.
  util::Result<Config> broken = DecodeConfig("a = 1 2\nx = " + Repeat("[", 10000));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message.rfind("line 1, column ", 0), 0u) << broken.error().message;
  EXPECT_EQ(broken.error().message.find(tooDeep), std::string::npos) << broken.error().message;
}

// The counterpart to the depth test: documents with many dots and brackets but little real depth
// must decode. The header has x and 99 further parts, 100 levels in all and below the limit of
// 128.
TEST(ConfigTest, ModerateNestingAndManyDotsDecode) {
  // Each row repeats something that a careless count would add up. The dot in 1.5 separates no key
  // parts, the depth of k0.a.b.c ends with its line or at the comma, characters inside strings and
  // comments do not count, and 5000 sibling tables each start again from the same level. The value
  // at the end of most documents shows that reading went on to the last line.
  CheckOk({
      {"arrays 100 deep", "x = " + Repeat("[", 100) + Repeat("]", 100), Config{}},
      {"header with 100 parts", "[x" + Repeat(".a", 99) + "]\n", Config{}},
      {"many floats", "x = [" + Repeat("1.5, ", 20000) + "2.5]\nreposBaseDir = \"/r\"",
       BaseDir("/r")},
      {"many dotted keys, one per line",
       [] {
         std::string doc;
         for (int i = 0; i < 1000; ++i) doc += "k" + std::to_string(i) + ".a.b.c = 1.5\n";
         return doc + "reposBaseDir = \"/r\"";
       }(),
       BaseDir("/r")},
      {"many dotted keys in one inline table",
       "x = {a.b.c = 1, " +
           [] {
             std::string keys;
             // All thousand keys sit in one inline table, so only the comma between them can bring
             // the depth back down.
             for (int i = 0; i < 1000; ++i) keys += "k" + std::to_string(i) + ".a.b = 1, ";
             return keys;
           }() +
           "z = 1}\nreposBaseDir = \"/r\"",
       BaseDir("/r")},
      {"dots and brackets in strings and comments",
       "a = \"" + Repeat(".[{", 10000) + "\"\nb = '''" + Repeat(".\n[", 10000) + "'''\n# " +
           Repeat(".[", 10000) + "\n\"" + Repeat(".", 10000) + "\" = 1\nreposBaseDir = \"/r\"",
       BaseDir("/r")},
      {"many siblings",
       Repeat("[[jobs]]\nx.y.z = [[1.5], {a.b = 2}]\n", 5000) + "[webhook]\npwd_hash = \"h\"",
       Hash("h")},
  });
}

// Covers both sources of messages: the decoder's type errors, which may name the key and the type
// but not the value, and syntax errors, where the reader might quote the text it stumbled over.
TEST(ConfigTest, ErrorsNeverShowSecrets) {
  struct Case {
    std::string name;
    std::string document;
    // The text that must not appear in the message. It is often only a piece of the value, because
    // a reader that fails partway might echo just what it had read so far; looking for the whole
    // value would miss that.
    std::string secret;
  };
  // Unquoted values matter most here: the reader tries them as a boolean, number or date and fails
  // in the middle. The first row has its mistake in the user name, so there a neighbouring value
  // must stay out of the message.
  const std::vector<Case> cases = {
      {"type error next to the password",
       "[repositories.m.credentials]\npassword = \"hunter2-xyz\"\nusername = 5\n", "hunter2-xyz"},
      {"password of the wrong type", "[repositories.m.credentials]\npassword = [\"hunter2-xyz\"]\n",
       "hunter2-xyz"},
      {"hash of the wrong type", "[webhook]\npwd_hash = { h = \"9f86d081884c\" }\n",
       "9f86d081884c"},
      {"unquoted password", "[repositories.m.credentials]\npassword = hunter2xyz\n", "hunter"},
      {"unquoted password like a boolean", "[repositories.m.credentials]\npassword = trustno1\n",
       "trus"},
      {"password as a huge number",
       "[repositories.m.credentials]\npassword = 98765432109876543210\n", "98765"},
      {"hash as a huge hex number", "[webhook]\npwd_hash = 0x9f86d081884c7d659a2feaa0c\n", "9f86d"},
      {"hash as a broken float", "[webhook]\npwd_hash = 3.14159e\n", "3.14"},
      {"bad escape in the password", "[repositories.m.credentials]\npassword = \"ab\\qcd\"\n",
       "\\q"},
      {"bad hex escape in the password", "[repositories.m.credentials]\npassword = \"\\u12zz\"\n",
       "'z'"},
      {"password like a date", "[repositories.m.credentials]\npassword = 2024-77-45\n", "77"},
      {"text after the hash", "[webhook]\npwd_hash = \"abc\"def123\n", "def"},
  };
  for (const Case& c : cases) {
    util::Result<Config> got = DecodeConfig(c.document);
    // Each document has to fail, because a record that decoded would have no message to search.
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().message.find(c.secret), std::string::npos)
        << c.name << ": " << got.error().message;
  }
}

}  // namespace
