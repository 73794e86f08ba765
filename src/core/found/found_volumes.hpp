// The volumes a Basic or Deep Search found (or a recovery log describes), behind one table of
// operations: every file system fills it, so that the file list, opening a file, saving and the
// recovery log are written once for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_times.hpp"
#include "fat/file_content.hpp"
#include "model/extents.hpp"
#include "model/file_list.hpp"
#include "model/recovered_results.hpp"
#include "recognition/partition_params.hpp"

namespace pellora {

class ErrorReporter;
class LogValueWriter;
class SectorAccess;

// What one call reads a volume with: the run's sector access, where the engine's steps report
// their failures, and the run's stop, which ends the reading between reads. Readers are made from
// these and the volume's place for the call; no volume keeps any of them.
struct VolumeReading {
  SectorAccess& sectors;
  ErrorReporter* reporter = nullptr;
  std::stop_token stop;
};

// A file's content as saving and opening take it.
struct FoundContent {
  Extents extents;                       // where its bytes lie, and by which rule
  std::optional<RecordedTime> modified;  // its last write, for a save that keeps dates
  bool placed = true;                    // false: where its bytes lie could not be read; it is not written at all
  // Hands its bytes to the sink (and the direct sink, where the kernel may copy them); unset when
  // there is nothing to copy (no data, or resident bytes).
  std::function<CopyEnd(const ContentSink& sink, const DirectSink& direct)> copy;
};

// Where the clusters of a volume lie on its device: cluster n (n >= first) begins at byte
// first_byte + (n - first) * cluster_bytes, in the numbering its files' Extents use.
struct ClusterPlace {
  std::uint64_t first = 0;
  std::uint64_t first_byte = 0;
  std::uint64_t cluster_bytes = 0;
};

// A step of saving as a failure of it is named in the error log.
struct SaveStep {
  std::string_view label;
  std::string_view site;
};

// The steps of saving the files of one file system, by the names its failures are reported under.
struct SaveSteps {
  SaveStep folder;                       // a ticked folder's files
  std::optional<SaveStep> listing;       // listing them
  std::optional<SaveStep> files;         // going over them
  SaveStep file;                         // one file
  SaveStep resident;                     // writing the bytes a record holds
  std::optional<SaveStep> count_folder;  // counting a ticked folder's files
  std::optional<SaveStep> count_files;   // listing them for the count
  SaveStep count_row_folder;             // counting a folder row of the file list
};

// What filling a file list learnt on the way that the results should keep (names of lost child
// folders, names and sizes read from records). The filler only reads; the thread that owns the
// results keeps what it learnt.
struct FileListFill {
  std::vector<FileListRow> rows;
  std::function<void(RecoveredResults& results)> learnt;
};

class FoundVolumes {
 public:
  virtual ~FoundVolumes() = default;

  // The partition or range the search read, with the file-system values it read by (the log's
  // header keeps both), and the device it lies on.
  virtual const PartitionParams& Partition() const = 0;
  virtual const FileSystemParams& Working() const = 0;
  virtual const std::string& DevicePath() const = 0;
  // The volumes found: one for a Basic Search, one per partition or volume a Deep Search rebuilt.
  virtual std::size_t Count() const = 0;

  // The results show something the search found.
  virtual bool Found(const RecoveredResults& results) const = 0;
  // The results keep rows of files apart from the folder tree (which a log keeps and a window that
  // shows them offers to save).
  virtual bool KeepsFileRows(const RecoveredResults& /*results*/) const { return false; }
  // Sets the reference of every folder of the tree to its folder on its volume.
  virtual void Bind(RecoveredResults& results) const = 0;

  // The Self the "Root" item's folder lines name as their parent.
  virtual std::uint64_t RootSelf() const { return 0; }
  // The file lines of the folders an item stands for (the "Root" item: every volume's root
  // directory), each with its reference. A folder whose child folders still carry made-up names
  // has them read from its directory; the names go to `names` by child item, and what the results
  // should keep of the reading to `learnt`.
  virtual std::vector<FileListRow> FileLines(const RecoveredResults& results, ItemId item, const VolumeReading& reading,
                                             std::function<void(RecoveredResults&)>& learnt) const = 0;
  // Names the child folders of a folder whose directory still names them: (child item, name,
  // deleted) for each, and the keeping of them in `learnt`. Nothing for a file system whose folders
  // are named when they are found.
  struct ChildName {
    ItemId item = kNoItem;
    std::string name;
    bool deleted = false;
  };
  virtual std::vector<ChildName> ChildNames(const RecoveredResults& /*results*/, ItemId /*item*/,
                                            const VolumeReading& /*reading*/,
                                            std::function<void(RecoveredResults&)>& /*learnt*/) const {
    return {};
  }

  // The folders of a ticked item whose files saving takes (none for a folder with no directory of
  // its own), and of the root directory.
  virtual std::vector<FoundRef> SavedFolders(const RecoveredResults& results, ItemId item) const = 0;
  virtual std::vector<FoundRef> RootFolders() const = 0;
  // When a folder item's entry says it was made or last written.
  virtual std::optional<RecordedTime> FolderTime(const RecoveredResults& results, ItemId item) const = 0;
  // The files saving takes from a folder, in order, each with its reference.
  virtual std::vector<FileListRow> FilesToSave(const RecoveredResults& results, const FoundRef& folder,
                                               const VolumeReading& reading) const = 0;
  // Where a file of a line lies and how to read it. The engine reports a failure of its own
  // steps through the reading's reporter.
  virtual FoundContent Content(const RecoveredResults& results, const FileListRow& file,
                               const VolumeReading& reading) const = 0;
  virtual const SaveSteps& Steps() const = 0;
  // Where a volume's clusters lie: what turns a file's Extents into bytes of the device. Nothing
  // for a volume not found (or volumes that do not tell).
  virtual std::optional<ClusterPlace> Clusters(std::uint32_t /*volume*/) const { return std::nullopt; }

  // The file system's own sections of a recovery log: before the folder tree, after it, and at its
  // end (after the clusters that continue deleted folders, which every log carries when it has them).
  virtual void WriteLogBeforeTree(LogValueWriter& out, bool deep) const = 0;
  virtual void WriteLogAfterTree(LogValueWriter& out, const RecoveredResults& results, bool deep) const = 0;
  virtual void WriteLogTrailer(LogValueWriter& out, const RecoveredResults& results, bool deep) const = 0;
};

}  // namespace pellora
