#include "internal/recipe/checksums.h"

#include <algorithm>
#include <array>

namespace recipe {

namespace {

constexpr std::array<std::string_view, 7> kOtherAlgorithms = {
    "md5sums", "sha1sums", "sha224sums", "sha384sums", "sha512sums", "b2sums", "cksums"};

// `name` is `array` or `array` followed by "_" and a suffix. Assigned names
// hold only letters, digits and "_", so the suffix does too.
bool NamesArray(std::string_view name, std::string_view array) {
  if (!name.starts_with(array)) return false;
  return name.size() == array.size() ||
         (name.size() > array.size() + 1 && name[array.size()] == '_');
}

constexpr std::array<bool, 256> kHexDigits = [] {
  std::array<bool, 256> digits{};
  for (const char c : std::string_view("0123456789abcdefABCDEF")) {
    digits[static_cast<unsigned char>(c)] = true;
  }
  return digits;
}();

// The length of each run of hexadecimal digits in `text`, in order, until
// `take` returns false. Both ends of every value lie next to a character
// that is no digit ("=", "(", ")", white space or the end of the text), so a
// run found inside one value is a whole run of the text.
template <typename Take>
void ForEachRun(std::string_view text, Take take) {
  const auto digit = [](char c) { return kHexDigits[static_cast<unsigned char>(c)]; };
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && !digit(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && digit(text[i])) ++i;
    if (i > start && !take(i - start)) return;
  }
}

bool HasRunOf8(std::string_view text) {
  bool found = false;
  ForEachRun(text, [&](size_t run) { return !(found = run >= 8); });
  return found;
}

size_t RunsOf64(std::string_view text, size_t most) {
  size_t runs = 0;
  ForEachRun(text, [&](size_t run) { return (runs += run == 64 ? 1 : 0) < most; });
  return runs;
}

}  // namespace

size_t ChecksumArrays::ValueEnd(size_t from, std::string_view value) {
  if (!value.starts_with('(')) return from + value.size();
  // Assignments come in text order, so one search serves every value that
  // starts before the ")" it found.
  if (!closeKnown_ || from < closeFrom_ || from > closeAt_) {
    closeFrom_ = from;
    closeAt_ = std::min(text_.find(')', from), text_.size());
    closeKnown_ = true;
  }
  return closeAt_;
}

void ChecksumArrays::TakeArray(std::string_view name, std::string_view value) {
  const bool sha256 = NamesArray(name, "sha256sums");
  const bool other = !sha256 && std::ranges::any_of(kOtherAlgorithms, [&](std::string_view array) {
    return NamesArray(name, array);
  });
  if (!sha256 && (!other || otherAlgorithm_)) return;
  const size_t start = static_cast<size_t>(value.data() - text_.data());
  const size_t end = ValueEnd(start, value);
  size_t& scanned = sha256 ? sha256Scanned_ : otherScanned_;
  const size_t from = std::max(start + (value.starts_with('(') ? 1 : 0), scanned);
  if (from >= end) return;
  scanned = end;
  const std::string_view part = text_.substr(from, end - from);
  if (!sha256) {
    otherAlgorithm_ = HasRunOf8(part);
    return;
  }
  sha256Bytes_ += part.size();
  // Nearly every recipe has one sum: its values are read only when asked.
  if (pendingCount_ < pending_.size()) {
    pending_[pendingCount_++] = part;
  } else if (sha256Sums_ < 2) {
    sha256Sums_ += RunsOf64(part, 2 - sha256Sums_);
  }
}

size_t ChecksumArrays::SHA256Sums() {
  for (; pendingCount_ > 0 && sha256Sums_ < 2; --pendingCount_) {
    sha256Sums_ += RunsOf64(pending_[pendingCount_ - 1], 2 - sha256Sums_);
  }
  return sha256Sums_;
}

}  // namespace recipe
