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

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Both ends of every value lie next to a character that is no digit ("=",
// "(", ")", white space or the end of the text), so a run found inside one
// value is a whole run of the text.
bool HasRunOf8(std::string_view text) {
  size_t run = 0;
  for (const char c : text) {
    run = IsHexDigit(c) ? run + 1 : 0;
    if (run == 8) return true;
  }
  return false;
}

size_t RunsOf64(std::string_view text, size_t most) {
  size_t runs = 0;
  size_t run = 0;
  for (size_t i = 0; i <= text.size() && runs < most; ++i) {
    if (i < text.size() && IsHexDigit(text[i])) {
      ++run;
      continue;
    }
    if (run == 64) ++runs;
    run = 0;
  }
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

void ChecksumArrays::Take(std::string_view name, std::string_view value) {
  if (!name.contains("sums")) return;  // the common case, an assignment of anything else
  const bool sha256 = NamesArray(name, "sha256sums");
  const bool other = !sha256 && std::ranges::any_of(kOtherAlgorithms, [&](std::string_view array) {
    return NamesArray(name, array);
  });
  if ((!sha256 || sha256Sums_ >= 2) && (!other || otherAlgorithm_)) return;
  const size_t start = static_cast<size_t>(value.data() - text_.data());
  const size_t end = ValueEnd(start, value);
  size_t& scanned = sha256 ? sha256Scanned_ : otherScanned_;
  const size_t from = std::max(start + (value.starts_with('(') ? 1 : 0), scanned);
  if (from >= end) return;
  scanned = end;
  const std::string_view part = text_.substr(from, end - from);
  if (sha256) {
    sha256Sums_ += RunsOf64(part, 2 - sha256Sums_);
  } else {
    otherAlgorithm_ = HasRunOf8(part);
  }
}

}  // namespace recipe
