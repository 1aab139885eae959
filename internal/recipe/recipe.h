#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/recipe/recipe_file.h"
#include "internal/recipe/recipe_variables.h"
#include "internal/util/error.h"

namespace recipe {

// The facts read from a recipe ("vyr.sh").
struct PackageInfo {
  std::string Name;
  std::string Version;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
  // What the recipe says of its upstream once its simple variables are
  // expanded (full reader only): the first GitHub download address that
  // carries the version variable; the first registry download address
  // (download_address.h), kept only when it stands on a line before the
  // GitHub one or there is none; and the GitHub repositories ("owner/name")
  // that the first source naming one and the homepage name. Download
  // addresses are never taken from a line that is a comment.
  std::string DownloadAddress;
  std::string RegistryAddress;
  std::string SourceRepository;
  std::string HomepageRepository;
  // The version helpers (version_helper.h) that DownloadAddress and
  // RegistryAddress use, in the order of their lines; the addresses hold
  // "${version}" in their place.
  std::vector<std::string> DownloadHelpers;
  std::vector<std::string> RegistryHelpers;
  // No download address was found, but an address was passed over only for
  // being a git clone ("#", or a name ending in ".git").
  bool CloneAddress = false;
  // What the recipe checks its downloads with (full reader only): sums of
  // another algorithm than SHA-256 (checksums.h); two or more different
  // versioned downloads (download_address.h, in lines that are no comment)
  // beside two or more SHA-256 sums.
  bool OtherAlgorithmSums = false;
  bool SeveralVersionedDownloads = false;
  // Where the recipe downloads from (download_host.h), read only when asked
  // for (Reader::kFullAndHost).
  std::string DownloadHost;
};

// A record that holds only the package name: what the short reader gives
// for a recipe it cannot read.
inline PackageInfo NamedOnly(std::string name) {
  PackageInfo info;
  info.Name = std::move(name);
  return info;
}

// Full reader: the facts of the recipe at `path` from `text`, what
// ReadRecipeText gave for it, with its download host when `downloadHost`.
// Fails with the read's error, taken out of `text`, or when the text is too
// large for the memory left. A text read stays in `text`, for the caller to
// free or use again.
util::Result<PackageInfo> analyzePackage(const std::string& path, util::Result<std::string>&& text,
                                         bool downloadHost = false);

// Short reader: no homepage, and a recipe that could not be read gives a
// record with only Name.
PackageInfo analyzePackageFile(const std::string& path, util::Result<std::string>&& text);

// The two readers: the full one for packages without a plugin (with the
// download host, for a run that lists every package), the short one (no
// homepage, nothing of the upstream) for those with one.
enum class Reader { kFull, kFullAndHost, kShort };

// Applies the line rules to a recipe's text. The homepage rule and what the
// recipe says of its upstream are only for the full reader.
PackageInfo ParseRecipe(std::string name, std::string_view text, Reader reader);

// The package a recipe path belongs to: the last element of its directory part.
std::string PackageNameOf(std::string_view recipePath);

}  // namespace recipe
