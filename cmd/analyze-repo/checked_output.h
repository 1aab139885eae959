#pragma once

#include <cstdio>

namespace driver {

// A stream over a descriptor that keeps the first write error instead of
// letting it pass unseen: the run goes on, writing into nothing, and its end
// learns that the output was lost and why.
class CheckedOutput {
 public:
  // `lost`: an errno that stands for output lost before the first write (a
  // descriptor that was closed), 0 for none.
  explicit CheckedOutput(int fd, int lost = 0);
  ~CheckedOutput();
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Null when the stream could not be made.
  std::FILE* file() const { return file_; }

  // Flushes what is buffered and closes the descriptor; the errno of the
  // first failed write or of the close, 0 if none. Called once, at the end.
  int Finish();

 private:
  struct Sink {
    int fd;
    int error;
  };
  Sink sink_;
  std::FILE* file_;
};

}  // namespace driver
