#include "internal/generator/plugin_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "internal/util/file.h"
#include "internal/util/path.h"

namespace generator {

namespace {

constexpr size_t kUniqueLength = 6;

// Six letters or digits, fresh for every attempt.
std::string uniquePart() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kUniqueLength];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
    // Uniqueness is only a convenience: O_EXCL keeps a taken name safe.
    static unsigned long counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long seed = static_cast<unsigned long>(now.tv_nsec) ^
                         (static_cast<unsigned long>(::getpid()) << 20) ^ (++counter << 40);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(seed);
      seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    }
  }
  std::string out;
  for (unsigned char b : bytes) out.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return out;
}

util::Error createError(std::string_view op, const std::string& path, int err) {
  return util::Wrap("failed to create plugin file", util::SystemError(op, path, err));
}

// ".<name>.<unique>": hidden, never ending in ".star" (no listing takes it
// for a plugin), and within a file name's limit even for the longest names.
std::string temporaryName(std::string_view pluginName, std::string_view unique) {
  const size_t room = NAME_MAX - 2 - unique.size();
  std::string name = ".";
  name.append(pluginName.substr(0, room)).append(".").append(unique);
  return name;
}

}  // namespace

util::Result<void> writePluginFile(const std::string& path, std::string_view text) {
  const std::string dir = util::DirName(path);
  const std::string base = util::BaseName(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = util::JoinPath({dir, temporaryName(base, uniquePart())});
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(createError("open", path, errno));

  const int writeErr = util::WriteAll(fd, text);
  ::close(fd);
  if (writeErr != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(
        util::Wrap("failed to execute template", util::SystemError("write", path, writeErr)));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(createError("rename", path, err));
  }
  return {};
}

}  // namespace generator
