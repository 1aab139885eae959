#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/plugin/unplaced_files.h"
#include "internal/util/error.h"
#include "internal/util/file.h"

namespace plugin {

// A plugin written whole to a hidden file beside its name, not yet in place.
struct WrittenPlugin {
  std::string path;       // the plugin's name
  std::string temporary;  // where its text is
  size_t entry = 0;       // its number among the files not yet placed
};

// Puts plugins into the plugin directory so that a name only ever shows
// nothing or a whole plugin that is on disk, and never replaces what stands
// there. Three steps, so that one sync covers a whole run: each plugin is
// written to a new hidden file (Write), all of them are synced (Sync), then
// each is moved to its name (Place). Every failure removes the hidden file
// and names the plugin's path. A SIGINT, SIGTERM or SIGHUP that ends the run
// removes the hidden files not yet placed, and so does the PluginFiles when
// it goes (UnplacedFiles; one lives at a time).
class PluginFiles {
 public:
  PluginFiles();

  // ".<name>.XXXXXX" beside `path`, mode 0666 less the umask, written and
  // closed; a failed write or close is "failed to execute template: …".
  util::Result<WrittenPlugin> Write(const std::string& path, std::string_view text);

  // Flushes the file system of every file written so far to the disk. A
  // failure is every such file's: Place refuses them all.
  void Sync();

  // Moves the file to its name unless the sync failed ("failed to execute
  // template: sync PATH: …") or an entry stands there, in any letter case
  // where the file system folds it ("failed to create plugin file: rename
  // PATH: File exists"). Where the move fell back to a link and the hidden
  // name could not be unlinked, the plugin is in place all the same and that
  // name is left: its error ("unlink TEMPORARY: cause") is the value.
  util::Result<std::optional<util::Error>> Place(const WrittenPlugin& plugin);

  // Removes the file of a plugin that is not to be placed.
  void Discard(const WrittenPlugin& plugin);

 private:
  mode_t mode_;
  UnplacedFiles unplaced_;
  // A second descriptor of the first file written: a sync through it reports
  // the write-back errors of its file system since that file was opened.
  util::UniqueFd syncFd_;
  bool written_ = false;
  int syncErr_ = 0;  // the errno of a failed Sync
};

}  // namespace plugin
