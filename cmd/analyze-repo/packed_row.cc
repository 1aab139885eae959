/*
 * Packs rows into a compact byte string and reads them back in the same order. A row is one byte
 * of flags, six texts, the number of sources and the sources, with each text behind its length.
 * Nothing in the bytes names a field, so PackRow and UnpackRow must handle the fields in the same
 * order and change together.
 */
#include "cmd/analyze-repo/packed_row.h"

#include <cstdint>

#include "cmd/analyze-repo/report.h"

namespace report {

namespace {

constexpr unsigned char kHasPlugin = 1;
constexpr unsigned char kCanGenerate = 2;

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02, which TakeSize reads as 44 + (2 << 7). Lengths below 128 take one byte.
void PutSize(std::string& out, size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

void PutText(std::string& out, std::string_view s) {
  PutSize(out, s.size());
  out.append(s);
}

// The input is only ever what PackRow wrote, so it is not checked.
size_t TakeSize(std::string_view& in) {
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    n |= static_cast<size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return n;
  }
}

void TakeText(std::string_view& in, std::string& into) {
  const size_t n = TakeSize(in);
  into.assign(in.data(), n);
  in.remove_prefix(n);
}

}  // namespace

void PackRow(std::string& out, const AnalysisResult& row) {
  out.push_back(static_cast<char>((row.HasPlugin ? kHasPlugin : 0) |
                                  (row.PluginGenerated ? kCanGenerate : 0)));
  PutText(out, row.PackageName);
  PutText(out, row.Version);
  PutText(out, row.GitHubRepo);
  PutText(out, row.Description);
  PutText(out, row.Homepage);
  PutText(out, row.PackageType);
  PutSize(out, row.Sources.size());
  for (const std::string& source : row.Sources) PutText(out, source);
}

bool UnpackRow(std::string_view& in, AnalysisResult& row) {
  if (in.empty()) return false;
  const auto flags = static_cast<unsigned char>(in.front());
  in.remove_prefix(1);
  row.HasPlugin = (flags & kHasPlugin) != 0;
  row.PluginGenerated = (flags & kCanGenerate) != 0;
  TakeText(in, row.PackageName);
  TakeText(in, row.Version);
  TakeText(in, row.GitHubRepo);
  TakeText(in, row.Description);
  TakeText(in, row.Homepage);
  TakeText(in, row.PackageType);
  // Resizing drops sources left over from the previous row.
  row.Sources.resize(TakeSize(in));
  for (std::string& source : row.Sources) TakeText(in, source);
  return true;
}

}  // namespace report
