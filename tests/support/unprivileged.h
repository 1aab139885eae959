#pragma once

#include <sys/types.h>

#include <functional>

#include "tests/support/temp_dir.h"

// Permission cases mean nothing to root, who reads every file and searches
// every directory. When the tests run as root (as CI does) those cases run as
// the user nobody instead; otherwise as the user who runs the tests.
namespace testing_support {

inline constexpr uid_t kNobody = 65534;

bool RunningAsRoot();

// Gives up root's rights for good in this process: no supplementary groups,
// group and user nobody. False when that failed.
bool DropToNobody();

// Makes `dir` and everything below it the unprivileged user's, as a user's
// own temporary files are: readable, and writable where the modes allow.
// Does nothing when the tests do not run as root.
void HandOver(const TempDir& dir);

// Runs `body` as the unprivileged user. As root: in a forked child that
// dropped its rights, whose failures gtest prints there and whose exit
// status fails the test here; files it needs must have been handed over.
// Otherwise right here.
void AsUnprivileged(const std::function<void()>& body);

}  // namespace testing_support
