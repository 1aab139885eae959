#include "internal/generator/plugin_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// The listing answers for a plugin only where names cannot fold: on the
// file systems known to tell them apart byte for byte.
TEST(NamesAreExactTest, KnownFileSystemsOnly) {
  const struct {
    const char* dir;
    bool exact;
  } cases[] = {
      {"/dev/shm", true},  // tmpfs
      {"/proc", false},    // cannot say
  };
  for (const auto& c : cases) {
    const int fd = ::open(c.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.dir;
    EXPECT_EQ(generator::NamesAreExact(fd), c.exact) << c.dir;
    ::close(fd);
  }
}

// Where names may fold, "Foo.star" may be foo's plugin though the listing
// names no "foo": the file system is asked.
TEST(HasPluginFileTest, LooksUpWhatTheListingLacksWhereNamesMayFold) {
  TempDir dir;
  generator::PluginListing listing = generator::ListPluginDir(dir.path());
  ASSERT_TRUE(listing.complete);
  dir.Write("foo.star", "");  // as a folding file system would find it
  listing.exact = true;
  EXPECT_FALSE(generator::HasPluginFile(dir.path(), listing, "foo", false));
  listing.exact = false;
  EXPECT_TRUE(generator::HasPluginFile(dir.path(), listing, "foo", false));
  EXPECT_FALSE(generator::HasPluginFile(dir.path(), listing, "bar", false));
}

}  // namespace
