#include "internal/plugin/plugin_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using plugin::PluginFiles;
using plugin::WrittenPlugin;
using testing_support::Entries;
using testing_support::TempDir;

void Noted(int) {}

// The handler each of SIGINT, SIGTERM and SIGHUP has now.
std::vector<void (*)(int)> Handlers() {
  std::vector<void (*)(int)> handlers;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    handlers.push_back(now.sa_handler);
  }
  return handlers;
}

// Files written and never placed (the generation cut short by running out
// of memory) go with the PluginFiles that wrote them.
TEST(PluginFiles, FilesNeverPlacedGoWithIt) {
  TempDir tmp;
  tmp.Mkdir("plugins");
  {
    PluginFiles files;
    auto placed = files.Write(tmp / "plugins/a.star", "# a\n");
    auto left = files.Write(tmp / "plugins/b.star", "# b\n");
    ASSERT_TRUE(placed.has_value() && left.has_value());
    EXPECT_EQ(Entries(tmp / "plugins").size(), 2u);
    files.Sync();
    ASSERT_TRUE(files.Place(*placed).has_value());
  }
  EXPECT_EQ(Entries(tmp / "plugins"), std::vector<std::string>{"a.star"});
  EXPECT_EQ(tmp.Read("plugins/a.star"), "# a\n");
}

// The three signals are caught only while there are hidden files; one that
// was ignored stays ignored, and afterwards each has its handler again.
TEST(PluginFiles, CatchesTheSignalsOnlyWhileItLives) {
  struct sigaction before[3];
  const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], nullptr, &before[i]);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, Noted);
  const std::vector<void (*)(int)> set = Handlers();
  {
    PluginFiles files;
    const std::vector<void (*)(int)> during = Handlers();
    EXPECT_EQ(during[0], SIG_IGN);
    EXPECT_NE(during[1], SIG_DFL);
    EXPECT_NE(during[2], Noted);
    EXPECT_EQ(during[1], during[2]);
  }
  EXPECT_EQ(Handlers(), set);
  for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], &before[i], nullptr);
}

// SIGTERM while the plugins wait for their names: the hidden files are
// removed and the process ends by SIGTERM, as it would have without them.
TEST(PluginFiles, ASignalRemovesTheHiddenFilesAndEndsTheProcess) {
  TempDir tmp;
  tmp.Mkdir("plugins");
  const std::string plugins = tmp / "plugins";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    PluginFiles files;
    const auto placed = files.Write(plugins + "/a.star", "# a\n");
    const auto waiting = files.Write(plugins + "/b.star", "# b\n");
    files.Sync();
    if (!placed || !waiting || !files.Place(*placed)) ::_exit(3);
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(Entries(plugins), std::vector<std::string>{"a.star"});
}

}  // namespace
