/*
 * Cuts the package name out of an R archive's file name by splitting at the version and checking
 * both sides.
 */
#include "internal/upstream/r_archive.h"

#include "internal/upstream/address.h"

namespace upstream {

std::optional<std::string_view> RPackageOf(std::string_view fileName) {
  const std::optional<AroundVersion> around = SplitAtVersion(fileName);
  if (!around || around->after != ".tar.gz" || !around->before.ends_with('_')) return std::nullopt;
  const std::string_view package = around->before.substr(0, around->before.size() - 1);
  // Emptiness is tested first, since "_V.tar.gz" leaves no package[0] to read.
  if (package.empty() ||
      !((package[0] >= 'A' && package[0] <= 'Z') || (package[0] >= 'a' && package[0] <= 'z'))) {
    return std::nullopt;
  }
  return IsNameOf(package, ".") ? std::optional(package) : std::nullopt;
}

}  // namespace upstream
