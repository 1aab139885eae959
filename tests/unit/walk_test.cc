#include "internal/generator/walk.h"

#include <gtest/gtest.h>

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

  generator::WalkVisitor visitor() {
    return [this](const generator::WalkEntry& e) -> util::Result<void> {
      std::string rel = e.path;
      if (rel.starts_with(base)) rel.erase(0, base.size());
      EXPECT_EQ(e.name, util::BaseName(e.path));
      seen.push_back(rel + (e.type == generator::EntryType::kDirectory ? "/" : ""));
      if (e.type == generator::EntryType::kRegular) regular.push_back(rel);
      return {};
    };
  }
};

util::Result<std::vector<std::string>> Walk(const std::string& root, const std::string& base) {
  Recorder rec{base, {}, {}};
  util::Result<void> r = generator::WalkTree(root, rec.visitor());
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
  // and names alike in their first eight bytes by what follows.
  const std::vector<std::string> want = {
      "/",        "/.git/",    "/.git/HEAD",  "/.hidden",    "/B",   "/Z/",      "/Z/1", "/_u",
      "/a/",      "/a/x",      "/a/y/",       "/a/y/z",      "/a-b", "/a.b",     "/b",   "/empty/",
      "/prefix1", "/prefix12", "/prefix12-a", "/prefix12-b", "/~",   "/\xc3\xa9"};
  EXPECT_EQ(*seen, want);
}

// A large listing has its names laid out again after sorting.
TEST(WalkTest, LargeDirectoryInByteOrder) {
  TempDir tmp;
  std::vector<std::string> want = {"/"};
  for (int i = 0; i < 600; ++i) {
    // Names alike in their first eight bytes and not made in order.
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
  util::Result<void> r = generator::WalkTree(tmp / "r", rec.visitor());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(rec.seen,
            (std::vector<std::string>{"/", "/a-dirlink", "/dangling", "/fifo", "/filelink", "/loop",
                                      "/real/", "/real/inner", "/real/up", "/zero"}));
  // Only a file itself is regular; a link to one is not.
  EXPECT_EQ(rec.regular, std::vector<std::string>{"/real/inner"});
}

TEST(WalkTest, RootThatIsALinkIsVisitedAlone) {
  TempDir tmp;
  tmp.Write("real/vyr.sh", "");
  tmp.Symlink(tmp / "real", "link");
  auto seen = Walk(tmp / "link", tmp / "link");
  ASSERT_TRUE(seen) << seen.error().message;
  EXPECT_EQ(*seen, std::vector<std::string>{""});
}

TEST(WalkTest, RootThatIsAFileIsVisitedAlone) {
  TempDir tmp;
  tmp.Write("f", "x");
  auto seen = Walk(tmp / "f", tmp / "f");
  ASSERT_TRUE(seen) << seen.error().message;
  EXPECT_EQ(*seen, std::vector<std::string>{""});
}

TEST(WalkTest, MissingRootIsAnLstatError) {
  TempDir tmp;
  Recorder rec{"", {}, {}};
  util::Result<void> r = generator::WalkTree(tmp / "missing", rec.visitor());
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
    util::Result<void> r = generator::WalkTree(tmp / "r", rec.visitor());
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
    util::Result<void> r = generator::WalkTree(tmp / "r", rec.visitor());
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
      generator::WalkTree(tmp / "r", [&](const generator::WalkEntry& e) -> util::Result<void> {
        seen.push_back(std::string(e.name));
        if (e.name == "b") return util::Fail("stop at b");
        return {};
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stop at b");
  EXPECT_EQ(seen, (std::vector<std::string>{"r", "a", "1", "b"}));
}

// Builds and removes a chain of nested directories through descriptors, since
// its full path is far longer than a path may be.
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
  ::close(fd);
}

void RemoveChain(const std::string& top) {
  // Down to the bottom, then up through "..", removing one level each step.
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (int next; fd >= 0 && (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;
       ++depth) {
    ::close(fd);
    fd = next;
  }
  for (; fd >= 0 && depth > 0; --depth) {
    int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = parent;
    if (fd >= 0) ::unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) ::close(fd);
}

TEST(WalkTest, DeepNestingDoesNotOverflow) {
  TempDir tmp;
  tmp.Mkdir("r");
  MakeChain(tmp / "r");
  struct Cleanup {
    std::string top;
    ~Cleanup() { RemoveChain(top); }
  } cleanup{tmp / "r"};

  size_t visits = 0;
  std::string expect = tmp / "r";
  util::Result<void> r =
      generator::WalkTree(tmp / "r", [&](const generator::WalkEntry& e) -> util::Result<void> {
        if (visits > 0) expect += "/d";
        ++visits;
        if (e.path != expect)
          return util::Fail("unexpected path at depth " + std::to_string(visits));
        return {};
      });
  if (r) {
    EXPECT_EQ(visits, static_cast<size_t>(kDepth) + 1);
  } else {
    // The path outgrew what the system takes: the listing (or an lstat) says so.
    EXPECT_TRUE(r.error().message.ends_with(": File name too long")) << r.error().message;
    EXPECT_TRUE(r.error().message.starts_with("open " + expect) ||
                r.error().message.starts_with("lstat " + expect + "/d"))
        << r.error().message.substr(0, 200);
    EXPECT_GT(visits, 100u);
  }
}

}  // namespace
