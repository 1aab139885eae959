#include "internal/util/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each input as every target writes it: the JSON string (between its quotes),
// Starlark string content, comment text, message text and the quoted literal.
TEST(EscapeTest, EveryTargetOnEveryInput) {
  struct Case {
    std::string in, json, starlark, comment, message, quoted;
  };
  const std::string controls("\x00\x01\x1b\x1f\x7f", 5);
  const Case cases[] = {
      {"plain-name_1.0", "plain-name_1.0", "plain-name_1.0", "plain-name_1.0", "plain-name_1.0",
       "\"plain-name_1.0\""},
      {"a\"b\\c'", "a\\\"b\\\\c'", "a\\\"b\\\\c'", "a\"b\\c'", "a\"b\\c'", "\"a\\\"b\\\\c'\""},
      {"\n\r\t", "\\n\\r\\t", "\\n\\r\\t", "\\n\\r\\t", "\\x0a\\x0d\\x09", "\"\\n\\r\\t\""},
      {controls, "\\u0000\\u0001\\u001b\\u001f\x7f", "\\x00\\x01\\x1b\\x1f\\x7f",
       "\\x00\\x01\\x1b\\x1f\\x7f", "\\x00\\x01\\x1b\\x1f\\x7f", "\"\\x00\\x01\\x1b\\x1f\\x7f\""},
      {"\b\f\v\a", "\\b\\f\\u000b\\u0007", "\\x08\\x0c\\x0b\\x07", "\\x08\\x0c\\x0b\\x07",
       "\\x08\\x0c\\x0b\\x07", "\"\\b\\f\\v\\a\""},
      {"<b>&</b>", "\\u003cb\\u003e\\u0026\\u003c/b\\u003e", "<b>&</b>", "<b>&</b>", "<b>&</b>",
       "\"<b>&</b>\""},
      {"\u0085\u009b", "\u0085\u009b", "\u0085\u009b", "\\u0085\\u009b", "\\u0085\\u009b",
       "\"\\u0085\\u009b\""},
      {"\u2028\u2029", "\\u2028\\u2029", "\u2028\u2029", "\\u2028\\u2029", "\u2028\u2029",
       "\"\\u2028\\u2029\""},
      {"x\xff\xe2\x82", "x\\ufffd\\ufffd\\ufffd", "x\\xff\\xe2\\x82", "x\\xff\\xe2\\x82",
       "x\\xff\\xe2\\x82", "\"x\\xff\\xe2\\x82\""},
      // A lone C1 byte, an overlong "/", a surrogate and a code point past U+10FFFF.
      {"\x9b\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
       "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd",
       "\\x9b\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80",
       "\\x9b\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80",
       "\\x9b\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80",
       "\"\\x9b\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\""},
      {"\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd",
       "\"\xef\xbf\xbd\""},
      {"пакет é😀", "пакет é😀", "пакет é😀", "пакет é😀", "пакет é😀", "\"пакет é😀\""},
      {"\u200b\U000E0001", "\u200b\U000E0001", "\u200b\U000E0001", "\u200b\U000E0001",
       "\u200b\U000E0001", "\"\\u200b\\U000e0001\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::string json;
    util::AppendJSONString(json, c.in);
    EXPECT_EQ(json, "\"" + c.json + "\"");
    EXPECT_EQ(util::StarlarkStringContent(c.in), c.starlark);
    EXPECT_EQ(util::CommentText(c.in), c.comment);
    EXPECT_EQ(util::MessageText(c.in), c.message);
    EXPECT_EQ(util::Quote(c.in), c.quoted);
  }
}

TEST(EscapeTest, QuoteRuneUsesSingleQuotes) {
  EXPECT_EQ(util::QuoteRune('x'), "'x'");
  EXPECT_EQ(util::QuoteRune('\''), "'\\''");
  EXPECT_EQ(util::QuoteRune('"'), "'\"'");
  EXPECT_EQ(util::QuoteRune(0xE9), "'\u00e9'");
  EXPECT_EQ(util::QuoteRune(0x1B), "'\\x1b'");
  EXPECT_EQ(util::QuoteRune(0xD800), "'\uFFFD'");
}

}  // namespace
