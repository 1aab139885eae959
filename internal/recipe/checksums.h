#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The checksum arrays of a recipe. The updater service computes one sum, a
// SHA-256 of one download, so a recipe that also checks its downloads with
// another algorithm, or checks two versioned downloads, cannot be kept
// current by a plugin: the other sums would stay those of the old files.
namespace recipe {

// What the assignments of a recipe's checksum arrays hold. Each value is the
// rest of its line or, when it starts with "(", everything up to the first
// ")" after that, over as many lines as it takes. Reading them costs time in
// proportion to the recipe's size, however many assignments overlap.
class ChecksumArrays {
 public:
  explicit ChecksumArrays(std::string_view text) : text_(text) {}

  // The assignment "NAME=VALUE" of a line that is no comment: `value` is the
  // rest of the trimmed line, a view of the recipe text. Most assignments
  // are of something else, told apart by two bytes here, without a call
  // (together 3% of a recipe's reading).
  void Take(std::string_view name, std::string_view value) {
    if (name.size() >= 6 &&
        (name[0] == 'm' || name[0] == 's' || name[0] == 'b' || name[0] == 'c') &&
        (name[1] == 'd' || name[1] == 'h' || name[1] == '2' || name[1] == 'k')) {
      TakeArray(name, value);
    }
  }

  // An array of md5sums, sha1sums, sha224sums, sha384sums, sha512sums,
  // b2sums or cksums (or one of them with "_" and a suffix) holds a sum: a
  // run of at least 8 hexadecimal digits ("SKIP" is none).
  bool otherAlgorithm() const { return otherAlgorithm_; }

  // Whether the sha256sums arrays (and sha256sums_SUFFIX) are long enough to
  // hold two sums, and how many runs of exactly 64 hexadecimal digits they
  // hold together, counted up to 2.
  bool MayHoldTwoSHA256Sums() const { return sha256Bytes_ >= 128; }
  size_t SHA256Sums();

 private:
  void TakeArray(std::string_view name, std::string_view value);
  // The part of the text the value at `from` covers: [from, end).
  size_t ValueEnd(size_t from, std::string_view value);

  std::string_view text_;
  bool otherAlgorithm_ = false;
  size_t sha256Sums_ = 0;  // of the values read
  // The sha256sums values not read yet, and the bytes of all of them; past
  // the few an ordinary recipe has, values are read as they come.
  std::array<std::string_view, 4> pending_;
  size_t pendingCount_ = 0;
  size_t sha256Bytes_ = 0;
  // What has been looked at already, for each kind of array: values that
  // overlap are read once.
  size_t otherScanned_ = 0;
  size_t sha256Scanned_ = 0;
  // The first ")" at or after closeFrom_ (the text's size: none).
  size_t closeFrom_ = 0;
  size_t closeAt_ = 0;
  bool closeKnown_ = false;
};

}  // namespace recipe
