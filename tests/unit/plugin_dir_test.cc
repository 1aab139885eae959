#include "internal/scan/plugin_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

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
  dir.Symlink("loop.star", "plugins/loop.star");
  dir.Write("plugins/notes.txt", "");
  dir.Write("plugins/b.star.bak", "");
  dir.Write("plugins/c.STAR", "");
  dir.Write("plugins/sub/d.star", "");

  const auto names = [&](const std::string& d) {
    const util::Result<scan::PluginListing> listing = scan::ListPluginDir(dir / d);
    EXPECT_TRUE(listing) << d << ": " << listing.error().message;
    return listing ? listing->names : scan::PluginSet{};
  };
  EXPECT_EQ(names("plugins"),
            (scan::PluginSet{"plugins-own", "a", ".hidden", "", "dir", "dangling", "loop"}));
  EXPECT_EQ(names("plug[ins"), scan::PluginSet{"plug[ins-own"});
  EXPECT_EQ(names("plug*"), scan::PluginSet{"plug*-own"});
  EXPECT_EQ(names("plugins/"), names("plugins"));
}

TEST(ListPluginDirTest, AnEmptyPathIsTheWorkingDirectory) {
  TempDir dir;
  dir.Write("here.star", "");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const util::Result<scan::PluginListing> listing = scan::ListPluginDir("");
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(listing) << listing.error().message;
  EXPECT_EQ(listing->names, scan::PluginSet{"here"});
}

// Only a directory that is not there holds no plugins; one that cannot be
// listed is an error, in the words of the system.
TEST(ListPluginDirTest, WhatDoesNotExistIsEmptyAndAnythingElseThatCannotBeListedIsAnError) {
  TempDir dir;
  dir.Write("file.star", "");
  dir.Symlink("nowhere", "dangling");
  dir.Symlink("loop", "loop");
  for (const char* missing : {"missing", "dangling"}) {
    const util::Result<scan::PluginListing> listing = scan::ListPluginDir(dir / missing);
    ASSERT_TRUE(listing) << missing << ": " << listing.error().message;
    EXPECT_TRUE(listing->names.empty()) << missing;
    EXPECT_TRUE(listing->exact) << missing;  // nothing to look up either
  }
  const struct {
    std::string dir;
    std::string error;
  } cases[] = {
      {dir / "file.star", "open " + dir / "file.star: Not a directory"},
      {dir / "file.star/", "open " + dir / "file.star: Not a directory"},
      {dir / "file.star/sub", "open " + dir / "file.star/sub: Not a directory"},
      {dir / "loop", "open " + dir / "loop: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    const util::Result<scan::PluginListing> listing = scan::ListPluginDir(c.dir);
    ASSERT_FALSE(listing) << c.dir;
    EXPECT_EQ(listing.error().message, c.error);
  }
}

// A directory that can be searched but not listed hides which plugins are
// there; one that can be listed but not searched tells every name.
TEST(ListPluginDirTest, PermissionsOfTheDirectory) {
  TempDir dir;
  for (const char* d : {"search-only", "none", "list-only"}) {
    dir.Write(std::string(d) + "/foo.star", "");
  }
  // The owner's bits: the user who lists them owns them.
  ASSERT_EQ(::chmod((dir / "search-only").c_str(), 0100), 0);
  ASSERT_EQ(::chmod((dir / "none").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "list-only").c_str(), 0400), 0);
  testing_support::HandOver(dir);
  testing_support::AsUnprivileged([&] {
    for (const char* d : {"search-only", "none"}) {
      const util::Result<scan::PluginListing> listing = scan::ListPluginDir(dir / d);
      ASSERT_FALSE(listing) << d;
      EXPECT_EQ(listing.error().message, "open " + dir / d + ": Permission denied");
    }
    const util::Result<scan::PluginListing> listing = scan::ListPluginDir(dir / "list-only");
    ASSERT_TRUE(listing) << listing.error().message;
    EXPECT_EQ(listing->names, scan::PluginSet{"foo"});
  });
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
    EXPECT_EQ(scan::NamesAreExact(fd), c.exact) << c.dir;
    ::close(fd);
  }
}

// A listed name is a plugin, whatever the entry is. Where names may fold,
// "Foo.star" may be foo's plugin though the listing names no "foo": the file
// system is asked, an entry of any kind found is a plugin and joins the
// listing.
TEST(LookUpPluginTest, ListedNamesAndWhereNamesMayFoldWhatTheFileSystemFinds) {
  TempDir dir;
  dir.Symlink("nowhere", "listed.star");
  util::Result<scan::PluginListing> listed = scan::ListPluginDir(dir.path());
  ASSERT_TRUE(listed) << listed.error().message;
  // As a folding file system would find them by the package's name.
  dir.Write("foo.star", "");
  dir.Symlink("nowhere", "bar.star");
  dir.Write("sub/x.star", "");

  scan::PluginListing listing = *listed;
  listing.exact = true;
  EXPECT_TRUE(scan::LookUpPlugin(dir.path(), listing, "listed"));
  EXPECT_FALSE(scan::LookUpPlugin(dir.path(), listing, "foo"));
  EXPECT_EQ(listing.names, scan::PluginSet{"listed"});

  listing.exact = false;
  EXPECT_TRUE(scan::LookUpPlugin(dir.path(), listing, "listed"));
  EXPECT_TRUE(scan::LookUpPlugin(dir.path(), listing, "foo"));
  EXPECT_TRUE(scan::LookUpPlugin(dir.path(), listing, "bar"));
  EXPECT_FALSE(scan::LookUpPlugin(dir.path(), listing, "baz"));
  EXPECT_FALSE(scan::LookUpPlugin(dir.path(), listing, "sub/x"));  // not in the directory
  EXPECT_EQ(listing.names, (scan::PluginSet{"listed", "foo", "bar"}));
}

}  // namespace
