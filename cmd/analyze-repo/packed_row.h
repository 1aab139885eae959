#pragma once

#include <string>
#include <string_view>

namespace report {

struct AnalysisResult;

// A row in few bytes, for the rows a JSON report holds until the scan's
// warnings are out: the values only, each after its length, and the two
// flags. About half the size of the row's JSON text.
void PackRow(std::string& out, const AnalysisResult& row);

// Takes the row at the front of `in` into `row`, reusing its strings, and
// moves `in` past it; false when `in` is empty.
bool UnpackRow(std::string_view& in, AnalysisResult& row);

}  // namespace report
