#include "internal/plugin/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <memory>

#include "internal/util/file.h"
#include "internal/util/path.h"

namespace plugin {

namespace {

constexpr std::string_view kPluginSuffix = ".star";
constexpr size_t kUniqueLength = 6;  // the X of the template, as mkostemp fills them
constexpr std::time_t kStaleSeconds = 60 * 60;

bool IsUniqueChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `st` was last modified more than kStaleSeconds before `now`.
bool IsStale(const struct stat& st, const timespec& now) {
  const timespec& m = st.st_mtim;
  const std::time_t limit = now.tv_sec - kStaleSeconds;
  return m.tv_sec < limit || (m.tv_sec == limit && m.tv_nsec < now.tv_nsec);
}

}  // namespace

// ".<name>.XXXXXX": hidden, never ending in ".star" (no listing takes it for
// a plugin), and within a file name's limit even for the longest names.
std::string TemporaryTemplate(const std::string& path) {
  constexpr std::string_view kUnique = ".XXXXXX";
  const std::string base = util::BaseName(path);
  std::string name = ".";
  name.append(base, 0, NAME_MAX - 1 - kUnique.size()).append(kUnique);
  return util::JoinPath({util::DirName(path), name});
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < kUniqueLength + 3 || name.size() > NAME_MAX || !name.starts_with('.')) {
    return false;
  }
  const size_t dot = name.size() - kUniqueLength - 1;
  if (name[dot] != '.') return false;
  for (const char c : name.substr(dot + 1)) {
    if (!IsUniqueChar(c)) return false;
  }
  const std::string_view plugin = name.substr(1, dot - 1);
  // Only a name cut to the limit may have lost its ".star".
  if (name.size() == NAME_MAX) return true;
  return plugin.size() > kPluginSuffix.size() && plugin.ends_with(kPluginSuffix);
}

int RemoveStaleTemporaries(const std::string& dir) {
  const int fd = util::RetryInterrupted(
      [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), &::closedir);
  if (!listing) {
    ::close(fd);
    return 0;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat st;
    // Relative to the directory's descriptor: a link is looked at, never
    // followed, and nothing outside the directory is removed.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || !IsStale(st, now)) continue;
    if (util::RetryInterrupted([&] { return ::unlinkat(fd, entry->d_name, 0); }) == 0) ++removed;
  }
  return removed;
}

}  // namespace plugin
