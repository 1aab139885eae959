#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Lexical path handling: nothing here looks at the disk.
namespace util {

// Resolves "." and ".." elements and repeated separators in the text; "" becomes ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result; all parts empty gives "".
std::string JoinPath(std::initializer_list<std::string_view> parts);

// The last element, trailing separators ignored: "a/b/" -> "b", "" -> ".", "///" -> "/".
std::string BaseName(std::string_view path);

// Everything but the last element, cleaned: "a/b" -> "a", "b" -> ".", "/b" -> "/".
std::string DirName(std::string_view path);

}  // namespace util
