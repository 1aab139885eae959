/*
 * Parses small templates over the fields a, b and c, executes them and compares the text. An empty
 * value counts as false in a condition, and a line holding just a directive adds no newline to the
 * output.
 */
#include "internal/util/text_template.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Execute(std::string_view text, const std::vector<std::string>& values) {
  // Values match these fields by position, so {"", "2", ""} sets b alone.
  static constexpr std::string_view kFields[] = {"a", "b", "c"};
  auto tmpl = util::ParseTemplate("t", text, kFields);
  EXPECT_TRUE(tmpl.has_value()) << tmpl.error().message;
  if (!tmpl) return "";
  return util::ExecuteTemplate(*tmpl, values);
}

TEST(TextTemplate, ConditionalsPickTheFirstBranchThatHolds) {
  const std::string text =
      "top {{a}}{{b}}\n"
      "{{if a}}\n"
      "A\n"
      "{{else if b}}\n"
      "B {{b}}\n"
      "{{if c}}\n"
      "  C\n"
      "{{end}}\n"
      "{{else}}\n"
      "none\n"
      "{{end}}\n"
      "{{c}}";
  EXPECT_EQ(Execute(text, {"1", "2", ""}), "top 12\nA\n");
  EXPECT_EQ(Execute(text, {"", "2", ""}), "top 2\nB 2\n");
  EXPECT_EQ(Execute(text, {"", "2", "3"}), "top 2\nB 2\n  C\n3");
  EXPECT_EQ(Execute(text, {"", "", "3"}), "top \nnone\n3");
  // Values are inserted as they are, braces included.
  EXPECT_EQ(Execute("{{a}}|{{b}}", {"{{b}}", "\n{{if a}}\n", ""}), "{{b}}|\n{{if a}}\n");
  // Without an opening pair of braces, a closing pair is plain text.
  EXPECT_EQ(Execute("single { brace }}\n", {"", "", ""}), "single { brace }}\n");
}

}  // namespace
