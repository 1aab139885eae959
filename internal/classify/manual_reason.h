#pragma once

#include <string_view>

#include "internal/classify/classifier.h"

// What can be generated: whether a plugin made for a package would update it,
// and if not, the first thing that stops it, so that a maintainer can change
// the recipe.
namespace classify {

// In the order the rules are tried.
enum class ManualReason {
  kNone,                     // a plugin can be generated
  kVersionNotPlain,          // the version is not digits with single dots between
  kNotUTF8,                  // a text the plugin would carry is not valid UTF-8
  kGitClone,                 // the only versioned GitHub address is a git clone
  kNoDownloadAddress,        // no versioned GitHub download address at all
  kNoReleaseAddress,         // a -bin package whose release address to rewrite is missing
  kSeveralReleaseAddresses,  // ... or is not one, but one per architecture
  // The service computes one sum, the SHA-256 of one download, so a plugin
  // breaks a recipe that checks more than that:
  kChecksumNotSHA256,          // sums of another algorithm (md5sums, b2sums, ...)
  kSeveralVersionedDownloads,  // two versioned downloads, each with a SHA-256 sum
};

// Why the package of a "github_release" or registry row gets no plugin in
// the repository `repoName` (the repository option, which every plugin
// carries); kNone when it can get one. A registry package can only be
// stopped by its version, its texts or its checksums.
ManualReason ManualReasonOf(const DetectedPackage& pkg, std::string_view repoName);

// What the report says of a package's plugin, the rules tried once.
struct PluginVerdict {
  // A GitHub repository and the type "github_release", or a registry type,
  // and no reason against it.
  bool canGenerate = false;
  // ManualReasonOf for a "github_release" or registry package, kNone for any other.
  ManualReason reason = ManualReason::kNone;
};
PluginVerdict VerdictOf(const DetectedPackage& pkg, std::string_view repoName);

// The reason as JSON gives it ("git_clone") and as the table says it.
std::string_view ReasonCode(ManualReason reason);
std::string_view ReasonWords(ManualReason reason);

}  // namespace classify
