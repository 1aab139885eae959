/*
 * Turns template text into a tree of nodes once, then fills it in as often as needed. Parser goes
 * line by line: a conditional tag opens, extends or closes a group, and any other line is split
 * into text and field nodes inside the innermost open branch. Field names become indexes into the
 * field list, so Render looks values up by position and needs no names. The tree owns its text, so
 * source and field list may go after parsing.
 */
#include "internal/util/text_template.h"

#include <string>

namespace util {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

// Serves one Parse call, as the line count is not reset. It refers to the name and the field list
// without copying, so both must outlive it.
class Parser {
 public:
  Parser(const std::string& name, std::span<const std::string_view> fields)
      : name_(name), fields_(fields) {}

  Result<std::vector<TemplateNode>> Parse(std::string_view text) {
    std::vector<TemplateNode> root;
    // Open conditionals, innermost last: where each one's current branch is.
    std::vector<TemplateNode*> open;
    auto body = [&]() -> std::vector<TemplateNode>& {
      return open.empty() ? root : open.back()->branches.back().body;
    };

    while (!text.empty()) {
      // Counted before the line is examined, so errors number from 1 and a missing {{end}} is
      // reported at the last line.
      ++line_;
      const size_t eol = text.find('\n');
      const size_t len = eol == std::string_view::npos ? text.size() : eol + 1;
      const std::string_view line = text.substr(0, len);
      text.remove_prefix(len);
      // Tags are recognized without the line feed, but a text line is passed on with it, so the
      // output keeps its line breaks.
      std::string_view bare = line;
      if (bare.ends_with('\n')) bare.remove_suffix(1);

      if (IsTag(bare)) {
        const std::string_view tag = bare.substr(kOpen.size(), bare.size() - 4);
        if (tag.starts_with("if ")) {
          const size_t field = TRY(Field(tag.substr(3)));
          TemplateNode node;
          node.kind = TemplateNode::Kind::kIf;
          node.branches.push_back({field, {}});
          body().push_back(std::move(node));
          // The pointer stays valid while the group is open: new nodes go into the innermost body,
          // so the vector holding this node does not grow until {{end}} pops it.
          open.push_back(&body().back());
          continue;
        }
        if (tag.starts_with("else if ") || tag == "else") {
          if (open.empty()) return Malformed("{{" + std::string(tag) + "}} outside {{if}}");
          TemplateNode& node = *open.back();
          // A last branch without a field is an {{else}}, after which no further branch could be
          // reached.
          if (node.branches.back().field == TextTemplate::kNoField) {
            return Malformed("{{" + std::string(tag) + "}} after {{else}}");
          }
          size_t field = TextTemplate::kNoField;
          if (tag != "else") field = TRY(Field(tag.substr(8)));
          node.branches.push_back({field, {}});
          continue;
        }
        if (tag == "end") {
          if (open.empty()) return Malformed("{{end}} outside {{if}}");
          open.pop_back();
          continue;
        }
      }
      TRY(ParseLine(line, body()));
    }
    if (!open.empty()) return Malformed("missing {{end}}");
    return root;
  }

 private:
  static bool IsTag(std::string_view s) {
    // The search for a second opening keeps "{{a}} {{b}}" from passing as one tag. A lone
    // "{{name}}" does pass, matches no keyword in Parse and reaches ParseLine as a field.
    return s.starts_with(kOpen) && s.ends_with(kClose) && s.size() > 4 &&
           s.find(kOpen, kOpen.size()) == std::string_view::npos;
  }

  std::unexpected<Error> Malformed(const std::string& what) const {
    return Fail("template: " + name_ + ":" + std::to_string(line_) + ": " + what);
  }

  Result<size_t> Field(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i] == name) return i;
    }
    return Malformed("unknown field \"" + std::string(name) + "\"");
  }

  Result<void> ParseLine(std::string_view line, std::vector<TemplateNode>& out) const {
    while (!line.empty()) {
      const size_t open = line.find(kOpen);
      // Text before the next field becomes its own node: "a {{b}} c" gives "a ", the field b and "
      // c". With no field left, the rest of the line is taken and the loop ends.
      if (open != 0) {
        TemplateNode text;
        text.text = std::string(line.substr(0, open));
        out.push_back(std::move(text));
        if (open == std::string_view::npos) break;
        line.remove_prefix(open);
      }
      const size_t close = line.find(kClose);
      if (close == std::string_view::npos) return Malformed("unclosed {{");
      const std::string_view name = line.substr(kOpen.size(), close - kOpen.size());
      // Reached when a conditional tag shares its line with other text, even indentation.
      if (name.starts_with("if ") || name.starts_with("else") || name == "end") {
        return Malformed("{{" + std::string(name) + "}} must stand on a line of its own");
      }
      TemplateNode field;
      field.kind = TemplateNode::Kind::kField;
      field.field = TRY(Field(name));
      out.push_back(std::move(field));
      line.remove_prefix(close + kClose.size());
    }
    return {};
  }

  const std::string& name_;
  std::span<const std::string_view> fields_;
  int line_ = 0;
};

void Render(const std::vector<TemplateNode>& nodes, std::span<const std::string> values,
            std::string& out) {
  for (const TemplateNode& node : nodes) {
    switch (node.kind) {
      case TemplateNode::Kind::kText:
        out += node.text;
        break;
      case TemplateNode::Kind::kField:
        // The index is not checked here, so the caller must pass at least as many values as there
        // were fields at parsing.
        out += values[node.field];
        break;
      case TemplateNode::Kind::kIf:
        for (const TemplateBranch& branch : node.branches) {
          // The test for {{else}} comes first because kNoField must not be used as an index. The
          // first branch that holds ends the search; if none does, the group writes nothing.
          if (branch.field == TextTemplate::kNoField || !values[branch.field].empty()) {
            Render(branch.body, values, out);
            break;
          }
        }
        break;
    }
  }
}

}  // namespace

Result<TextTemplate> ParseTemplate(std::string name, std::string_view text,
                                   std::span<const std::string_view> fields) {
  TextTemplate tmpl;
  tmpl.name = std::move(name);
  // The name has to be moved into tmpl before this, as the parser's error messages read it from
  // there.
  tmpl.nodes = TRY(Parser(tmpl.name, fields).Parse(text));
  return tmpl;
}

std::string ExecuteTemplate(const TextTemplate& tmpl, std::span<const std::string> values) {
  std::string out;
  Render(tmpl.nodes, values, out);
  return out;
}

}  // namespace util
