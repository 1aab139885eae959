#include "internal/generator/plugin_dir.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(ListPluginDirTest, TakesEveryEntryEndingInStarAndTheDirectoryLiterally) {
  TempDir dir;
  for (const char* d : {"plugins", "plug[ins", "plug*", "plugXYZ"}) {
    const std::string base = d;
    dir.Write(base + "/" + base + "-own.star", "");
  }
  dir.Write("plugins/a.star", "");
  dir.Write("plugins/.hidden.star", "");
  dir.Write("plugins/.star", "");
  dir.Mkdir("plugins/dir.star");
  dir.Symlink("nowhere", "plugins/dangling.star");
  dir.Write("plugins/notes.txt", "");
  dir.Write("plugins/b.star.bak", "");
  dir.Write("plugins/c.STAR", "");
  dir.Write("plugins/sub/d.star", "");

  const auto names = [&](const std::string& d) { return generator::ListPluginDir(dir / d).names; };
  EXPECT_EQ(names("plugins"),
            (generator::PluginSet{"plugins-own", "a", ".hidden", "", "dir", "dangling"}));
  EXPECT_EQ(names("plug[ins"), generator::PluginSet{"plug[ins-own"});
  EXPECT_EQ(names("plug*"), generator::PluginSet{"plug*-own"});
  EXPECT_EQ(names("plugins/"), names("plugins"));
}

TEST(ListPluginDirTest, AnythingButADirectoryGivesAnEmptySet) {
  TempDir dir;
  dir.Write("file.star", "");
  EXPECT_TRUE(generator::ListPluginDir(dir / "missing").names.empty());
  EXPECT_TRUE(generator::ListPluginDir(dir / "file.star").names.empty());
}

}  // namespace
