#pragma once

#include <string>
#include <string_view>

namespace report {

// Appends `s` as a JSON string literal, quotes included. Besides what JSON
// requires it escapes "<", ">", "&", U+2028 and U+2029, so the report can be
// embedded in HTML or JavaScript as it is, and replaces every invalid UTF-8
// byte with \ufffd.
void AppendJSONString(std::string& out, std::string_view s);

}  // namespace report
