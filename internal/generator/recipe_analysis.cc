#include "internal/generator/recipe_analysis.h"

#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "internal/generator/classifier.h"
#include "internal/generator/recipe.h"
#include "internal/util/escape.h"
#include "internal/util/file.h"

namespace generator {

// What one recipe adds to the scan.
struct RecipeAnalysis::Found {
  std::string package;
  std::optional<util::Error> warning;
  std::optional<PackageInfo> listed;
  std::optional<DetectedPackage> detected;
};

namespace {

// Two batches of texts are held at a time, at most 2 MiB of 16 KiB read
// buffers; batches of 256 were no faster and held megabytes more.
constexpr size_t kBatch = 64;

void warnUnreadable(std::FILE* out, const std::string& package, const util::Error& error) {
  std::fprintf(out, "Warning: failed to analyze package %s: %s\n",
               util::MessageText(package).c_str(), util::MessageText(error.message).c_str());
}

// The short reader's view of what the full reader gave.
PackageInfo withoutHomepage(const PackageInfo& info) {
  PackageInfo brief = info;
  brief.Homepage.clear();
  return brief;
}

}  // namespace

RecipeAnalysis::RecipeAnalysis(std::FILE* out, ScanResult& result) : out_(out), result_(result) {}

RecipeAnalysis::~RecipeAnalysis() {
  if (thread_.joinable()) thread_.join();
}

void RecipeAnalysis::Add(ReadRecipe recipe) {
  batch_.push_back(std::move(recipe));
  if (batch_.size() == kBatch) Start();
}

void RecipeAnalysis::Finish() {
  Start();
  Collect();
}

// Hands the batch read so far to the thread, once the one before is added.
void RecipeAnalysis::Start() {
  Collect();
  running_ = std::move(batch_);
  batch_.clear();
  if (running_.empty()) return;
  try {
    thread_ = std::thread([this] { AnalyzeRunning(); });
  } catch (const std::system_error&) {
    AnalyzeRunning();
  }
}

// Once anything here fails the scan ends, so the recipes read after the
// batch that failed are dropped.
void RecipeAnalysis::Collect() {
  if (thread_.joinable()) thread_.join();
  // Cleared however this ends; it keeps its room for the next batch.
  struct Clear {
    std::vector<Found>& found;
    ~Clear() { found.clear(); }
  } clear{found_};
  const std::exception_ptr failure = std::exchange(failure_, nullptr);
  try {
    for (Found& found : found_) {
      if (found.warning) warnUnreadable(out_, found.package, *found.warning);
      if (found.listed) result_.listedRecipes.push_back(std::move(*found.listed));
      if (found.detected) result_.packages.push_back(std::move(*found.detected));
    }
    if (failure) std::rethrow_exception(failure);
  } catch (...) {
    batch_.clear();
    throw;
  }
}

// One recipe's work. Running out of memory anywhere in it, reading,
// classifying or copying, is the recipe's failure, as a text too large to
// be parsed is: the full reader warns, the short reader keeps the name.
void RecipeAnalysis::Analyze(ReadRecipe& recipe, Found& found) {
  if (!recipe.full) {
    try {
      found.listed = analyzePackageFile(recipe.path, std::move(recipe.text));
      return;
    } catch (const std::bad_alloc&) {
    }
    found.listed = namedOnly(found.package);
    return;
  }
  std::optional<util::Error> failed;
  try {
    util::Result<PackageInfo> info = analyzePackage(recipe.path, std::move(recipe.text));
    if (info) {
      if (recipe.listed) found.listed = withoutHomepage(*info);
      DetectedPackage pkg = detectPackageType(found.package, std::move(*info));
      if (!pkg.GitHubRepo.empty()) found.detected = std::move(pkg);
      return;
    }
    failed = std::move(info).error();
  } catch (const std::bad_alloc&) {
    found.listed.reset();
  }
  found.warning = failed ? std::move(*failed) : util::ReadOutOfMemory(recipe.path);
  if (recipe.listed) found.listed = namedOnly(found.package);
}

// A package with a plugin file is only noted, if listed; any other is read
// in full and classified. Whatever is thrown here is kept for Collect, so
// that nothing leaves the thread.
void RecipeAnalysis::AnalyzeRunning() noexcept {
  try {
    for (ReadRecipe& recipe : running_) {
      Found& found = found_.emplace_back();
      found.package = std::move(recipe.package);
      Analyze(recipe, found);
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  running_.clear();
}

}  // namespace generator
