#pragma once

#include <optional>
#include <string>
#include <string_view>

// The addresses of a recipe that carry its version variable, so that a
// plugin can build the next version's download from them: on GitHub, and
// on the registries of internal/upstream.
namespace recipe {

// A download address the plugin can follow: it names a repository, carries
// the version variable, has no other "$" left and is no git clone (no "#",
// no ".git" name).
bool IsDownloadAddress(std::string_view address);

// An address that would be a download address but for being a git clone.
bool IsCloneAddress(std::string_view address);

// An address a recipe downloads with each version: it carries the version
// variable, has no other "$" left and no "#", wherever it is.
bool IsVersionedDownload(std::string_view address);

// Whether a recipe downloads two or more different versioned addresses, told
// from the addresses its lines give (each up to its first ")"), with the
// version written as "$version" or "${version}" alike.
class VersionedDownloads {
 public:
  void Add(std::string_view address);
  bool several() const { return several_; }

 private:
  std::string first_;  // its URL template; empty: none yet
  bool several_ = false;
};

// A registry download address: it carries the version variable, has no other
// "$" left, no "#", and the shape of one of the registry kinds.
bool IsRegistryDownloadAddress(std::string_view address);

// The release tag's text in front of the version: what stands between
// "/releases/download/" (for a release address), else the last "/", and the
// first version variable. A "/releases/download/" further on in the path
// does not make a release address.
std::string TagPrefixOf(std::string_view downloadAddress);

// The address with every version variable written as "{version}".
std::string VersionTemplateOf(std::string_view downloadAddress);

}  // namespace recipe
