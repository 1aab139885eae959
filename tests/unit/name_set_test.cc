/*
 * Checks a set of names that keeps insertion order: duplicates and odd names first, then 20000
 * names to force growth, and equality that ignores order.
 */
#include "internal/util/name_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using util::NameSet;

TEST(NameSetTest, HoldsEachNameOnceInTheOrderAdded) {
  NameSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(""));
  // Six inserts with "foo" and "" repeated leave four names; the empty string is a name like any
  // other, and case matters.
  for (const char* name : {"foo", "", "foo-bin", "foo", "Foo", ""}) set.insert(name);
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(std::vector<std::string_view>(set.begin(), set.end()),
            (std::vector<std::string_view>{"foo", "", "foo-bin", "Foo"}));
  EXPECT_FALSE(set.insert("foo-bin"));
  // The length is given because a plain literal would end at the zero byte, leaving "nul", which
  // must stay absent below.
  EXPECT_TRUE(set.insert(std::string_view("nul\0byte", 8)));
  for (std::string_view in : {"foo", "", "Foo", "foo-bin"}) EXPECT_TRUE(set.contains(in)) << in;
  for (std::string_view out : {"fo", "foo ", "FOO", "nul", "foo-bi"}) {
    EXPECT_FALSE(set.contains(out)) << out;
  }
  EXPECT_TRUE(set.contains(std::string_view("nul\0byte", 8)));
}

// Growing rehashes everything; names alike but for their end must stay apart.
TEST(NameSetTest, FindsEveryNameAfterGrowingAndNoOther) {
  NameSet set;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(set.insert("python-package-" + std::to_string(i)));
  }
  NameSet reserved;
  // Far fewer than will be added, so the set must also grow past its reservation.
  reserved.reserve(3);
  for (int i = kCount - 1; i >= 0; --i) reserved.insert("python-package-" + std::to_string(i));
  EXPECT_EQ(set.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(set.contains("python-package-" + std::to_string(i))) << i;
    // Looks up names just outside the range, such as 20000 for 0.
    ASSERT_FALSE(set.contains("python-package-" + std::to_string(i + kCount))) << i;
  }
  EXPECT_EQ(set, reserved);  // the same names, added in another order
  reserved.insert("one more");
  EXPECT_FALSE(set == reserved);
  EXPECT_EQ((NameSet{"a", "b"}), (NameSet{"b", "a", "b"}));
  EXPECT_FALSE((NameSet{"a", "b"}) == (NameSet{"a", "c"}));
}

}  // namespace
