#pragma once

#include <cstdio>

#include "cmd/analyze-repo/report.h"

namespace report {

// The report as a table for people: the counts, the packages whose plugin
// can be generated and those that need one written by hand.
void PrintTable(const Report& report, std::FILE* out);

}  // namespace report
