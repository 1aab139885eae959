/*
 * Lets permission tests run with ordinary rights even when the test runner is root. HandOver gives
 * a test's files to the user nobody, and AsUnprivileged then runs the body in a forked child that
 * has called DropToNobody, so the runner itself keeps its rights. The child reports back through
 * its exit status alone.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace testing_support {

bool RunningAsRoot() { return ::geteuid() == 0; }

bool DropToNobody() {
  // The user goes last, since changing the groups needs the rights that setuid gives up.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
         ::setuid(0) != 0;  // for good: root's rights cannot be taken back
}

void HandOver(const TempDir& dir) {
  if (!RunningAsRoot()) return;
  // The iterator below yields only what is inside the directory, so the directory itself is
  // changed here.
  ASSERT_EQ(::lchown(dir.path().c_str(), kNobody, kNobody), 0) << dir.path();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir.path(), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    ASSERT_EQ(::lchown(it->path().c_str(), kNobody, kNobody), 0) << it->path();
  }
  ASSERT_FALSE(ec) << ec.message();
}

void AsUnprivileged(const std::function<void()>& body) {
  if (!RunningAsRoot()) {
    body();
    return;
  }
  // Output still buffered at the fork would be printed twice, once by each process.
  std::fflush(nullptr);
  std::cout.flush();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    // 2 means the rights could not be dropped, 1 that the body failed, 0 that it passed.
    int status = 2;
    if (DropToNobody()) {
      body();
      status = ::testing::Test::HasFailure() ? 1 : 0;
    } else {
      std::printf("cannot become the user nobody: %s\n", std::strerror(errno));
    }
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(status);  // neither the other tests nor the fixture's teardown run here
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(passed) << "the part run as the user nobody failed (its failures are printed "
                         "above), wait status "
                      << status;
}

}  // namespace testing_support
