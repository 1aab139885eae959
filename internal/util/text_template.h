#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/error.h"

// A small line-oriented text template.
//
//   {{name}}          inserts the value of a field as it is (no escaping)
//   {{if name}}       the lines up to the next tag of the group are kept when
//   {{else if name}}  the field's value is not empty; the first branch that
//   {{else}}          holds wins, {{else}} always holds
//   {{end}}
//
// The four conditional tags each stand alone on a line of their own, and their
// lines are dropped from the output, so the template reads like the text it
// produces. Field names are checked when the text is parsed.
namespace util {

struct TemplateNode;

struct TemplateBranch {
  size_t field;  // kNoField for {{else}}
  std::vector<TemplateNode> body;
};

struct TemplateNode {
  enum class Kind { kText, kField, kIf };
  Kind kind = Kind::kText;
  std::string text;                      // kText
  size_t field = 0;                      // kField
  std::vector<TemplateBranch> branches;  // kIf
};

struct TextTemplate {
  static constexpr size_t kNoField = static_cast<size_t>(-1);
  std::string name;
  std::vector<TemplateNode> nodes;
};

// Parses `text`; `fields` are the names the template may use. Errors read
// "template: NAME:LINE: what".
Result<TextTemplate> ParseTemplate(std::string name, std::string_view text,
                                   std::span<const std::string_view> fields);

// The text of the template filled with `values` (in the order of the parse's
// `fields`).
std::string ExecuteTemplate(const TextTemplate& tmpl, std::span<const std::string> values);

}  // namespace util
