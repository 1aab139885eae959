#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A directory under $TMPDIR (or /tmp) that is removed with everything in it
// when the object goes away. Relative paths below are taken inside it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const;

  // Writes a file, creating its parent directories.
  void Write(std::string_view rel, std::string_view content) const;
  void Mkdir(std::string_view rel) const;
  void Symlink(std::string_view target, std::string_view rel) const;
  std::string Read(std::string_view rel) const;
  bool Exists(std::string_view rel) const;

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileOrEmpty(const std::string& path);

// Every name in `dir`, hidden ones included, sorted.
std::vector<std::string> Entries(const std::string& dir);

}  // namespace testing_support
