#include "cmd/analyze-repo/json_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/report_fixtures.h"

namespace {

using testing_support::Capture;
using testing_support::Row;

using report::AnalysisResult;
using report::Report;

std::string JSON(const std::vector<AnalysisResult>& rows) {
  Report rep;
  rep.rows.assign(rows.begin(), rows.end());
  return Capture([&](std::FILE* f) { report::PrintJSON(rep, f); });
}

TEST(PrintJSONTest, NoRowsIsNull) { EXPECT_EQ(JSON({}), "null\n"); }

TEST(PrintJSONTest, LayoutKeyOrderAndOmissions) {
  std::vector<AnalysisResult> rows;
  AnalysisResult full = Row("foo", "github_release", false, true);
  full.Version = "1.0";
  full.GitHubRepo = "o/n";
  full.Sources = {"https://github.com/o/n/archive/v1.0.tar.gz", "https://x.org/a"};
  full.Description = "Foo tool";
  full.Homepage = "https://foo.example";
  rows.push_back(full);
  rows.push_back(Row("bare", "has_plugin", true, false));
  AnalysisResult one = Row("one", "git_commits", false, false);
  one.Sources = {"https://only.example"};
  rows.push_back(one);

  EXPECT_EQ(JSON(rows),
            R"([
  {
    "package_name": "foo",
    "version": "1.0",
    "github_repo": "o/n",
    "sources": [
      "https://github.com/o/n/archive/v1.0.tar.gz",
      "https://x.org/a"
    ],
    "description": "Foo tool",
    "homepage": "https://foo.example",
    "package_type": "github_release",
    "has_plugin": false,
    "can_generate_plugin": true
  },
  {
    "package_name": "bare",
    "version": "",
    "package_type": "has_plugin",
    "has_plugin": true,
    "can_generate_plugin": false
  },
  {
    "package_name": "one",
    "version": "",
    "sources": [
      "https://only.example"
    ],
    "package_type": "git_commits",
    "has_plugin": false,
    "can_generate_plugin": false
  }
]
)");
}

TEST(PrintJSONTest, StringsAreEscapedHTMLSafeWithInvalidBytesReplaced) {
  struct Case {
    std::string in;
    std::string escaped;  // as written between the quotes
    std::string decoded;  // what a JSON reader gets back
  };
  const Case cases[] = {
      {"<b>&amp;</b>", R"(\u003cb\u003e\u0026amp;\u003c/b\u003e)", "<b>&amp;</b>"},
      {"a\u2028b\u2029c", R"(a\u2028b\u2029c)", "a\u2028b\u2029c"},
      {"x\xffy", R"(x\ufffdy)", "x\uFFFDy"},
      {"\xe2\x82", R"(\ufffd\ufffd)", "\uFFFD\uFFFD"},                  // cut short
      {"\xc0\xaf", R"(\ufffd\ufffd)", "\uFFFD\uFFFD"},                  // overlong
      {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\uFFFD", "\uFFFD", "\uFFFD"},  // a valid replacement character stays as it is
      {"say \"hi\" \\o/", R"(say \"hi\" \\o/)", "say \"hi\" \\o/"},
      {"\n\r\t\b\f", R"(\n\r\t\b\f)", "\n\r\t\b\f"},
      {std::string("\x00\x01\x1b\x1f", 4), R"(\u0000\u0001\u001b\u001f)",
       std::string("\x00\x01\x1b\x1f", 4)},
      {"\x7f é€😀 ok", "\x7f é€😀 ok", "\x7f é€😀 ok"},
  };
  for (const Case& c : cases) {
    AnalysisResult row = Row(c.in, c.in, false, false);
    row.Version = c.in;
    row.GitHubRepo = c.in;
    row.Sources = {c.in};
    row.Description = c.in;
    row.Homepage = c.in;
    const std::string out = JSON({row});
    const std::string q = "\"" + c.escaped + "\"";
    EXPECT_EQ(out,
              "[\n  {\n    \"package_name\": " + q + ",\n    \"version\": " + q +
                  ",\n    \"github_repo\": " + q + ",\n    \"sources\": [\n      " + q +
                  "\n    ],\n    \"description\": " + q + ",\n    \"homepage\": " + q +
                  ",\n    \"package_type\": " + q +
                  ",\n    \"has_plugin\": false,\n    \"can_generate_plugin\": false\n  }\n]\n")
        << c.escaped;
    const nlohmann::json doc = nlohmann::json::parse(out);
    for (const char* key :
         {"package_name", "version", "github_repo", "description", "homepage", "package_type"}) {
      EXPECT_EQ(doc[0][key].get<std::string>(), c.decoded) << c.escaped << " " << key;
    }
    EXPECT_EQ(doc[0]["sources"][0].get<std::string>(), c.decoded) << c.escaped;
  }
}

// Long plain stretches are checked in blocks; a special byte must be found
// wherever it stands in one, and in the short tail after the last block.
TEST(PrintJSONTest, EscapesASpecialByteAtEveryOffsetOfALongString) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},      {"<", "\\u003c"},
      {">", "\\u003e"},    {"&", "\\u0026"},    {"\n", "\\n"},
      {"\x1f", "\\u001f"}, {"\xff", "\\ufffd"}, {"\xe2\x80\xa8", "\\u2028"},
      {"é", "é"},
  };
  constexpr size_t kLength = 40;
  for (const auto& [raw, escaped] : specials) {
    for (size_t at = 0; at < kLength; ++at) {
      AnalysisResult row =
          Row(std::string(at, 'a') + raw + std::string(kLength - at, 'b'), "t", false, false);
      const std::string want =
          "\"" + std::string(at, 'a') + escaped + std::string(kLength - at, 'b') + "\"";
      const std::string out = JSON({row});
      EXPECT_NE(out.find("\"package_name\": " + want + ","), std::string::npos)
          << escaped << " at " << at << ": " << out;
    }
  }
}

TEST(PrintJSONTest, ManyRowsStayOneValidDocument) {
  std::vector<AnalysisResult> rows;
  for (int i = 0; i < 3000; ++i) {
    AnalysisResult r = Row("pkg" + std::to_string(i), "github_release", false, true);
    r.Description = std::string(40, 'd');
    rows.push_back(r);
  }
  const std::string out = JSON(rows);
  const nlohmann::json doc = nlohmann::json::parse(out);
  ASSERT_EQ(doc.size(), 3000u);
  EXPECT_EQ(doc[2999]["package_name"], "pkg2999");
  EXPECT_TRUE(out.ends_with("  }\n]\n"));
}

}  // namespace
