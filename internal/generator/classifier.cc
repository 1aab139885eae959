#include "internal/generator/classifier.h"

namespace generator {

DetectedPackage detectPackageType(const std::string&, PackageInfo info) {
  DetectedPackage pkg;
  static_cast<PackageInfo&>(pkg) = std::move(info);
  pkg.PackageType = "unknown";
  return pkg;
}

void detectBinaryPackage(const std::string&, DetectedPackage&) {}

}  // namespace generator
