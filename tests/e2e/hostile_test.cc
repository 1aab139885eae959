// Hostile checkouts, configuration files and command lines. Whatever they
// hold, the run must end with the documented message and status, never hang,
// and write nothing but generated plugins into the plugin directory.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/text.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// What a run may change about an entry: content and metadata show in the
// modification and change times.
struct EntryState {
  mode_t mode;
  off_t size;
  ino_t ino;
  long mtimeNs;
  long ctimeNs;
  std::string link;
  bool operator==(const EntryState&) const = default;
};

long Nanos(const timespec& t) { return t.tv_sec * 1000000000L + t.tv_nsec; }

// Every entry below `root` by relative path, links not followed. It walks by
// relative chdir, so trees deeper than PATH_MAX work; paths of such depth are
// shortened to a hash in the key.
std::map<std::string, EntryState> Snapshot(const std::string& root) {
  std::map<std::string, EntryState> entries;
  const int saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (saved < 0 || ::chdir(root.c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << root;
    if (saved >= 0) ::close(saved);
    return entries;
  }
  struct Frame {
    std::vector<std::string> dirs;
    size_t next = 0;
    size_t prefixLen;
  };
  std::string prefix;
  std::vector<Frame> stack;
  const auto list = [&]() {
    Frame frame{{}, 0, prefix.size()};
    DIR* d = ::opendir(".");
    if (d == nullptr) return frame;  // unlistable: recorded by its parent, contents unknown
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat(name.c_str(), &st) != 0) continue;
      std::string link;
      if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        const ssize_t n = ::readlink(name.c_str(), buf, sizeof buf);
        if (n > 0) link.assign(buf, static_cast<size_t>(n));
      }
      const std::string key =
          prefix.size() < 512 ? prefix + name
                              : prefix.substr(0, 64) + "...#" +
                                    std::to_string(std::hash<std::string>{}(prefix)) + "/" + name;
      entries[key] =
          EntryState{st.st_mode, st.st_size, st.st_ino, Nanos(st.st_mtim), Nanos(st.st_ctim), link};
      if (S_ISDIR(st.st_mode)) frame.dirs.push_back(name);
    }
    ::closedir(d);
    std::sort(frame.dirs.begin(), frame.dirs.end());
    return frame;
  };
  stack.push_back(list());
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.dirs.size()) {
      stack.pop_back();
      if (!stack.empty() && ::chdir("..") != 0) ADD_FAILURE() << "cannot leave " << prefix;
      continue;
    }
    const std::string name = top.dirs[top.next++];
    prefix.resize(top.prefixLen);
    if (::chdir(name.c_str()) != 0) continue;  // no permission: nothing below can change unseen
    prefix += name + "/";
    stack.push_back(list());
  }
  if (::fchdir(saved) != 0) ADD_FAILURE() << "cannot return to the working directory";
  ::close(saved);
  return entries;
}

// Builds `depth` directories named "d" below `dir` without ever forming a
// long path, with a recipe at each depth that `recipes` names (1: "dir/d").
// TempDir removes such trees the same way.
void MakeDeepTree(const std::string& dir, int depth, const std::map<int, std::string>& recipes) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 1; i <= depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << "level " << i;
    const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(child, 0) << "level " << i;
    fd = child;
    if (const auto it = recipes.find(i); it != recipes.end()) {
      const int file = ::openat(fd, "vyr.sh", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0);
      ASSERT_EQ(::write(file, it->second.data(), it->second.size()),
                static_cast<ssize_t>(it->second.size()));
      ::close(file);
    }
  }
  ::close(fd);
}

constexpr std::string_view kGenerated = "✅ Generated plugin: ";

// A path as messages print it, with the \xNN and \u00NN escapes of control
// characters undone.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Where the two hexadecimal digits of an escape at i start, or 0.
    const size_t hex = text.substr(i, 2) == "\\x"     ? i + 2
                       : text.substr(i, 4) == "\\u00" ? i + 4
                                                      : 0;
    if (hex != 0 && hex + 2 <= text.size() &&
        text.substr(hex, 2).find_first_not_of("0123456789abcdef") == std::string_view::npos) {
      const unsigned value = std::stoul(std::string(text.substr(hex, 2)), nullptr, 16);
      if (value < 0x80) {
        out.push_back(static_cast<char>(value));
      } else {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
      }
      i = hex + 1;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// A base directory of checkouts with the checkout "repo", a plugin directory
// holding a hand-written plugin for the package "kept", and a configuration.
class HostileTest : public ::testing::Test {
 protected:
  TempDir tmp;
  const std::string repo = tmp / "repos/repo";
  const std::string plugins = tmp / "plugins";
  const std::string config = tmp / "config.toml";
  testing_support::Launch launch{.timeoutSeconds = 120};

  void SetUp() override {
    tmp.Write("config.toml", "reposBaseDir = \"" + tmp / "repos" + "\"\n");
    tmp.Write("repos/repo/kept/vyr.sh", "version=3.1\ndesc=\"has a plugin\"\n");
    tmp.Write("plugins/kept.star", "# written by hand\n");
  }

  // A checkout package with a GitHub upstream.
  void Package(const std::string& name, std::string_view extra = "") {
    tmp.Write("repos/repo/" + name + "/vyr.sh", "version=1.0\nsources=(\"https://github.com/o/" +
                                                    name + "/archive/v${version}.tar.gz\")\n" +
                                                    std::string(extra));
  }

  // Runs the tool with `args`, see RunChecked.
  RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ANALYZE_REPO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChecked(argv);
  }

  // Runs a build of the tool (argv[0]) as `launch` says, under a time limit
  // (a hang shows as status 124), and checks that nothing outside the plugin
  // directory changed and that inside it only the files the run reports as
  // generated did.
  RunResult RunChecked(const std::vector<std::string>& argv) {
    const std::map<std::string, EntryState> before = Snapshot(tmp.path());
    RunResult r = RunProgram(argv, launch);
    EXPECT_NE(r.status, 124) << "the run hung";
    EXPECT_LT(r.status, 3) << "the run crashed:\n" << r.err.substr(0, 4000);
    std::vector<std::string> generated;
    for (size_t at = r.out.find(kGenerated); at != std::string::npos;
         at = r.out.find(kGenerated, at + 1)) {
      const size_t start = at + kGenerated.size();
      const std::string path = r.out.substr(start, r.out.find('\n', start) - start);
      const std::string dir = plugins + "/";
      EXPECT_TRUE(path.starts_with(dir) && path.find('/', dir.size()) == std::string::npos)
          << "plugin written outside the plugin directory: " << path;
      // A backslash in a name reads like an escape: the path is one of the two.
      for (const std::string& file : {path, Unescaped(path)}) {
        if (file.starts_with(dir)) generated.push_back(file.substr(tmp.path().size() + 1));
      }
    }
    const std::map<std::string, EntryState> after = Snapshot(tmp.path());
    std::vector<std::string> keys;
    for (const auto& [key, state] : before) keys.push_back(key);
    for (const auto& [key, state] : after) {
      if (!before.contains(key)) keys.push_back(key);
    }
    for (const std::string& key : keys) {
      if (std::find(generated.begin(), generated.end(), key) != generated.end()) continue;
      const auto b = before.find(key);
      const auto a = after.find(key);
      const bool same = b != before.end() && a != after.end() && b->second == a->second;
      // Directories change times when generated plugins are added to them.
      const bool pluginDir = key == "plugins" && b != before.end() && a != after.end() &&
                             b->second.ino == a->second.ino;
      EXPECT_TRUE(same || pluginDir) << "changed by the run: " << key;
    }
    return r;
  }

  RunResult RunRepo(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-c", config, "-p", plugins, "-r", "repo"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// A line of the table's package lists, for an ASCII name.
std::string ListLine(const std::string& name, const std::string& value) {
  return "📦 " + name + std::string(name.size() < 25 ? 25 - name.size() : 0, ' ') + " │ " + value +
         "\n";
}

nlohmann::json ParseJSON(const std::string& out) {
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << "not JSON:\n" << out.substr(0, 4000);
  return doc;
}

const nlohmann::json* Row(const nlohmann::json& doc, const std::string& name) {
  if (!doc.is_array()) return nullptr;
  for (const nlohmann::json& row : doc) {
    if (row.value("package_name", "") == name) return &row;
  }
  return nullptr;
}

TEST_F(HostileTest, RecipesWithNulBytesAreReadAsText) {
  using namespace std::string_literals;
  tmp.Write("repos/repo/nul/vyr.sh",
            "version=1.0\0\x01\x02\n"
            "sources=(\"https://github.com/o/bin\0ary/archive/v1.tar.gz\")\n"
            "\0\0desc=skipped\ndesc=with\0nul\n"s);
  // A NUL ends a repository name; a plain version makes a plugin.
  tmp.Write(
      "repos/repo/nul2/vyr.sh",
      "version=1.0\n\0sources=(\"https://github.com/o/n\0ul/archive/v${version}.tar.gz\")\n"s);
  tmp.Write("repos/repo/kept/vyr.sh", "\0\xff version=0\nversion=\0\n"s);

  RunResult json = RunRepo({"-f", "json"});
  EXPECT_EQ(json.status, 0) << json.out;
  EXPECT_EQ(json.err, "");
  const nlohmann::json doc = ParseJSON(json.out);
  const nlohmann::json* nul = Row(doc, "nul");
  ASSERT_NE(nul, nullptr) << json.out;
  EXPECT_EQ((*nul)["version"], "1.0\0\x01\x02"s);
  EXPECT_EQ((*nul)["github_repo"], "o/bin");
  EXPECT_EQ((*nul)["sources"][0], "https://github.com/o/bin\0ary/archive/v1.tar.gz"s);
  EXPECT_EQ((*nul)["description"], "with\0nul"s);
  const nlohmann::json* kept = Row(doc, "kept");
  ASSERT_NE(kept, nullptr) << json.out;
  EXPECT_EQ((*kept)["version"], "\0"s);

  RunResult table = RunRepo({"-g"});
  EXPECT_EQ(table.status, 0) << table.out;
  EXPECT_NE(table.out.find(ListLine("nul", "github_release: версия не из чисел через точку")),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find(std::string(kGenerated) + plugins + "/nul2.star\n"), std::string::npos)
      << table.out;
  EXPECT_EQ(tmp.Read("plugins/kept.star"), "# written by hand\n");
}

TEST_F(HostileTest, InvalidUTF8InNamesAndRecipes) {
  const std::string name = "bad\xff\xfe-name";  // 10 code points, counting each bad byte as one
  tmp.Write("repos/repo/" + name + "/vyr.sh",
            "version=1.0\nversion=\xc3\x28\n"
            "desc=\"caf\xe9 \xe2\x80\xa8 <b>&amp;</b>\"\n"
            "sources=(\"https://github.com/o/n/archive/v${version}.tar.gz\" "
            "\"https://github.com/o/\xe9t\xe9/archive/v1.tar.gz\")\n");
  tmp.Write("repos/repo/" + name + "2/vyr.sh",
            "version=1.0\nsources=(\"https://github.com/o/n/archive/v${version}.tar.gz\")\n");

  RunResult json = RunRepo({"-f", "json"});
  EXPECT_EQ(json.status, 0) << json.out;
  const nlohmann::json doc = ParseJSON(json.out);
  const nlohmann::json* row = Row(doc, "bad\uFFFD\uFFFD-name");
  ASSERT_NE(row, nullptr) << json.out;
  EXPECT_EQ((*row)["version"], "\uFFFD(");
  EXPECT_EQ((*row)["description"], "caf\uFFFD \u2028 <b>&amp;</b>");
  EXPECT_EQ((*row)["github_repo"], "o/n");
  EXPECT_EQ((*row)["sources"][1], "https://github.com/o/\uFFFDt\uFFFD/archive/v1.tar.gz");
  for (std::string_view raw : {"<", ">", "&", "\xe2\x80\xa8", "\xff"}) {
    EXPECT_EQ(json.out.find(raw), std::string::npos) << "raw " << raw << " in JSON";
  }

  // No plugin carries a name that is not UTF-8: current Starlark would not load it.
  EXPECT_EQ((*Row(doc, "bad\uFFFD\uFFFD-name2"))["can_generate_plugin"], false) << json.out;

  // The terminal gets every invalid byte as \xNN, padded as printed.
  RunResult table = RunRepo({"-g"});
  EXPECT_EQ(table.status, 0) << table.out;
  const std::string shown = "bad\\xff\\xfe-name";  // 16 characters
  EXPECT_NE(table.out.find("📦 " + shown + std::string(9, ' ') +
                           " │ github_release: версия не из чисел через точку\n"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("📦 " + shown + "2" + std::string(8, ' ') +
                           " │ github_release: имя или адрес не в UTF-8\n"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("\n🚀 Generating 0 missing plugins...\n"), std::string::npos)
      << table.out;
  EXPECT_EQ(table.out.find('\xff'), std::string::npos) << table.out;
  EXPECT_FALSE(tmp.Exists("plugins/" + name + "2.star"));
}

// Names and texts from the checkout reach the terminal with their control
// characters escaped: they cannot set the title, clear the screen or forge a
// line of the report. The JSON document escapes them its own way.
TEST_F(HostileTest, ControlCharactersInNamesAreEscaped) {
  // The line feed also cuts the recipe's address short of the version: that
  // package needs a plugin by hand.
  const struct {
    std::string name, shown, repo;
  } packages[] = {
      {"title\x1b]0;pwned\x07", "title\\x1b]0;pwned\\x07", "o/title"},
      {"forged\n✅ С плагинами: 999", "forged\\x0a✅ С плагинами: 999", ""},
      {"del\x7f", "del\\x7f", "o/del"},
      {"csi\xc2\x9b[2J", "csi\\u009b[2J", "o/csi"},
      {"nel\xc2\x85", "nel\\u0085", "o/nel"},
  };
  for (const auto& p : packages) Package(p.name);
  tmp.Write("repos/repo/clear\x1b[2J-git/vyr.sh",
            "version=1\nsources=(\"https://github.com/o/x/archive/v1.tar.gz\")\n");
  tmp.Symlink("vyr.sh", "repos/repo/loop\r/vyr.sh");

  RunResult r = RunRepo({"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < r.out.size(); ++i) {
    const auto c = static_cast<unsigned char>(r.out[i]);
    const bool c1 = c == 0xc2 && i + 1 < r.out.size() &&
                    static_cast<unsigned char>(r.out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(r.out[i + 1]) <= 0x9f;
    ASSERT_TRUE((c >= 0x20 && c != 0x7f && !c1) || c == '\n')
        << "raw control character at " << i << ":\n"
        << r.out;
  }
  EXPECT_NE(r.out.find("✅ С плагинами: 1\n"), std::string::npos) << r.out;  // kept
  EXPECT_EQ(r.out.find("\n✅ С плагинами: 999"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Warning: failed to analyze package loop\\x0d: open " + repo +
                       "/loop\\x0d/vyr.sh: Too many levels of symbolic links\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(ListLine("clear\\x1b[2J-git", "git_commits")), std::string::npos) << r.out;
  for (const auto& p : packages) {
    // The escaped name is what the column pads; a repository name ends at
    // the first character that is none of a name's.
    const size_t width = util::RuneCount(p.shown);
    const std::string line =
        "📦 " + p.shown + std::string(width < 25 ? 25 - width : 0, ' ') + " │ " +
        (p.repo.empty() ? "github_release: нет адреса загрузки с версией" : p.repo) + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    if (p.repo.empty()) continue;
    EXPECT_NE(r.out.find(std::string(kGenerated) + plugins + "/" + p.shown + ".star\n"),
              std::string::npos)
        << p.shown << "\n"
        << r.out;
    EXPECT_TRUE(tmp.Exists("plugins/" + p.name + ".star")) << p.shown;
  }

  // The paths of errors come from the command line and the configuration.
  RunResult missing = Run({"-c", config, "-p", plugins, "-r", "gone\x1b[2J"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Error scanning repository: repository directory not found: " +
                             tmp / "repos" + "/gone\\x1b[2J\n");
  RunResult failed = Run({"-c", config, "-p", tmp / "no\x07where", "-r", "repo", "-g"});
  EXPECT_EQ(failed.status, 0);
  EXPECT_NE(failed.out.find("❌ Error generating plugin for del\\x7f: failed to create plugin file: "
                            "open " +
                            tmp / "no\\x07where" + "/del\\x7f.star: No such file or directory\n"),
            std::string::npos)
      << failed.out;

  RunResult json = RunRepo({"-f", "json"});
  EXPECT_EQ(json.status, 0);
  const nlohmann::json doc = ParseJSON(json.out.substr(json.out.find('[')));
  EXPECT_NE(Row(doc, "title\x1b]0;pwned\x07"), nullptr) << json.out;
}

TEST_F(HostileTest, FiftyMegabyteRecipeLine) {
  const std::string source = "\"https://github.com/o/big/archive/v1.tar.gz\" ";
  std::string line = "version=1.0;sources=(";
  line.reserve(50u << 20);
  while (line.size() < (50u << 20)) line += source;
  line += ")";
  tmp.Write("repos/repo/big/vyr.sh", line);

  RunResult r = RunRepo();
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
  EXPECT_EQ(r.err, "");
  // Its version runs to the first quote, so it needs a plugin by hand.
  EXPECT_NE(r.out.find(ListLine("big", "github_release: версия не из чисел через точку")),
            std::string::npos)
      << r.out.substr(0, 4000);
}

// Far deeper than a path may be long (6,000 levels of "d", 12,000 bytes),
// every recipe is found: the walk opens each directory and recipe relative
// to its parent.
TEST_F(HostileTest, TreesDeeperThanPathMaxListEveryRecipe) {
  std::map<int, std::string> recipes;
  std::vector<std::string> repos = {"o/kept"};  // the hand-written plugin's row has none
  for (const int depth : {1, 9, 2000, 2047, 2048, 2049, 4096, 6000}) {
    const std::string repo = "o/deep-" + std::to_string(depth);
    recipes[depth] =
        "version=1.0\nsources=(\"https://github.com/" + repo + "/archive/v${version}.tar.gz\")\n";
    repos.push_back(repo);
  }
  MakeDeepTree(repo, 6000, recipes);
  if (HasFatalFailure()) return;

  RunResult r = RunRepo({"-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
  EXPECT_EQ(r.err, "");
  const nlohmann::json doc = ParseJSON(r.out);
  std::vector<std::string> found;
  for (const nlohmann::json& row : doc) {
    found.push_back(row.value("github_repo", row["package_name"] == "kept" ? "o/kept" : ""));
    if (row["package_name"] != "kept") {
      EXPECT_EQ(row["package_name"], "d");
    }
  }
  std::sort(found.begin(), found.end());
  std::sort(repos.begin(), repos.end());
  EXPECT_EQ(found, repos);
}

// However deep the tree, a few descriptors are enough for the walk; with
// fewer the run fails, and never reports success with packages dropped.
TEST_F(HostileTest, FewDescriptorsFindEveryPackageOrEndTheRun) {
  Package("a");
  tmp.Mkdir("repos/repo/deep");
  MakeDeepTree(repo + "/deep", 12,
               {{12, "version=1\nsources=(\"https://github.com/o/d/archive/1.tgz\")\n"}});
  if (HasFatalFailure()) return;

  launch.limits = {{RLIMIT_NOFILE, 16}};
  const RunResult full = RunRepo({"-f", "json"});
  EXPECT_EQ(full.status, 0) << full.out;
  EXPECT_EQ(full.err, "");
  const nlohmann::json doc = ParseJSON(full.out);
  ASSERT_EQ(doc.size(), 3u) << full.out;
  for (const char* pkg : {"a", "d", "kept"}) EXPECT_NE(Row(doc, pkg), nullptr) << pkg;

  const std::string tooMany = ": Too many open files\n";
  bool recipeFailed = false;
  // Below 6 the dynamic loader (one descriptor) or the checks of the
  // undefined-behaviour sanitizer (two more) fail before the tool does.
  for (rlim_t limit = 6; limit < 16; ++limit) {
    SCOPED_TRACE(limit);
    launch.limits = {{RLIMIT_NOFILE, limit}};
    const RunResult r = RunRepo({"-f", "json"});
    EXPECT_EQ(r.err, "");
    if (r.status == 0) {
      EXPECT_EQ(r.out, full.out);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE((r.out.starts_with("Error opening config file: ") ||
                 r.out.starts_with("Error scanning repository: ")) &&
                r.out.ends_with(tooMany) && r.out.find('\n') + 1 == r.out.size())
        << r.out;
    recipeFailed |= r.out == "Error scanning repository: open " + repo + "/a/vyr.sh" + tooMany;
  }
  EXPECT_TRUE(recipeFailed) << "no limit made the opening of a recipe fail";
}

// Sparse files of 1 GB, under a limit of 800 MB of address space: the text
// does not fit in memory. A recipe that does not fit is that recipe's
// warning (for the short reader a row with the name only) and the run goes
// on; a configuration that does not fit (under a limit below its 16 MiB)
// ends the run. Nothing aborts.
TEST_F(HostileTest, TextsLargerThanTheMemoryLeft) {
  const auto sparse = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  };
  Package("ok");
  tmp.Mkdir("repos/repo/big");
  sparse(repo + "/big/vyr.sh");
  sparse(repo + "/kept/vyr.sh");
  sparse(tmp / "big.toml");
  // AddressSanitizer cannot run under such a limit: in that build this is a
  // build of the tool with the undefined-behaviour sanitizer only.
  const std::string tool = ANALYZE_REPO_LIMITS_BIN;
  launch.limits = {{RLIMIT_AS, rlim_t{800000} * 1024}};

  RunResult r = RunChecked({tool, "-c", config, "-p", plugins, "-r", "repo", "-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
  EXPECT_EQ(r.err, "");
  const std::string warning = "Warning: failed to analyze package big: read " + repo +
                              "/big/vyr.sh: Cannot allocate memory\n";
  ASSERT_TRUE(r.out.starts_with(warning + "[\n")) << r.out.substr(0, 4000);
  const nlohmann::json doc = ParseJSON(r.out.substr(warning.size()));
  ASSERT_EQ(doc.size(), 2u) << r.out;
  EXPECT_EQ(doc[0]["package_name"], "ok");
  EXPECT_EQ(doc[0]["github_repo"], "o/ok");
  EXPECT_EQ(doc[1].dump(), R"({"can_generate_plugin":false,"has_plugin":true,)"
                           R"("package_name":"kept","package_type":"has_plugin","version":""})");

  // The tool itself takes 14 MiB of address space.
  launch.limits = {{RLIMIT_AS, rlim_t{20} << 20}};
  for (const std::string& cfg : {std::string("/dev/zero"), tmp / "big.toml"}) {
    r = RunChecked({tool, "-c", cfg, "-p", plugins, "-r", "repo"});
    EXPECT_EQ(r.status, 1) << cfg;
    EXPECT_EQ(r.out, "Error decoding config file: read " + cfg + ": Cannot allocate memory\n");
    EXPECT_EQ(r.err, "");
  }

  // Read, but too large to be parsed in the memory left.
  tmp.Write("long.toml",
            "reposBaseDir = \"/x\"\nvalue = \"" + std::string(15u << 20, 'A') + "\"\n");
  launch.limits = {{RLIMIT_AS, rlim_t{40} << 20}};
  r = RunChecked({tool, "-c", tmp / "long.toml", "-p", plugins, "-r", "repo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error decoding config file: Cannot allocate memory\n");
  EXPECT_EQ(r.err, "");
}

// A configuration is a few lines; it is read no further than one byte past
// 16 MiB, so a longer one, and an endless one, is refused at once and never
// fills the memory (here a limit of 96 MiB of address space).
TEST_F(HostileTest, ConfigurationsOverSixteenMiBAreRefused) {
  Package("ok");
  std::string document = "reposBaseDir = \"" + tmp / "repos" + "\"\n#";
  document.resize((16u << 20) - 1, 'x');
  document += '\n';
  tmp.Write("exact.toml", document);
  RunResult r = Run({"-c", tmp / "exact.toml", "-p", plugins, "-r", "repo", "-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
  EXPECT_NE(Row(ParseJSON(r.out), "ok"), nullptr) << r.out.substr(0, 300);

  tmp.Write("over.toml", document + "\n");
  const int fd = ::open((tmp / "sparse.toml").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  launch.limits = {{RLIMIT_AS, rlim_t{96} << 20}};
  for (const std::string& cfg :
       {tmp / "over.toml", tmp / "sparse.toml", std::string("/dev/zero")}) {
    SCOPED_TRACE(cfg);
    r = RunChecked({ANALYZE_REPO_LIMITS_BIN, "-c", cfg, "-p", plugins, "-r", "repo", "-g"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error decoding config file: larger than 16 MiB\n");
    EXPECT_EQ(r.err, "");
  }
}

// A path is cut at its first NUL byte by every system call: a base directory
// that holds one would name another directory than the one written.
TEST_F(HostileTest, BaseDirectoryWithANulByteIsRefused) {
  tmp.Write("repos/repo/foo-bin/vyr.sh",
            "version=1.0\nsources=(\"https://github.com/o/foo/releases/download/v1/foo.tgz\")\n");
  tmp.Write("config.toml", "reposBaseDir = \"" + tmp / "repos" + "\\u0000/elsewhere\"\n");
  const RunResult r = RunRepo({"-g"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error decoding config file: reposBaseDir holds a NUL byte\n");
  EXPECT_EQ(r.err, "");
}

// A repository is a directory of the base directory, and its name goes into
// every plugin as REPO: a name that is a path would walk another directory
// and write plugins that the service cannot use. An empty plugin directory
// would be the working directory. Both are refused before anything is read
// or written.
TEST_F(HostileTest, RepositoryNamesThatArePathsAreRefused) {
  // Packages whose plugins the run would write.
  Package("ok");
  tmp.Write("repos/sibling/vyr.sh",
            "version=1.0\nsources=(\"https://github.com/o/sib/archive/v${version}.tar.gz\")\n");
  tmp.Write("repos/repo/sub/vyr.sh",
            "version=1.0\nsources=(\"https://github.com/o/sub/archive/v${version}.tar.gz\")\n");
  launch.cwd = tmp.path();
  const std::string usage = "Usage of " + std::string(ANALYZE_REPO_BIN) + ":\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-r", "."}, "invalid argument \".\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"--repo", ".."},
       "invalid argument \"..\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"--repo=repo/sub"},
       "invalid argument \"repo/sub\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"-r", "../../../.." + tmp / "repos"},
       "invalid argument \"../../../.." + tmp / "repos" +
           "\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"-r", ""}, "invalid argument \"\" for \"-r, --repo\" flag: a directory name, not a path"},
      {{"-r", "repo", "-p", ""}, "invalid argument \"\" for \"-p, --plugin-dir\" flag: empty path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-c", config, "-p", plugins, "-g"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_TRUE(r.err.starts_with(c.message + "\n" + usage)) << r.err;
  }
}

// A file system may answer any read with fewer bytes than asked (FUSE with
// direct_io; any file past the kernel's 2 GiB a read): only a read of 0 ends
// a file. Recipes read with and without a type from the listing, and the
// configuration, here come 100 bytes a read.
TEST_F(HostileTest, ShortReadsReadEveryFileToItsEnd) {
  const std::string comments = std::string(2000, '#') + "\n";
  tmp.Write("config.toml", "# " + comments + "reposBaseDir = \"" + tmp / "repos" + "\"\n");
  tmp.Write(
      "repos/repo/late/vyr.sh",
      comments + "version=2.5\nsources=(\"https://github.com/o/late/archive/v2.5.tar.gz\")\n");
  tmp.Write("repos/repo/large/vyr.sh",
            std::string(200 * 1024, '#') +
                "\nversion=3.0\nsources=(\"https://github.com/o/large/archive/v3.0.tar.gz\")\n");
  // A link is read by the size its target's type check gave.
  tmp.Write("repos/repo/linked/recipe.sh",
            comments + "version=4.1\nsources=(\"https://github.com/o/linked/archive/v4.tgz\")\n");
  tmp.Symlink("recipe.sh", "repos/repo/linked/vyr.sh");
  // A package with a plugin is read by the short reader.
  tmp.Write("repos/repo/kept/vyr.sh", comments + "version=3.2\ndesc=\"has a plugin\"\n");

  const std::vector<std::string> argv = {
      ANALYZE_REPO_LIMITS_BIN, "-c", config, "-p", plugins, "-r", "repo", "-f", "json"};
  const RunResult whole = RunChecked(argv);
  ASSERT_EQ(whole.status, 0) << whole.out;
  launch.env = {"FS_FAULT_SHORT_READ=100:" + tmp.path(),
                std::string("LD_PRELOAD=") + FS_FAULTS_LIB};
  const RunResult shortReads = RunChecked(argv);
  EXPECT_EQ(shortReads.status, 0);
  EXPECT_EQ(shortReads.err, "");
  EXPECT_EQ(shortReads.out, whole.out);
  const nlohmann::json doc = ParseJSON(shortReads.out);
  for (const auto& [name, version] : std::vector<std::pair<std::string, std::string>>{
           {"late", "2.5"}, {"large", "3.0"}, {"linked", "4.1"}, {"kept", "3.2"}}) {
    const nlohmann::json* row = Row(doc, name);
    ASSERT_NE(row, nullptr) << name << "\n" << shortReads.out;
    EXPECT_EQ((*row)["version"], version) << name;
  }
}

// 5,000 packages under limits of the address space at which the analysis
// thread runs out of memory (without room for a heap of its own, glibc
// gives each of its allocations a page). A recipe whose analysis fails is
// that recipe's warning; running out anywhere else ends the scan. Nothing
// aborts, and a report, if there is one, misses only the recipes warned
// about.
TEST_F(HostileTest, RunningOutOfMemoryOnTheAnalysisThread) {
  constexpr int kPackages = 5000;
  for (int i = 0; i < kPackages; ++i) Package("p" + std::to_string(i));
  const std::string tool = ANALYZE_REPO_LIMITS_BIN;  // as in TextsLargerThanTheMemoryLeft
  const std::string failed = "Error scanning repository: Cannot allocate memory\n";
  // Not RunChecked: its snapshots of 5,000 packages would take seconds.
  const auto runUnder = [&](rlim_t kib) {
    launch.limits = {{RLIMIT_AS, kib * 1024}};
    RunResult r =
        RunProgram({tool, "-c", config, "-p", plugins, "-r", "repo", "-f", "json"}, launch);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status;
    return r;
  };
  bool scanFailed = false;
  for (rlim_t kib = 40000; kib <= 80000; kib += 10000) {
    SCOPED_TRACE(kib);
    const RunResult r = runUnder(kib);
    if (r.status != 0 && r.status != 1) continue;
    // The warnings first, each a recipe that did not fit.
    size_t at = 0, warned = 0;
    while (r.out.compare(at, 36, "Warning: failed to analyze package p") == 0) {
      const size_t end = r.out.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_TRUE(r.out.substr(at, end - at).ends_with("/vyr.sh: Cannot allocate memory"))
          << r.out.substr(at, end - at);
      ++warned;
      at = end + 1;
    }
    if (r.status == 1) {
      EXPECT_EQ(r.out.substr(at), failed);
      scanFailed = true;
    } else {
      const nlohmann::json doc = ParseJSON(r.out.substr(at));
      EXPECT_EQ(doc.size(), kPackages + 1 - warned);  // and kept
    }
  }
  EXPECT_TRUE(scanFailed) << "no limit made the scan run out of memory";

  // With one malloc arena the scan fits in less, and the report built after
  // it may be what runs out: an error too, never an abort.
  launch.env = {"GLIBC_TUNABLES=glibc.malloc.arena_max=1"};
  for (rlim_t kib = 20000; kib <= 30000; kib += 2000) {
    SCOPED_TRACE(kib);
    const RunResult r = runUnder(kib);
    if (r.status == 1) {
      EXPECT_TRUE(r.out.ends_with(failed) || r.out.ends_with("Error: Cannot allocate memory\n"))
          << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    }
  }
}

// 130 recipes of 20 MB each under a limit of about 300 MB: the analysis
// holds one large text at a time, so every package is in the report.
TEST_F(HostileTest, ManyLargeRecipesFitWhereOneDoes) {
  constexpr int kPackages = 130;
  std::string recipe =
      "pkgname=big\nversion=1.0\n"
      "sources=(\"https://github.com/o/big/releases/download/v${version}/big-${version}.tar.gz\")\n"
      "package() {\n";
  const std::string body =
      "  install -Dm644 \"share/data/part.txt\" \"$pkgdir/usr/share/big/part.txt\"  # a long "
      "build step\n";
  while (recipe.size() < (20u << 20)) recipe += body;
  recipe += "}\n";
  Package("p000");
  ::unlink((repo + "/p000/vyr.sh").c_str());
  tmp.Write("repos/repo/p000/vyr.sh", recipe);
  // Hard links: 20 MB on disk, 2.6 GB to read.
  for (int i = 1; i < kPackages; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "p%03d", i);
    tmp.Mkdir(std::string("repos/repo/") + name);
    ASSERT_EQ(::link((repo + "/p000/vyr.sh").c_str(), (repo + "/" + name + "/vyr.sh").c_str()), 0);
  }
  const std::string tool = ANALYZE_REPO_LIMITS_BIN;
  launch.limits = {{RLIMIT_AS, rlim_t{300000} * 1024}};
  const RunResult r = RunChecked({tool, "-c", config, "-p", plugins, "-r", "repo", "-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
  EXPECT_EQ(r.err, "");
  const nlohmann::json doc = ParseJSON(r.out);
  ASSERT_EQ(doc.size(), kPackages + 1u) << r.out.substr(0, 2000);  // and kept
  for (int i = 0; i < kPackages; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "p%03d", i);
    const nlohmann::json* row = Row(doc, name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ((*row)["github_repo"], "o/big") << name;
  }
}

// Variables that grow twentyfold a level, chains of two hundred references
// to an empty value, a value that refers to itself thrice: under a limit of
// 256 MB of address space the recipe reads, fast, as one where the variables
// do not grow (a text that would pass 4 KiB is read as written).
TEST_F(HostileTest, RecipesWhoseVariablesGrowWithoutEnd) {
  const std::string head = "version=1.0\nhomepage=\"https://github.com/o/grow\"\n";
  // One text a line: a line past the limit is read as written as a whole.
  const std::string sources =
      "sources=(\n  \"https://github.com/o/${i}/archive/v${version}.tar.gz\"\n"
      "  \"https://github.com/o/grow/archive/v${version}${e1}.tar.gz\"\n  \"${self}\"\n)\n";
  std::string growth = "a=x\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    growth += std::string(1, c) + "=";
    for (int n = 0; n < 20; ++n) growth += std::string("$") + static_cast<char>(c - 1);
    growth += "\n";
  }
  growth += "e8=\n";
  for (int level = 7; level >= 1; --level) {
    growth += "e" + std::to_string(level) + "=";
    for (int n = 0; n < 200; ++n) growth += "${e" + std::to_string(level + 1) + "}";
    growth += "\n";
  }
  growth += "self=${self}${self}${self}\n";
  const std::string tool = ANALYZE_REPO_LIMITS_BIN;
  launch.limits = {{RLIMIT_AS, rlim_t{256} << 20}};
  launch.timeoutSeconds = 30;

  std::string reports[2];
  for (const std::string& vars : {growth, std::string("e1=\n")}) {
    tmp.Write("repos/repo/grow/vyr.sh", head + vars + sources);
    const RunResult r = RunChecked({tool, "-c", config, "-p", plugins, "-r", "repo", "-f", "json"});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
    EXPECT_EQ(r.err, "");
    reports[vars == growth ? 0 : 1] = r.out;
  }
  EXPECT_EQ(reports[0], reports[1]);
  const nlohmann::json doc = ParseJSON(reports[0]);
  ASSERT_EQ(doc.size(), 2u) << reports[0];
  EXPECT_EQ(doc[0]["github_repo"], "o/grow");
  EXPECT_EQ(doc[0]["can_generate_plugin"], true);
}

TEST_F(HostileTest, LinkLoopsAreEntriesNotPaths) {
  Package("real");
  tmp.Symlink(".", "repos/repo/dot");
  tmp.Symlink("..", "repos/repo/real/up");
  tmp.Symlink("b", "repos/repo/a");
  tmp.Symlink("a", "repos/repo/b");
  tmp.Symlink("vyr.sh", "repos/repo/self/vyr.sh");  // a recipe that is a loop of its own

  RunResult r = RunRepo({"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Warning: failed to analyze package self: open " + repo +
                                "/self/vyr.sh: Too many levels of symbolic links\n"))
      << r.out;
  EXPECT_NE(r.out.find("📦 Всего пакетов: 2\n"), std::string::npos) << r.out;  // real, kept
  EXPECT_NE(r.out.find(std::string(kGenerated) + plugins + "/real.star\n"), std::string::npos)
      << r.out;
}

TEST_F(HostileTest, RecipesThatAreNotRegularFilesWarn) {
  tmp.Mkdir("repos/repo/fifo");
  ASSERT_EQ(::mkfifo((repo + "/fifo/vyr.sh").c_str(), 0644), 0);
  tmp.Mkdir("repos/repo/sock");
  // Bound by a relative name: the temporary path may be too long for a socket address.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, "vyr.sh", sizeof "vyr.sh");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(cwd, 0);
  ASSERT_EQ(::chdir((repo + "/sock").c_str()), 0);
  const int bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ASSERT_EQ(::fchdir(cwd), 0);
  ::close(cwd);
  ASSERT_EQ(bound, 0);
  ASSERT_EQ(::listen(sock, 1), 0);  // a peer that accepts but never writes
  tmp.Symlink("/dev/zero", "repos/repo/zero/vyr.sh");
  // A package with a plugin is read by the short reader, which must not hang either.
  ::unlink((repo + "/kept/vyr.sh").c_str());
  tmp.Symlink("/dev/zero", "repos/repo/kept/vyr.sh");

  RunResult r = RunRepo({"-g"});
  ::close(sock);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  for (const char* pkg : {"fifo", "sock"}) {
    EXPECT_NE(r.out.find(std::string("Warning: failed to analyze package ") + pkg + ": open " +
                         repo + "/" + pkg + "/vyr.sh: not a regular file\n"),
              std::string::npos)
        << pkg << ":\n"
        << r.out;
  }
  EXPECT_NE(r.out.find("Warning: failed to analyze package zero: open " + repo +
                       "/zero/vyr.sh: link leads outside the checkout\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("📦 Всего пакетов: 1\n"), std::string::npos) << r.out;  // kept
  EXPECT_NE(r.out.find("Generating 0 missing plugins"), std::string::npos) << r.out;
}

// A checkout is shared: a recipe that is a link to a file of the user who
// runs the tool (`vyr.sh -> ~/.git-credentials`) must not bring that file's
// addresses into the report. Links that stay inside the checkout are read.
TEST_F(HostileTest, RecipeLinksLeavingTheCheckoutAreNotRead) {
  tmp.Write("home/.git-credentials", "https://user:TOPSECRET@github.com/o/leak\n");
  tmp.Write("repos/repo2/x.sh", "version=6\nsources=(\"https://github.com/o/SIBLING/a.tgz\")\n");
  tmp.Write("repos/repo/shared/in.sh", "version=7\nsources=(\"https://github.com/o/in/a.tgz\")\n");
  tmp.Symlink(tmp / "home/.git-credentials", "repos/repo/leak/vyr.sh");
  tmp.Symlink("../../../home/.git-credentials", "repos/repo/relative/vyr.sh");
  tmp.Symlink("../../repo2/x.sh", "repos/repo/sibling/vyr.sh");  // a name that begins alike
  // A directory link, never entered.
  tmp.Symlink(tmp / "home", "repos/repo/home");
  tmp.Symlink("../home/.git-credentials", "repos/repo/through/vyr.sh");
  ::unlink((repo + "/kept/vyr.sh").c_str());  // the short reader's package
  tmp.Symlink(tmp / "home/.git-credentials", "repos/repo/kept/vyr.sh");
  tmp.Symlink("../shared/in.sh", "repos/repo/inside/vyr.sh");
  tmp.Symlink(repo + "/shared/in.sh", "repos/repo/absolute/vyr.sh");
  tmp.Symlink(repo + "/shared", "hop");  // outside, but leading back in
  tmp.Symlink(tmp / "hop/in.sh", "repos/repo/via/vyr.sh");
  // The same checkout reached through a link in the base directory's path.
  tmp.Symlink(tmp / "repos", "repos-link");
  tmp.Write("link-config.toml", "reposBaseDir = \"" + tmp / "repos-link" + "\"\n");

  for (const std::string& base : {tmp / "repos", tmp / "repos-link"}) {
    SCOPED_TRACE(base);
    const std::string checkout = base + "/repo";
    const std::string cfg = base == tmp / "repos" ? config : tmp / "link-config.toml";
    RunResult r = Run({"-c", cfg, "-p", plugins, "-r", "repo", "-f", "json"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    std::string warnings;
    for (const char* pkg : {"leak", "relative", "sibling", "through"}) {
      warnings += std::string("Warning: failed to analyze package ") + pkg + ": open " + checkout +
                  "/" + pkg + "/vyr.sh: link leads outside the checkout\n";
    }
    ASSERT_TRUE(r.out.starts_with(warnings + "[\n")) << r.out;
    EXPECT_EQ(r.out.find("TOPSECRET"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SIBLING"), std::string::npos) << r.out;
    const nlohmann::json doc = ParseJSON(r.out.substr(warnings.size()));
    for (const char* pkg : {"absolute", "inside", "via"}) {
      const nlohmann::json* row = Row(doc, pkg);
      ASSERT_NE(row, nullptr) << pkg << ":\n" << r.out;
      EXPECT_EQ((*row)["github_repo"], "o/in") << pkg;
      EXPECT_EQ((*row)["version"], "7") << pkg;
    }
    const nlohmann::json* kept = Row(doc, "kept");  // the name only
    ASSERT_NE(kept, nullptr) << r.out;
    EXPECT_EQ(kept->dump(), R"({"can_generate_plugin":false,"has_plugin":true,)"
                            R"("package_name":"kept","package_type":"has_plugin","version":""})");
    EXPECT_EQ(doc.size(), 4u) << r.out;
  }
}

// Opening a FIFO for reading releases a writer waiting on it, and opening a
// device can have effects of its own: recipes that are not regular files,
// directly or behind a link inside the checkout, are never opened.
TEST_F(HostileTest, FIFORecipesAreNeverOpened) {
  Package("ok");
  tmp.Mkdir("repos/repo/fifo");
  tmp.Mkdir("repos/repo/shared");
  const std::string fifos[] = {repo + "/fifo/vyr.sh", repo + "/shared/pipe"};
  for (const std::string& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << fifo;
  tmp.Symlink("../shared/pipe", "repos/repo/linked/vyr.sh");

  // Any open of the FIFOs shows here, whoever's.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& fifo : fifos) {
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
  }
  std::vector<pid_t> writers;
  for (const std::string& fifo : fifos) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      ::close(ready[1]);  // the parent reads end of file: this one is about to wait
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ::_exit(fd >= 0 ? 0 : 1);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 0);
    ::close(ready[0]);
    writers.push_back(pid);
  }
  // The writers must be inside their open before the run, or it proves nothing.
  for (pid_t pid : writers) {
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    for (int i = 0; i < 200 && testing_support::ReadFileOrEmpty(wchan) != "wait_for_partner"; ++i) {
      ::usleep(10000);
    }
  }

  RunResult r = RunRepo({"-g"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  for (const char* pkg : {"fifo", "linked"}) {
    EXPECT_NE(r.out.find(std::string("Warning: failed to analyze package ") + pkg + ": open " +
                         repo + "/" + pkg + "/vyr.sh: not a regular file\n"),
              std::string::npos)
        << pkg << ":\n"
        << r.out;
  }
  EXPECT_NE(r.out.find(std::string(kGenerated) + plugins + "/ok.star\n"), std::string::npos)
      << r.out;
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a FIFO was opened";
  ::close(watch);
  for (pid_t pid : writers) {
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "a writer was released";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

TEST_F(HostileTest, UnreadableEntries) {
  launch.unprivileged = true;
  Package("ok");
  Package("locked-file");
  ASSERT_EQ(::chmod((repo + "/locked-file/vyr.sh").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  RunResult warned = RunRepo({"-g"});
  EXPECT_EQ(warned.status, 0) << warned.out;
  EXPECT_TRUE(warned.out.starts_with("Warning: failed to analyze package locked-file: open " +
                                     repo + "/locked-file/vyr.sh: Permission denied\n"))
      << warned.out;

  tmp.Mkdir("repos/repo/locked-dir/inner");
  ASSERT_EQ(::chmod((repo + "/locked-dir").c_str(), 0), 0);
  testing_support::HandOver(tmp);
  RunResult fatal = RunRepo({"-g"});
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.out,
            "Error scanning repository: open " + repo + "/locked-dir: Permission denied\n");
  EXPECT_EQ(fatal.err, "");
}

// Every bad configuration ends in one line naming the fault, never quoting a
// value from the file: the credentials and the webhook hash are secrets.
TEST_F(HostileTest, BadConfigurationsFailInOneLine) {
  using namespace std::string_literals;
  const std::string secrets =
      "[repositories.main.credentials]\npassword = \"TOPSECRET-pw\"\n"
      "[webhook]\npwd_hash = \"TOPSECRET-hash\"\n";
  std::string huge = "reposBaseDir = 12345\n" + secrets;
  for (int i = 0; huge.size() < (2u << 20); ++i) {
    huge += "[unknown" + std::to_string(i) + "]\nvalue = \"TOPSECRET-" + std::to_string(i) + "\"\n";
  }
  std::string nestedTables = "a = ";
  std::string nestedArrays = "a = ";
  for (int i = 0; i < 10000; ++i) {
    nestedTables += "{b = ";
    nestedArrays += "[";
  }
  nestedTables += "1" + std::string(10000, '}') + "\n";
  nestedArrays += "1" + std::string(10000, ']') + "\n";

  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"binary",
       "\x7f"
       "ELF\x02\x01\x01\0\0\0TOPSECRET\0\xff\xfe\n\x01\x02"s},
      {"huge", huge},
      {"inline tables 10000 deep", nestedTables},
      {"arrays 10000 deep", nestedArrays},
      {"base directory a number", "reposBaseDir = 1\n" + secrets},
      {"repositories a string", "repositories = \"TOPSECRET\"\n"},
      {"repositories an array of tables", "[[repositories]]\nrepoURL = \"TOPSECRET\"\n"},
      {"repository a string", "[repositories]\nmain = \"TOPSECRET\"\n"},
      {"repoURL a number", "[repositories.main]\nrepoURL = 31337\n"},
      {"commit a string", "[repositories.main]\ncommit = \"TOPSECRET\"\n"},
      {"commit name an array", "[repositories.main.commit]\nname = [\"TOPSECRET\"]\n"},
      {"credentials a boolean", "[repositories.main]\ncredentials = true\n"},
      {"password a number", "[repositories.main.credentials]\npassword = 271828\n"},
      {"password a table", "[repositories.main.credentials.password]\nx = \"TOPSECRET\"\n"},
      {"webhook a string", "webhook = \"TOPSECRET\"\n"},
      {"hash a date", "[webhook]\npwd_hash = 1979-05-27\n"},
      {"unterminated secret", "[webhook]\npwd_hash = \"TOPSECRET\n"},
      {"secret defined twice", secrets + "[repositories.main.credentials]\n"},
      {"non-ASCII outside strings",
       "reposBaseDir = \"/x\"\nn\xc3\xa9"
       "e = \"TOPSECRET\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.Write("config.toml", c.document);
    RunResult r = RunRepo();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Error decoding config file: ")) << r.out.substr(0, 300);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out.substr(0, 300);
    EXPECT_TRUE(r.out.ends_with("\n"));
    for (const char* secret : {"TOPSECRET", "31337", "271828", "1979"}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out.substr(0, 300);
    }
  }
}

// Messages that quote a value escape what is not printable; the message goes
// to standard output and, with the usage, to standard error.
TEST_F(HostileTest, OptionValuesAreQuotedSafely) {
  using namespace std::string_literals;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--generate=a\"b\x01\xff"},
       "invalid argument \"a\\\"b\\x01\\xff\" for \"-g, --generate\" flag: strconv.ParseBool: "
       "parsing \"a\\\"b\\x01\\xff\": invalid syntax"},
      {{"-g=\t\n\x1b[31m"},
       "invalid argument \"\\t\\n\\x1b[31m\" for \"-g, --generate\" flag: strconv.ParseBool: "
       "parsing \"\\t\\n\\x1b[31m\": invalid syntax"},
      {{"--generate=\xe2\x80\xa8'"},
       "invalid argument \"\\u2028'\" for \"-g, --generate\" flag: strconv.ParseBool: "
       "parsing \"\\u2028'\": invalid syntax"},
      {{"-g\x01"}, "unknown shorthand flag: '\\x01' in -g\x01"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"-\xff"}, "unknown shorthand flag: '\xc3\xbf' in -\xff"},
      {{"-\x7f"
        "c"},
       "unknown shorthand flag: '\\x7f' in -\x7f"
       "c"},
      {{"-gc"}, "flag needs an argument: 'c' in -gc"},
      {{"--con\"fig\x01"}, "unknown flag: --con\"fig\x01"},
      {{"---\xff"}, "bad flag syntax: ---\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-c", tmp / "missing.toml"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_TRUE(r.err.starts_with(c.message + "\nUsage of " + ANALYZE_REPO_BIN + ":\n")) << r.err;
  }
}

// A file in the place of the plugin directory hides which plugins exist:
// the run ends before the report, nothing is written (RunChecked).
TEST_F(HostileTest, PluginDirectoryThatIsAFileEndsTheRun) {
  Package("foo");
  tmp.Write("plugin-file", "not a directory\n");
  const std::string file = tmp / "plugin-file";

  RunResult r = Run({"-c", config, "-p", file, "-r", "repo", "-g"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error reading plugin directory: open " + file + ": Not a directory\n");
  EXPECT_EQ(r.err, "");
}

// A plugin file that is a link, to /dev/full, to nothing or to itself,
// counts as an existing plugin: it is never written through.
TEST_F(HostileTest, PluginLinksAreExistingPlugins) {
  Package("full");
  Package("dangling");
  Package("loop");
  tmp.Symlink("/dev/full", "plugins/full.star");
  tmp.Symlink("../outside.star", "plugins/dangling.star");
  tmp.Symlink("loop.star", "plugins/loop.star");

  RunResult r = RunRepo({"-g", "-f", "json"});
  EXPECT_EQ(r.status, 0) << r.out;
  const nlohmann::json doc = ParseJSON(r.out.substr(0, r.out.find("\n🚀")));
  for (const char* pkg : {"full", "dangling", "loop"}) {
    const nlohmann::json* row = Row(doc, pkg);
    ASSERT_NE(row, nullptr) << pkg << ":\n" << r.out;
    EXPECT_EQ((*row)["package_type"], "has_plugin") << pkg;
    EXPECT_EQ((*row)["has_plugin"], true) << pkg;
    EXPECT_EQ((*row)["can_generate_plugin"], false) << pkg;
  }
  EXPECT_NE(r.out.find("Generating 0 missing plugins"), std::string::npos) << r.out;
  EXPECT_FALSE(tmp.Exists("outside.star"));
}

}  // namespace
