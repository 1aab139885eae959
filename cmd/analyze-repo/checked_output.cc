#include "cmd/analyze-repo/checked_output.h"

#include <unistd.h>

#include <cerrno>

#include <string_view>

#include "internal/util/file.h"

namespace driver {

CheckedOutput::CheckedOutput(int fd, int lost) : sink_{fd, lost} {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
    Sink& sink = *static_cast<Sink*>(cookie);
    // After a failure the rest is dropped: the output is lost either way, and
    // a stream that reports the failure would retry and print it again.
    if (sink.error == 0) sink.error = util::WriteAll(sink.fd, std::string_view(data, size));
    return static_cast<ssize_t>(size);
  };
  file_ = ::fopencookie(&sink_, "w", io);
  if (file_ == nullptr) return;
  // Lines reach a terminal as they are printed, as on any standard output.
  ::setvbuf(file_, nullptr, ::isatty(fd) ? _IOLBF : _IOFBF, BUFSIZ);
}

CheckedOutput::~CheckedOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

int CheckedOutput::Finish() {
  // Without a stream the run wrote through stdio, which exit flushes.
  if (file_ == nullptr) return sink_.error;
  std::fflush(file_);
  // A file system that reports failed writes only at close (NFS, FUSE,
  // quotas) would otherwise lose the report unseen.
  if (::close(sink_.fd) != 0 && errno != EINTR && sink_.error == 0) sink_.error = errno;
  return sink_.error;
}

}  // namespace driver
