#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

// A FILE* whose output is collected in memory, for the functions that print
// to the stream they are handed.
class Captured {
 public:
  Captured() : file_(::open_memstream(&data_, &size_)) {}
  ~Captured() {
    std::fclose(file_);
    std::free(data_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// Everything `print` writes to the stream it is given.
template <typename Print>
std::string Capture(Print print) {
  Captured out;
  print(out.file());
  return out.text();
}

}  // namespace testing_support
