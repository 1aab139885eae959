#include "internal/generator/walk.h"

namespace generator {

util::Result<void> WalkTree(const std::string&, const WalkVisitor&) { return {}; }

}  // namespace generator
