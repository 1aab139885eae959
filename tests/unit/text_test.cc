/*
 * Checks trimming, counting and decoding of UTF-8 text, malformed input included. An invalid byte
 * is a unit of its own, so it is counted, stepped over and kept by trimming one byte at a time.
 */
#include "internal/util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextTest, TrimSpaceIsUnicodeAware) {
  EXPECT_EQ(util::TrimSpace(" \t version=1\r"), "version=1");
  EXPECT_EQ(util::TrimSpace("\u00a0\u3000x\u2029\u0085"), "x");
  // The stray bytes are not space, so they also shield the spaces inside them.
  EXPECT_EQ(util::TrimSpace("\xff x \xff"), "\xff x \xff");
  EXPECT_EQ(util::TrimSpace("   "), "");
  EXPECT_EQ(util::TrimSpace("\u00e9"), "\u00e9");
}

TEST(TextTest, RuneCountCountsInvalidBytesSingly) {
  EXPECT_EQ(util::RuneCount("пакет"), 5u);
  EXPECT_EQ(util::RuneCount("a\xff\xfe"), 3u);
  EXPECT_EQ(util::RuneCount("\xe2\x82"), 2u);
}

TEST(TextTest, DecodeRuneStepsOverOneCharacterOrOneInvalidByte) {
  struct Case {
    std::string in;
    // A real U+FFFD and an invalid byte both give 0xFFFD here; size 3 against 1, and valid, tell
    // them apart.
    char32_t value;
    size_t size;
    bool valid;
  };
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\u00e9x", 0xE9, 2, true},
      {"\u20ac", 0x20AC, 3, true},
      {"\U0001F600", 0x1F600, 4, true},
      {"\xef\xbf\xbd", 0xFFFD, 3, true},
      {"\xff", 0xFFFD, 1, false},
      {"\xe2\x82", 0xFFFD, 1, false},
      {"\xc0\xaf", 0xFFFD, 1, false},
      {"\xed\xa0\x80", 0xFFFD, 1, false},      // a surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const util::Rune r = util::DecodeRune(c.in);
    EXPECT_EQ(r.value, c.value) << c.in;
    EXPECT_EQ(r.size, c.size) << c.in;
    EXPECT_EQ(r.valid, c.valid) << c.in;
  }
}

}  // namespace
