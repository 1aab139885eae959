#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "internal/upstream/address.h"

// Package registries and code hosts other than GitHub whose download
// addresses name the project a plugin can ask for its latest version. Each
// kind is one unit: the shape of its addresses, the project they name, the
// address its plugin asks and the plugin's lines that read the version.
namespace upstream {

// What a download address of a kind names.
struct RegistryProject {
  std::string project;    // what the kind's interface is asked about
  std::string tagPrefix;  // text before the version in the project's tags, where tags are read
};

struct RegistryKind {
  std::string_view type;   // the package type, "pypi_release"
  std::string_view label;  // the table shows "LABEL:PROJECT"
  // The project `address` names when it has this kind's shape. The address
  // holds the recipe's version variable, and every "$" in it starts that.
  std::optional<RegistryProject> (*projectOf)(const AddressParts& address);
  // Where the plugin asks for the project's versions.
  std::string (*apiAddress)(std::string_view project);

  // The plugin, as text of the plugin template (its fields, "if" and all):
  // the comment over the request, the service its "no answer" message names,
  std::string_view requestComment;
  std::string_view service;
  // the lines that read `response`, or log and return: they set new_version
  // to one field of the answer, which the plugin then checks for a plain
  // version (kField), or they set `tags` to a list whose dictionaries' string
  // "name" the plugin reads as tags, taking the greatest plain version that
  // follows the tag prefix (kTags),
  std::string_view versionLines;
  enum class VersionFrom { kField, kTags };
  VersionFrom versionFrom;
  // the key of the version in the answer, where versionLines are
  // kTopLevelVersionLines,
  std::string_view versionKey;
  // and lines of the update block that check the new download before its
  // checksum is taken (empty: none).
  std::string_view downloadCheckLines;
};

// The lines of a kind whose answer is a dictionary that holds the version as
// a string under its key.
inline constexpr std::string_view kTopLevelVersionLines = R"(    release_data = response.json()
    if type(release_data) != "dict" or type(release_data.get("{{version_key}}")) != "string":
        log.error("Нет данных о релизе для " + package_name)
        return
    new_version = release_data["{{version_key}}"])";

// The lines of a kind whose answer is the list of tags.
inline constexpr std::string_view kTagListLines = R"(    tags = response.json()
    if type(tags) != "list":
        tags = [])";

extern const RegistryKind kPyPI;
extern const RegistryKind kGitLab;
extern const RegistryKind kCrates;
extern const RegistryKind kNpm;
extern const RegistryKind kCRAN;
extern const RegistryKind kBioconductor;
extern const RegistryKind kRubyGems;
extern const RegistryKind kCPAN;
extern const RegistryKind kHackage;
extern const RegistryKind kGitea;

// Every kind, in the order an address is tried against them.
std::span<const RegistryKind* const> RegistryKinds();

// The kind whose type is `type`; nullptr for any other type.
const RegistryKind* RegistryKindOf(std::string_view type);

struct RegistryMatch {
  const RegistryKind* kind;
  RegistryProject project;
};

// The first kind whose shape `address` has, and what it names (see
// RegistryKind::projectOf for what the address must hold).
std::optional<RegistryMatch> MatchRegistry(std::string_view address);

// "LABEL:PROJECT", as the report's list shows the upstream.
std::string UpstreamLabel(const RegistryKind& kind, std::string_view project);

}  // namespace upstream
