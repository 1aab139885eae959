#include "internal/generator/writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "internal/generator/github.h"
#include "internal/generator/starlark_text.h"
#include "internal/util/path.h"

namespace generator {

namespace {

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Writes all of `data`; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // no progress would loop for ever
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// The common names ("-", ".") are the frequent case of the rule; every other
// byte would break the identifier as well ("gtk+", "c++", UTF-8 letters).
std::string functionName(std::string_view packageName) { return IdentifierText(packageName); }

std::string determineSchedule(const DetectedPackage& pkg) {
  if (pkg.Name.ends_with("-bin")) return "Запуск проверки каждые 6 часов";
  if (Contains(pkg.Name, "lib") || Contains(pkg.Name, "cmake")) {
    return "Запуск проверки каждую неделю";
  }
  return "Запуск проверки каждый день";
}

std::string generateScheduleCalls(std::string_view functionName, std::string_view schedule) {
  const std::string fn = "(check_" + std::string(functionName) + ")";
  if (Contains(schedule, "6 часов")) {
    std::string calls;
    for (int i = 0; i < 6; ++i) {
      if (i > 0) calls += "\n";
      calls += "run_every.hour" + fn;
    }
    return calls;
  }
  if (Contains(schedule, "день")) return "run_every.day" + fn;
  if (Contains(schedule, "неделю")) return "run_every.week" + fn;
  return "run_every.day" + fn;
}

std::string generateURLPattern(const DetectedPackage& pkg) {
  if (!pkg.URLTemplate.empty()) return "";
  const std::string prefix = "https://" + std::string(kGitHubHostPattern);
  if (pkg.GitHubRepo == "telegramdesktop/tdesktop") {
    return prefix + "/telegramdesktop/tdesktop/releases/download/[^/]+/tsetup\\.[0-9.]+\\.tar\\.xz";
  }
  if (pkg.GitHubRepo == "obsidianmd/obsidian-releases") {
    return prefix +
           "/obsidianmd/obsidian-releases/releases/download/[^/]+/Obsidian-[0-9.]+\\.AppImage";
  }
  // The address ends where the recipe reader ends it, at white space or a
  // quote; ".*" would take the closing quote and bracket of the line with it.
  return prefix + "/" + ReplaceAll(pkg.GitHubRepo, "/", "\\/") +
         "/releases/download/[^/]+/[^\\s\\\"']*";
}

util::Result<void> PluginGenerator::GeneratePlugin(const std::string& repoName,
                                                   const DetectedPackage& pkg,
                                                   std::FILE* out) const {
  const std::string fn = functionName(pkg.Name);
  const std::string schedule = determineSchedule(pkg);
  const std::string calls = generateScheduleCalls(fn, schedule);
  const std::string urlPattern = generateURLPattern(pkg);

  PluginTemplate data;
  data.PackageName = pkg.Name;
  data.FunctionName = fn;
  data.Repository = repoName;
  data.GitHubRepo = pkg.GitHubRepo;
  data.AssetPattern = pkg.AssetPattern;
  data.URLTemplate = ReplaceAll(pkg.URLTemplate, "{repo}", pkg.GitHubRepo);
  data.URLPattern = urlPattern;
  data.VersionPrefix = pkg.VersionPrefix;
  data.Schedule = schedule;
  data.ScheduleCalls = calls;

  const std::string path = util::JoinPath({pluginsDir_, pkg.Name + ".star"});
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::unexpected(
        util::Wrap("failed to create plugin file", util::SystemError("open", path, errno)));
  }

  // The pieces are gathered and written in large blocks: a plugin is a few
  // kilobytes, written with one system call instead of one per line.
  constexpr size_t kBlock = 64 * 1024;
  std::string pending;
  pending.reserve(8 * 1024);
  int writeErrno = 0;
  auto flush = [&] {
    const bool ok = WriteAll(fd, pending);
    if (!ok) writeErrno = errno;
    pending.clear();
    return ok;
  };
  util::Result<void> rendered = RenderPlugin(data, [&](std::string_view piece) {
    pending.append(piece);
    return pending.size() < kBlock || flush();
  });
  // What was rendered before a failure of the engine still goes to disk.
  if (writeErrno == 0 && !pending.empty() && !flush() && rendered) {
    rendered = std::unexpected(util::Error{});
  }
  if (!rendered) {
    ::close(fd);
    const util::Error cause =
        writeErrno != 0 ? util::SystemError("write", path, writeErrno) : rendered.error();
    return std::unexpected(util::Wrap("failed to execute template", cause));
  }

  std::fprintf(out, "✅ Generated plugin: %s\n", path.c_str());
  ::close(fd);
  return {};
}

void RunGeneration(const PluginGenerator& gen, const std::string& repoName, size_t count,
                   const std::function<DetectedPackage(size_t)>& package, std::FILE* out) {
  std::fprintf(out, "\n🚀 Generating %zu missing plugins...\n", count);
  for (size_t i = 0; i < count; ++i) {
    const DetectedPackage pkg = package(i);
    util::Result<void> result = gen.GeneratePlugin(repoName, pkg, out);
    if (!result) {
      std::fprintf(out, "❌ Error generating plugin for %s: %s\n", pkg.Name.c_str(),
                   result.error().message.c_str());
    }
  }
  std::fprintf(out, "✅ Plugin generation completed!\n");
}

}  // namespace generator
