#pragma once

#include <string>
#include <string_view>

// Prebuilt "-bin" packages: the rules by name for the release asset a plugin
// takes, and the two upstreams whose release address the plugin finds by a
// form of its own.
namespace classify {

// The one test for a prebuilt package: its name ends with "-bin".
bool IsBinaryPackage(std::string_view name);

// What the first rule that matches the name gives: the asset pattern, and a
// fixed download template for Telegram (empty for the others).
struct BinaryRule {
  std::string_view assetPattern;
  std::string urlTemplate;
};
BinaryRule BinaryRuleFor(std::string_view name);

// The pattern of the release address that a plugin of `repo` rewrites in the
// recipe, for the repositories with a form of their own (Telegram,
// Obsidian); empty for any other.
std::string KnownReleaseAddressPattern(std::string_view repo);

}  // namespace classify
