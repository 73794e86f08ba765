// The FAT16 and FAT32 partitions a search found: Basic Search's one, or every partition a Deep
// Search rebuilt, each read with its own values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fat/fat_volume.hpp"
#include "fat/found_partition.hpp"
#include "found/found_volumes.hpp"

namespace pellora {

class FatFoundVolumes final : public FoundVolumes {
 public:
  // Basic Search: the partition searched, read with its working values.
  FatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working);
  // Deep Search: the partitions found in the range searched (partition), each a volume of its own
  // read with its own values; working are the values the log's header keeps.
  FatFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                  std::vector<FoundPartition> found);
  // What a Deep Search of the range found: the first partition's values are the working ones.
  static std::unique_ptr<FatFoundVolumes> OfDeepSearch(std::string device_path, PartitionParams range,
                                                       std::vector<FoundPartition> found);

  const PartitionParams& Partition() const override { return partition_; }
  const FileSystemParams& Working() const override { return working_; }
  const std::string& DevicePath() const override { return device_path_; }
  std::size_t Count() const override { return deep_ ? found_.size() : 1; }
  bool Found(const RecoveredResults& results) const override { return results.nodes.Size() > 0; }
  void Bind(RecoveredResults& results) const override;

  std::vector<FileListRow> FileLines(const RecoveredResults& results, ItemId item, const VolumeReading& reading,
                                     std::function<void(RecoveredResults&)>& learnt) const override;
  std::vector<ChildName> ChildNames(const RecoveredResults& results, ItemId item, const VolumeReading& reading,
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
  void WriteLogTrailer(LogValueWriter&, const RecoveredResults&, bool) const override {}

  // Deep Search: the partitions found, in the order they were found.
  const std::vector<FoundPartition>& Partitions() const { return found_; }
  // The FAT engine's reader of a volume for one call.
  FatVolume Reader(std::uint32_t volume, const RecoveredResults& results, const VolumeReading& reading) const;

 private:
  // The volume a folder's files lie on: Basic Search's one, or the partition whose cluster-0 sector
  // the folder carries; none for a folder of no partition found.
  std::optional<std::uint32_t> VolumeOf(const FolderNode& node) const;
  std::vector<FileListRow> ListFolder(const RecoveredResults& results, std::uint32_t volume, std::uint64_t self,
                                      const VolumeReading& reading) const;

  std::string device_path_;
  PartitionParams partition_;
  FileSystemParams working_;
  std::vector<FoundPartition> found_;
  bool deep_ = false;
};

}  // namespace pellora
