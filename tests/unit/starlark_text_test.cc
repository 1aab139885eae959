#include "internal/plugin/starlark_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LiteralCase {
  std::string in;
  std::string want;
};

TEST(StarlarkText, PatternLiteralIsRawWhenTheTextCanStandInOne) {
  const std::vector<LiteralCase> cases = {
      // What the classifier and the writer produce stays raw and unchanged.
      {".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$",
       "r\".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$\""},
      {"tsetup\\..*\\.tar\\.xz", "r\"tsetup\\..*\\.tar\\.xz\""},
      {"https://github\\.com/o\\/n/releases/download/[^/]+/[^\\s\\\"']*",
       "r\"https://github\\.com/o\\/n/releases/download/[^/]+/[^\\s\\\"']*\""},
      {"a\\\\\\\"b", "r\"a\\\\\\\"b\""},  // three backslashes before the quote
      {"ends\\\\", "r\"ends\\\\\""},      // an even run at the end
      {"пакет.*", "r\"пакет.*\""},
      // Otherwise an ordinary string with the same value.
      {"a\"b", "\"a\\\"b\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes do not hide the quote
      {"ends\\", "\"ends\\\\\""},
      {"two\nlines", "\"two\\nlines\""},
      {"cr\r", "\"cr\\r\""},
      {"tab\t", "\"tab\\t\""},
      {"bad\xff", "\"bad\\xff\""},
  };
  for (const LiteralCase& c : cases) EXPECT_EQ(plugin::PatternLiteral(c.in), c.want) << c.in;
}

}  // namespace
