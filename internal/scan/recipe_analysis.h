#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/scan/scan.h"
#include "internal/util/error.h"

namespace scan {

// One recipe as the walk read it.
struct WalkedRecipe {
  std::string path;
  std::string package;
  // The package has a plugin: read by the short reader only. Any other is
  // read in full and classified.
  bool listed = false;
  util::Result<std::string> text;
};

// What recipes read by the walk add to a scan: each analysed by the full or
// the short reader, warned about when unreadable, and added to the result in
// the order it was read.
//
// The analysis runs on a second thread, a batch at a time, while the walk
// reads the next batch, so that the walk's system calls and the rules' work
// overlap (bench/README.md has what that saves). One thread serves the whole
// scan, handed batch after batch: a thread started for each batch cost more.
// Without a thread to be had the analysis runs on the walk's. The buffers of
// the texts go back to the walk, to be read into again.
//
// Running out of memory in one recipe's analysis is that recipe's warning
// ("read PATH: Cannot allocate memory"), as when its text cannot be read.
// Any other exception of the analysis, such as running out of memory for
// the records it keeps, is thrown again on the walk's thread by the Add or
// Finish that adds that batch, on either thread alike; the scan ends there.
class RecipeAnalysis {
 public:
  // `keepUnrecognised`: packages whose upstream no rule knows are kept too,
  // with their download host.
  RecipeAnalysis(std::FILE* out, ScanResult& result, bool keepUnrecognised = false);
  // Ends the thread and waits for it; what it found is dropped.
  ~RecipeAnalysis();
  RecipeAnalysis(const RecipeAnalysis&) = delete;
  RecipeAnalysis& operator=(const RecipeAnalysis&) = delete;

  void Add(WalkedRecipe recipe);

  // The buffer of a recipe analysed before, to read the next one into; empty
  // when there is none.
  std::string SpareBuffer();

  // Adds every recipe given so far to the result, and its warnings to `out`.
  void Finish();


 private:
  struct Found;

  void Start();
  void Collect();
  void AnalyzeBatch() noexcept;
  void Work();
  static void Analyze(WalkedRecipe& recipe, bool keepUnrecognised, Found& found);

  std::FILE* out_;
  ScanResult& result_;
  const bool keepUnrecognised_;
  std::vector<WalkedRecipe> batch_;      // being read by the walk
  size_t batchBytes_ = 0;                // held by the texts of batch_
  std::vector<WalkedRecipe> analysing_;  // being analysed, into found_
  std::vector<Found> found_;
  std::vector<std::string> spare_;  // buffers back from the analysis, for the walk
  std::exception_ptr failure_;  // what ended the analysis of analysing_ early
  std::thread thread_;
  bool threadless_ = false;  // no thread could be had: batches are analysed here
  std::mutex mutex_;
  std::condition_variable changed_;
  bool handed_ = false;  // analysing_ is the thread's (under mutex_)
  bool stop_ = false;    // the analysis has ended (under mutex_)
};

}  // namespace scan
