#pragma once

#include <signal.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace plugin {

// The hidden files of a generation that are not yet in place. While one
// lives, SIGINT, SIGTERM and SIGHUP first remove them and then end the
// process by the same signal, as if it had not been caught; a signal the
// process was started with ignored stays ignored. One lives at a time, used
// by one thread: the handler reads its list, and the three signals are held
// while the list changes.
class UnplacedFiles {
 public:
  UnplacedFiles();
  ~UnplacedFiles();  // the signals' dispositions as they were before
  UnplacedFiles(const UnplacedFiles&) = delete;
  UnplacedFiles& operator=(const UnplacedFiles&) = delete;

  // Creates a new file from the mkostemp template `path` (filled in on
  // success) and adds it to the list under the number `entry`: no signal
  // comes between the two. Its descriptor, or -1 with errno.
  int Create(std::string& path, int flags, size_t& entry);

  // Takes the file of `entry` off the list, once it is in place or removed.
  void Remove(size_t entry);

 private:
  static constexpr size_t kSignalCount = 3;  // SIGINT, SIGTERM, SIGHUP
  struct sigaction before_[kSignalCount];    // the dispositions to restore
  bool caught_[kSignalCount] = {};
  std::vector<std::unique_ptr<char[]>> paths_;
  std::vector<const char*> slots_;  // what the handler reads: paths_, null once removed
};

}  // namespace plugin
