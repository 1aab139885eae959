#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "internal/util/error.h"

// The configuration file shared with the updater service (TOML).
namespace config {

struct Commit {
  std::string Name;   // "name"
  std::string Email;  // "email"
};

struct Credentials {
  std::string Username;  // "username"
  std::string Password;  // "password"
};

struct GitRepo {
  std::string RepoURL;              // "repoURL"
  config::Commit Commit;            // "commit"
  config::Credentials Credentials;  // "credentials"
};

struct Webhook {
  std::string PasswordHash;  // "pwd_hash"
};

struct Config {
  std::string ReposBaseDir;                     // "reposBaseDir"
  std::map<std::string, GitRepo> Repositories;  // "repositories"
  config::Webhook Webhook;                      // "webhook"
};

// The largest document decoded: a configuration is a few lines, and an
// endless file must not fill the memory first.
inline constexpr size_t kMaxDocumentSize = 16 * 1024 * 1024;

// Decodes a whole document. The error text says where and what is wrong
// (key path, expected and found type, or line and column) and never
// contains a secret value; running out of memory is "Cannot allocate memory",
// a document over kMaxDocumentSize "larger than 16 MiB", and a base
// directory that the system could not open as written "reposBaseDir holds a
// NUL byte".
util::Result<Config> DecodeConfig(std::string_view document);

}  // namespace config
