#include "internal/scan/recipe_analysis.h"

#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "internal/classify/classifier.h"
#include "internal/recipe/recipe.h"
#include "internal/util/escape.h"
#include "internal/util/file.h"

namespace scan {

// What one recipe adds to the scan.
struct RecipeAnalysis::Found {
  std::string package;
  std::optional<util::Error> warning;
  std::optional<recipe::PackageInfo> listed;
  std::optional<classify::DetectedPackage> detected;
  bool unrecognised = false;  // detected has no upstream
  std::string buffer;         // what the text was read into
};

namespace {

// A batch goes to the thread at 64 texts (larger batches were no faster and
// held megabytes more; bench/README.md) or before the buffers its texts
// were read into would hold more than 1 MiB, so that the two batches held
// at a time, the one being analysed and the one being read, stay within
// 2 MiB beyond the recipe being read. Most recipes fit the first 16 KiB buffer, so a batch
// of small ones is 63 texts. A text larger than a batch may hold is
// analysed before the walk reads on: however large the recipes, the scan
// holds one at a time. (Copying each text out of its buffer, for a budget of
// its bytes alone, and smaller batches both cost time.)
constexpr size_t kBatch = 64;
constexpr size_t kBatchBytes = 1024 * 1024;

// The buffers of analysed recipes go back to the walk, as many as a batch
// holds (a large one is freed): a text freed on the analysis thread waited
// for the walk's malloc, on the lock of the walk's arena (bench/README.md).
constexpr size_t kSpareBuffers = kBatch;
constexpr size_t kSpareBytes = 64 * 1024;

void WarnUnreadable(std::FILE* out, const std::string& package, const util::Error& error) {
  std::fprintf(out, "Warning: failed to analyze package %s: %s\n",
               util::MessageText(package).c_str(), util::MessageText(error.message).c_str());
}

}  // namespace

RecipeAnalysis::RecipeAnalysis(std::FILE* out, ScanResult& result, bool keepUnrecognised)
    : out_(out), result_(result), keepUnrecognised_(keepUnrecognised) {
  spare_.reserve(kSpareBuffers);  // keeping a buffer never allocates
}

RecipeAnalysis::~RecipeAnalysis() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RecipeAnalysis::Add(WalkedRecipe recipe) {
  const size_t bytes = recipe.text ? recipe.text->capacity() : 0;
  if (!batch_.empty() && batchBytes_ + bytes > kBatchBytes) Start();
  batch_.push_back(std::move(recipe));
  batchBytes_ += bytes;
  if (batchBytes_ > kBatchBytes) {
    Start();
    Collect();
  } else if (batch_.size() == kBatch) {
    Start();
  }
}

std::string RecipeAnalysis::SpareBuffer() {
  if (spare_.empty()) return {};
  std::string buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void RecipeAnalysis::Finish() {
  Start();
  Collect();
}

// Hands the batch read so far to the thread, once the one before is added.
void RecipeAnalysis::Start() {
  Collect();
  // Swapped, both keep their room: the next batch is read without growing.
  std::swap(analysing_, batch_);
  batch_.clear();
  batchBytes_ = 0;
  if (analysing_.empty()) return;
  if (!thread_.joinable() && !threadless_) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      threadless_ = true;
    }
  }
  if (threadless_) {
    AnalyzeBatch();
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    handed_ = true;
  }
  changed_.notify_all();
}

// The thread: one batch after another, as they are handed over, until the
// analysis ends.
void RecipeAnalysis::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ || stop_; });
    if (!handed_) return;
    lock.unlock();
    AnalyzeBatch();
    lock.lock();
    handed_ = false;
    changed_.notify_all();
  }
}

// Once anything here fails the scan ends, so the recipes read after the
// batch that failed are dropped.
void RecipeAnalysis::Collect() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !handed_; });
  }
  // Cleared however this ends; it keeps its room for the next batch.
  struct Clear {
    std::vector<Found>& found;
    ~Clear() { found.clear(); }
  } clear{found_};
  const std::exception_ptr failure = std::exchange(failure_, nullptr);
  try {
    for (Found& found : found_) {
      const size_t room = found.buffer.capacity();
      if (spare_.size() < kSpareBuffers && room >= kSpareBytes / 16 && room <= kSpareBytes) {
        spare_.push_back(std::move(found.buffer));
      }
      if (found.warning) WarnUnreadable(out_, found.package, *found.warning);
      if (found.listed) result_.listedRecipes.push_back(std::move(*found.listed));
      if (found.detected) {
        (found.unrecognised ? result_.unrecognised : result_.packages)
            .push_back(std::move(*found.detected));
      }
    }
    if (failure) std::rethrow_exception(failure);
  } catch (...) {
    batch_.clear();
    batchBytes_ = 0;
    throw;
  }
}

// One recipe's work. Running out of memory anywhere in it, reading,
// classifying or copying, is the recipe's failure, as a text too large to
// be parsed is: the full reader warns, the short reader keeps the name.
void RecipeAnalysis::Analyze(WalkedRecipe& recipe, bool keepUnrecognised, Found& found) {
  // The text goes back with what it gave, however its analysis ends.
  struct KeepBuffer {
    util::Result<std::string>& text;
    std::string& buffer;
    ~KeepBuffer() {
      if (text) buffer = std::move(*text);
    }
  } keep{recipe.text, found.buffer};
  if (recipe.listed) {
    try {
      found.listed = recipe::analyzePackageFile(recipe.path, std::move(recipe.text));
      return;
    } catch (const std::bad_alloc&) {
    }
    found.listed = recipe::NamedOnly(found.package);
    return;
  }
  std::optional<util::Error> failed;
  try {
    util::Result<recipe::PackageInfo> info =
        recipe::analyzePackage(recipe.path, std::move(recipe.text), keepUnrecognised);
    if (info) {
      classify::DetectedPackage pkg = classify::detectPackageType(found.package, std::move(*info));
      found.unrecognised = !classify::HasUpstream(pkg);
      if (!found.unrecognised || keepUnrecognised) found.detected = std::move(pkg);
      return;
    }
    failed = std::move(info).error();
  } catch (const std::bad_alloc&) {
  }
  found.warning = failed ? std::move(*failed) : util::ReadOutOfMemory(recipe.path);
}

// A package with a plugin is read by the short reader; any other is read in
// full and classified. Whatever is thrown here is kept for Collect, so
// that nothing leaves the thread.
void RecipeAnalysis::AnalyzeBatch() noexcept {
  try {
    for (WalkedRecipe& recipe : analysing_) {
      Found& found = found_.emplace_back();
      found.package = std::move(recipe.package);
      Analyze(recipe, keepUnrecognised_, found);
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  analysing_.clear();
}

}  // namespace scan
