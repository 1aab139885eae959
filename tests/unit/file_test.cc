#include "internal/util/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

util::UniqueFd Open(const std::string& path) {
  return util::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Whatever size the reader is told to expect, and whether it is told that it
// is the file's, it reads the whole file.
TEST(ReadToEndTest, ReadsTheWholeFileWhateverItExpects) {
  TempDir tmp;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{16 * 1024},
                            size_t{16 * 1024 + 1}, size_t{300 * 1024}}) {
    const std::string text = Text(size);
    tmp.Write("f", text);
    const struct {
      size_t expected;
      bool sized;
    } plans[] = {{size, true}, {16 * 1024, false}, {0, false}, {1, false}, {size * 3, false}};
    for (const auto& plan : plans) {
      SCOPED_TRACE(std::to_string(size) + " bytes, expecting " + std::to_string(plan.expected) +
                   (plan.sized ? " (its size)" : ""));
      const util::UniqueFd fd = Open(tmp / "f");
      const util::Result<std::string> got =
          util::ReadToEnd(fd.get(), tmp / "f", plan.expected, plan.sized);
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, text);
    }
  }
}

// A file that grew or shrank after its size was taken is still read whole.
TEST(ReadToEndTest, ASizeThatNoLongerHoldsIsNoEnd) {
  TempDir tmp;
  const std::string text = Text(100 * 1024);
  tmp.Write("f", text);
  for (const size_t expected :
       {size_t{0}, size_t{10}, size_t{100 * 1024 - 1}, size_t{100 * 1024 + 1}, size_t{1 << 20}}) {
    const util::UniqueFd fd = Open(tmp / "f");
    const util::Result<std::string> got = util::ReadToEnd(fd.get(), tmp / "f", expected, true);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, text) << "expecting " << expected;
  }
}

// The read that finds the end asks for what is left of the buffer: the
// buffer of a text that fits the first one does not grow.
TEST(ReadToEndTest, TheLastReadDoesNotGrowTheBuffer) {
  TempDir tmp;
  tmp.Write("f", Text(3000));
  const util::UniqueFd fd = Open(tmp / "f");
  const util::Result<std::string> got = util::ReadToEnd(fd.get(), tmp / "f", 16 * 1024, false);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->size(), 3000u);
  EXPECT_LE(got->capacity(), 16u * 1024 + 1);
}

// Past the limit, one byte more is read and no more: enough to tell that the
// file is too large, from an endless one too.
TEST(ReadToEndTest, ReadsOneBytePastTheLimit) {
  TempDir tmp;
  constexpr size_t kLimit = 100 * 1024;
  for (const size_t size : {kLimit - 1, kLimit, kLimit + 1, 3 * kLimit}) {
    tmp.Write("f", Text(size));
    for (const bool sized : {true, false}) {
      const util::UniqueFd fd = Open(tmp / "f");
      const util::Result<std::string> got =
          util::ReadToEnd(fd.get(), tmp / "f", sized ? size : size_t{65536}, sized, kLimit);
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, Text(std::min(size, kLimit + 1))) << size << (sized ? " sized" : "");
    }
  }
  const util::UniqueFd zero = Open("/dev/zero");
  const util::Result<std::string> endless = util::ReadAll(zero.get(), "/dev/zero", kLimit);
  ASSERT_TRUE(endless.has_value()) << endless.error().message;
  EXPECT_EQ(*endless, std::string(kLimit + 1, '\0'));
  EXPECT_LE(endless->capacity(), 2 * kLimit);
}

// A pipe gives what its writer has written so far: each read may be short,
// and only the writer's close ends the text.
TEST(ReadToEndTest, APipeIsReadUntilItsWriterCloses) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const util::UniqueFd reader(fds[0]);
  const std::string text = Text(200 * 1024);
  std::thread writer([&] {
    for (size_t at = 0; at < text.size(); at += 100) {
      if (::write(fds[1], text.data() + at, std::min<size_t>(100, text.size() - at)) < 0) break;
    }
    ::close(fds[1]);
  });
  const util::Result<std::string> got = util::ReadAll(reader.get(), "pipe");
  writer.join();
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, text);
}

TEST(ReadToEndTest, ErrorsNameThePath) {
  TempDir tmp;
  tmp.Mkdir("d");
  const util::UniqueFd dir(::open((tmp / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const util::Result<std::string> got = util::ReadAll(dir.get(), "some/d");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "read some/d: Is a directory");
  EXPECT_EQ(got.error().errnum, EISDIR);
}

}  // namespace
