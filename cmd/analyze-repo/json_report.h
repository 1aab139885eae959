#pragma once

#include <cstdio>

#include "cmd/analyze-repo/report.h"

namespace report {

// The rows as one JSON array indented by two spaces, keys in field order,
// empty optional fields left out; "null" when there are no rows.
void PrintJSON(const Report& report, std::FILE* out);

}  // namespace report
