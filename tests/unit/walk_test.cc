#include "internal/util/walk.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>

#include "internal/util/path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::TempDir;

// One visited entry as "path" or "path/" for a directory, with the path
// relative to `base` ("" for the root) so that tables stay readable.
struct Recorder {
  std::string base;
  std::vector<std::string> seen;
  std::vector<std::string> regular;  // the entries reported as regular files

  util::WalkVisitor Visitor() {
    return [this](const util::WalkEntry& e) -> util::Result<void> {
      std::string rel = e.path;
      if (rel.starts_with(base)) rel.erase(0, base.size());
      EXPECT_EQ(e.name, util::BaseName(e.path));
      seen.push_back(rel + (e.type == util::EntryType::kDirectory ? "/" : ""));
      if (e.type == util::EntryType::kRegular) regular.push_back(rel);
      return {};
    };
  }
};

util::Result<std::vector<std::string>> Walk(const std::string& root, const std::string& base) {
  Recorder rec{base, {}, {}};
  util::Result<void> r = util::WalkTree(root, rec.Visitor());
  if (!r) return std::unexpected(r.error());
  return rec.seen;
}

TEST(WalkTest, DepthFirstInByteOrderWithNothingSkipped) {
  TempDir tmp;
  for (const char* f :
       {"b", "B", "a/y/z", "a/x", ".git/HEAD", ".hidden", "_u", "~", "a-b", "\xc3\xa9", "Z/1",
        "a.b", "prefix12-b", "prefix12", "prefix1", "prefix12-a"}) {
    tmp.Write(std::string("r/") + f, "");
  }
  tmp.Mkdir("r/empty");
  auto seen = Walk(tmp / "r", tmp / "r");
  ASSERT_TRUE(seen) << seen.error().message;
  // Byte order: '.' < 'B' < 'Z' < '_' < 'a' < 'a-b' < 'a.b' < 'b' < 'e' < 'p' < '~' < 0xc3,
  // and a name before the longer names it begins.
  const std::vector<std::string> want = {
      "/",        "/.git/",    "/.git/HEAD",  "/.hidden",    "/B",   "/Z/",      "/Z/1", "/_u",
      "/a/",      "/a/x",      "/a/y/",       "/a/y/z",      "/a-b", "/a.b",     "/b",   "/empty/",
      "/prefix1", "/prefix12", "/prefix12-a", "/prefix12-b", "/~",   "/\xc3\xa9"};
  EXPECT_EQ(*seen, want);
}

// A large listing, its names made out of order and sharing long beginnings,
// comes out in byte order.
TEST(WalkTest, LargeDirectoryInByteOrder) {
  TempDir tmp;
  std::vector<std::string> want = {"/"};
  for (int i = 0; i < 600; ++i) {
    // "package-" and digits: alike but for their ends.
    const std::string name = "package-" + std::to_string((i * 7919) % 600) + (i % 3 ? "-bin" : "");
    tmp.Write("r/" + name, "");
    want.push_back("/" + name);
  }
  std::sort(want.begin() + 1, want.end());
  auto seen = Walk(tmp / "r", tmp / "r");
  ASSERT_TRUE(seen) << seen.error().message;
  EXPECT_EQ(*seen, want);
}

TEST(WalkTest, RootPathIsKeptAndChildrenJoinedLexically) {
  TempDir tmp;
  tmp.Write("r/f", "");
  struct Case {
    std::string root;
    std::vector<std::string> want;  // full paths, a directory marked by a "/" more
  };
  const Case cases[] = {
      {tmp / "r", {tmp / "r/", tmp / "r/f"}},
      {tmp / "r/", {tmp / "r//", tmp / "r/f"}},
      {tmp / "r//", {tmp / "r///", tmp / "r/f"}},
      {tmp / "r/../r", {tmp / "r/../r/", tmp / "r/f"}},
  };
  for (const Case& c : cases) {
    auto seen = Walk(c.root, "");
    ASSERT_TRUE(seen) << seen.error().message;
    EXPECT_EQ(*seen, c.want) << c.root;
  }
}

TEST(WalkTest, DotRootGivesBareNames) {
  TempDir tmp;
  tmp.Write("r/d/f", "");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir((tmp / "r").c_str()), 0);
  auto seen = Walk(".", "");
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(seen) << seen.error().message;
  EXPECT_EQ(*seen, (std::vector<std::string>{"./", "d/", "d/f"}));
}

TEST(WalkTest, LinksAreEntriesAndNeverFollowed) {
  TempDir tmp;
  tmp.Write("r/real/inner", "");
  tmp.Symlink("real", "r/a-dirlink");
  tmp.Symlink("loop", "r/loop");
  tmp.Symlink("nowhere", "r/dangling");
  tmp.Symlink("..", "r/real/up");
  tmp.Symlink("/dev/zero", "r/zero");
  tmp.Symlink("real/inner", "r/filelink");
  ASSERT_EQ(::mkfifo((tmp / "r/fifo").c_str(), 0644), 0);
  Recorder rec{tmp / "r", {}, {}};
  util::Result<void> r = util::WalkTree(tmp / "r", rec.Visitor());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(rec.seen,
            (std::vector<std::string>{"/", "/a-dirlink", "/dangling", "/fifo", "/filelink", "/loop",
                                      "/real/", "/real/inner", "/real/up", "/zero"}));
  // Only a file itself is regular; a link to one is not.
  EXPECT_EQ(rec.regular, std::vector<std::string>{"/real/inner"});
}

// The root is followed when it is a link, to a link too, and named as
// given; below it nothing is. Deeper than the descriptors kept, the walk
// comes back to the root it followed.
TEST(WalkTest, RootThatIsALinkIsFollowed) {
  TempDir tmp;
  const std::string deep = "a/b/c/d/e/f/g/h/i/j";
  tmp.Write("real/" + deep + "/x", "");
  tmp.Write("real/vyr.sh", "");
  tmp.Symlink("a", "real/dirlink");
  tmp.Symlink(tmp / "real", "link");
  tmp.Symlink("link", "link2");
  std::vector<std::string> want = {"/"};
  std::string at;
  for (const char* d : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
    at += std::string("/") + d;
    want.push_back(at + "/");
  }
  want.insert(want.end(), {at + "/x", "/dirlink", "/vyr.sh"});
  for (const char* root : {"link", "link2"}) {
    Recorder rec{tmp / root, {}, {}};
    util::Result<void> r = util::WalkTree(tmp / root, rec.Visitor());
    ASSERT_TRUE(r) << root << ": " << r.error().message;
    EXPECT_EQ(rec.seen, want) << root;
    EXPECT_EQ(rec.regular, (std::vector<std::string>{at + "/x", "/vyr.sh"})) << root;
  }
}

// A root that is not a directory, or a link that leads to none, is the
// error of opening it; nothing is visited.
TEST(WalkTest, RootThatIsNoDirectoryIsAnOpenError) {
  TempDir tmp;
  tmp.Write("file", "x");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
  tmp.Symlink("file", "to-file");
  tmp.Symlink("loop", "loop");
  tmp.Symlink("nowhere", "dangling");
  const struct {
    const char* root;
    const char* cause;
  } cases[] = {
      {"file", "Not a directory"},
      {"fifo", "Not a directory"},
      {"to-file", "Not a directory"},
      {"loop", "Too many levels of symbolic links"},
      {"dangling", "No such file or directory"},
  };
  for (const auto& c : cases) {
    Recorder rec{"", {}, {}};
    util::Result<void> r = util::WalkTree(tmp / c.root, rec.Visitor());
    ASSERT_FALSE(r) << c.root;
    EXPECT_EQ(r.error().message, "open " + (tmp / c.root) + ": " + c.cause);
    EXPECT_TRUE(rec.seen.empty()) << c.root;
  }
}

TEST(WalkTest, MissingRootIsAnLstatError) {
  TempDir tmp;
  Recorder rec{"", {}, {}};
  util::Result<void> r = util::WalkTree(tmp / "missing", rec.Visitor());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "lstat " + (tmp / "missing") + ": No such file or directory");
  EXPECT_TRUE(rec.seen.empty());
}

TEST(WalkTest, UnlistableDirectoryEndsTheWalkAfterItsVisit) {
  TempDir tmp;
  tmp.Write("r/a", "");
  tmp.Write("r/locked/inside", "");
  tmp.Write("r/z", "");
  ASSERT_EQ(::chmod((tmp / "r/locked").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Recorder rec{tmp / "r", {}, {}};
    util::Result<void> r = util::WalkTree(tmp / "r", rec.Visitor());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "open " + (tmp / "r/locked") + ": Permission denied");
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"/", "/a", "/locked/"}));
  });
}

TEST(WalkTest, UnlistableRootIsAnOpenError) {
  TempDir tmp;
  tmp.Write("r/a", "");
  ASSERT_EQ(::chmod((tmp / "r").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  testing_support::AsUnprivileged([&] {
    Recorder rec{tmp / "r", {}, {}};
    util::Result<void> r = util::WalkTree(tmp / "r", rec.Visitor());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "open " + (tmp / "r") + ": Permission denied");
    EXPECT_EQ(rec.seen, std::vector<std::string>{"/"});
  });
}

TEST(WalkTest, VisitorErrorStopsTheWalk) {
  TempDir tmp;
  for (const char* f : {"a/1", "b/1", "c"}) tmp.Write(std::string("r/") + f, "");
  std::vector<std::string> seen;
  util::Result<void> r =
      util::WalkTree(tmp / "r", [&](const util::WalkEntry& e) -> util::Result<void> {
        seen.push_back(std::string(e.name));
        if (e.name == "b") return util::Fail("stop at b");
        return {};
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stop at b");
  EXPECT_EQ(seen, (std::vector<std::string>{"r", "a", "1", "b"}));
}

// Builds a chain of nested directories "d" through descriptors, since its
// full path is far longer than a path may be (TempDir removes it the same
// way).
constexpr int kDepth = 10000;

void MakeChain(const std::string& top) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0) << i;
    fd = next;
  }
  const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);
}

size_t OpenDescriptors() {
  size_t n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n - 1;  // the listing's own
}

// Far deeper than PATH_MAX, every entry is visited with its directory's
// descriptor, and the walk holds no more than its bound of them.
TEST(WalkTest, TreesDeeperThanPathMaxAreWalkedWhole) {
  TempDir tmp;
  tmp.Mkdir("r");
  MakeChain(tmp / "r");
  if (HasFatalFailure()) return;

  const size_t before = OpenDescriptors();
  size_t visits = 0, mostOpen = 0;
  std::string expect = tmp / "r";
  util::Result<void> r =
      util::WalkTree(tmp / "r", [&](const util::WalkEntry& e) -> util::Result<void> {
        if (visits > 0) expect += e.type == util::EntryType::kDirectory ? "/d" : "/f";
        ++visits;
        if (e.path != expect)
          return util::Fail("unexpected path at entry " + std::to_string(visits));
        if (visits == 1) return {};
        struct stat st;
        if (e.dirFd < 0 ||
            ::fstatat(e.dirFd, std::string(e.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return util::Fail("no directory descriptor at entry " + std::to_string(visits));
        }
        if (visits % 100 == 0 || visits > kDepth) mostOpen = std::max(mostOpen, OpenDescriptors());
        return {};
      });
  ASSERT_TRUE(r) << r.error().message.substr(0, 300);
  EXPECT_EQ(visits, static_cast<size_t>(kDepth) + 2);
  EXPECT_LE(mostOpen, before + util::kOpenLevels);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Below the bound the walk comes back to a directory through "..": when a
// directory it is in was moved elsewhere, that is not the directory it
// left, and the walk ends rather than going on outside the tree. Moved
// within the same directory, it is the same, and the walk goes on.
TEST(WalkTest, DirectoryMovedDuringTheWalk) {
  struct Case {
    std::string to;     // where "a/b" goes, relative to the temporary directory
    std::string error;  // relative to it too; empty: the walk completes
  };
  const Case cases[] = {
      {"elsewhere/b", "open {}/r/a: directory moved during the walk"},
      {"r/a/b2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    TempDir tmp;
    const std::string chain = "r/a/b/c/d/e/f/g/h/i/j/k";
    tmp.Write(chain + "/file", "");
    tmp.Write("r/z", "");
    tmp.Mkdir("elsewhere");
    std::vector<std::string> seen;
    util::Result<void> r =
        util::WalkTree(tmp / "r", [&](const util::WalkEntry& e) -> util::Result<void> {
          seen.push_back(std::string(e.name));
          if (e.name == "file") {
            EXPECT_EQ(::rename((tmp / "r/a/b").c_str(), (tmp / c.to).c_str()), 0);
          }
          return {};
        });
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message;
      EXPECT_EQ(seen.back(), "z");
    } else {
      ASSERT_FALSE(r);
      std::string error = c.error;
      error.replace(error.find("{}"), 2, tmp.path());
      EXPECT_EQ(r.error().message, error);
      EXPECT_EQ(seen.back(), "file");
    }
  }
}

}  // namespace
