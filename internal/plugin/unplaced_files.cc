#include "internal/plugin/unplaced_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "internal/util/file.h"

namespace plugin {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads, set only while the signals are held.
std::atomic<const char* const*> handlerSlots{nullptr};
std::atomic<size_t> handlerCount{0};
static_assert(std::atomic<const char* const*>::is_always_lock_free);
static_assert(std::atomic<size_t>::is_always_lock_free);

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// The three signals held for as long as it lives.
class Held {
 public:
  Held() {
    const sigset_t set = SignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~Held() {
    const int savedErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = savedErrno;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t before_;
};

// Only async-signal-safe calls. The signal stays blocked until the handler
// returns, and then, at its default, ends the process.
extern "C" void RemoveUnplacedAndEnd(int sig) {
  const int savedErrno = errno;
  const char* const* slots = handlerSlots.load(std::memory_order_relaxed);
  const size_t count = handlerCount.load(std::memory_order_relaxed);
  for (size_t i = 0; i < count; ++i) {
    if (slots[i] != nullptr) util::RetryInterrupted([&] { return ::unlink(slots[i]); });
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = savedErrno;
}

// Room for one more, growing as push_back would.
template <typename T>
void MakeRoom(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.capacity()));
}

void Publish(const std::vector<const char*>& slots) {
  handlerSlots.store(slots.data(), std::memory_order_relaxed);
  handlerCount.store(slots.size(), std::memory_order_relaxed);
}

}  // namespace

UnplacedFiles::UnplacedFiles() {
  static_assert(std::size(kSignals) == kSignalCount);
  struct sigaction act {};
  act.sa_handler = RemoveUnplacedAndEnd;
  // None of the three runs the handler again while it removes the files.
  act.sa_mask = SignalSet();
  act.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], nullptr, &before_[i]) != 0) continue;
    // nohup, or a job started in the background by a shell without job control.
    if (before_[i].sa_handler == SIG_IGN) continue;
    caught_[i] = ::sigaction(kSignals[i], &act, nullptr) == 0;
  }
}

UnplacedFiles::~UnplacedFiles() {
  const Held held;
  // A generation cut short (out of memory) leaves none of its files behind.
  for (const char* path : slots_) {
    if (path != nullptr) util::RetryInterrupted([&] { return ::unlink(path); });
  }
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (caught_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
  }
  handlerCount.store(0, std::memory_order_relaxed);
  handlerSlots.store(nullptr, std::memory_order_relaxed);
}

int UnplacedFiles::Create(std::string& path, int flags, size_t& entry) {
  auto name = std::make_unique<char[]>(path.size() + 1);
  std::memcpy(name.get(), path.c_str(), path.size() + 1);
  const Held held;
  // The room for the entry first: no file is made that the list could not
  // hold. The handler may only see the list where it is now.
  MakeRoom(paths_);
  MakeRoom(slots_);
  Publish(slots_);
  int fd;
  for (;;) {
    fd = ::mkostemp(name.get(), flags);
    if (fd >= 0 || errno != EINTR) break;
    // A failed call may have filled in the template.
    std::memcpy(name.get(), path.c_str(), path.size());
  }
  if (fd < 0) return -1;
  std::copy_n(name.get(), path.size(), path.begin());
  entry = slots_.size();
  slots_.push_back(name.get());
  paths_.push_back(std::move(name));
  Publish(slots_);
  return fd;
}

void UnplacedFiles::Remove(size_t entry) {
  const Held held;
  slots_[entry] = nullptr;
  paths_[entry].reset();
}

}  // namespace plugin
