// The exFAT volumes a search read, with every folder and file it found on them and where their
// data lies: listing, opening and saving read nothing but the files themselves.
#pragma once

#include <string>
#include <vector>

#include "exfat/folder_tree.hpp"
#include "found/found_volumes.hpp"

namespace pellora {

class ExfatFoundVolumes final : public FoundVolumes {
 public:
  // The volumes as found (each keeps its place and geometry; the device and stop of a reading are
  // given to it per call) of the partition or range searched.
  ExfatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                    std::vector<ExfatFoundPartition> volumes);

  const PartitionParams& Partition() const override { return partition_; }
  const FileSystemParams& Working() const override { return working_; }
  const std::string& DevicePath() const override { return device_path_; }
  std::size_t Count() const override { return volumes_.size(); }
  bool Found(const RecoveredResults& results) const override;
  // Places the volumes' folders into the result tree (which holds none of theirs yet): each
  // volume's root directory is the "Root" item, its folders and its lost folders go under it, and
  // every folder below under its parent. Folders are told apart by their place, never by their
  // first cluster: a deleted folder and the folder that uses its cluster now are two.
  void Bind(RecoveredResults& results) const override;

  std::vector<FileListRow> FileLines(const RecoveredResults& results, ItemId item, const VolumeReading& reading,
                                     std::function<void(RecoveredResults&)>& learnt) const override;

  std::vector<FoundRef> SavedFolders(const RecoveredResults& results, ItemId item) const override;
  std::vector<FoundRef> RootFolders() const override;
  std::optional<RecordedTime> FolderTime(const RecoveredResults& results, ItemId item) const override;
  std::vector<FileListRow> FilesToSave(const RecoveredResults& results, const FoundRef& folder,
                                       const VolumeReading& reading) const override;
  FoundContent Content(const RecoveredResults& results, const FileListRow& file,
                       const VolumeReading& reading) const override;
  const SaveSteps& Steps() const override;
  std::optional<ClusterPlace> Clusters(std::uint32_t volume) const override;

  void WriteLogBeforeTree(LogValueWriter& out, bool deep) const override;
  void WriteLogAfterTree(LogValueWriter&, const RecoveredResults&, bool) const override {}
  void WriteLogTrailer(LogValueWriter& out, const RecoveredResults& results, bool deep) const override;

  const std::vector<ExfatFoundPartition>& Volumes() const { return volumes_; }
  // The exFAT engine's reader of a volume for one call.
  ExfatVolume Reader(std::uint32_t volume, const VolumeReading& reading) const;

 private:
  // The folders an item stands for: its own, or for the "Root" item every volume's root directory.
  std::vector<FoundRef> FoldersOf(const RecoveredResults& results, ItemId item) const;
  const ExfatFoundFolder* FolderAt(const FoundRef& ref) const;
  std::vector<FileListRow> Lines(const std::vector<FoundRef>& folders) const;

  std::string device_path_;
  PartitionParams partition_;
  FileSystemParams working_;
  std::vector<ExfatFoundPartition> volumes_;
  std::vector<FoundRef> roots_;  // every volume's root directory, in volume order
};

// The date and time a folder's or file's entry says it was last written, for a save that keeps dates.
std::optional<RecordedTime> ExfatModified(const ExfatEntry& entry);

}  // namespace pellora
