// The NTFS partition a search found: its $MFT's place, and the files its scan listed by folder.
#pragma once

#include <string>

#include "found/found_volumes.hpp"
#include "ntfs/mft_fragments.hpp"
#include "ntfs/ntfs_volume.hpp"

namespace pellora {

// Stands for a single found NTFS volume. Count always reports 1, and the accessors just below hand
// back the constructor's values unchanged.
class NtfsFoundVolumes final : public FoundVolumes {
 public:
  // partition: the partition (Basic) or range (Deep) searched; working: the values its files are
  // read with; fragments: where its $MFT lies.
  NtfsFoundVolumes(std::string device_path, PartitionParams partition, FileSystemParams working,
                   MftFragments fragments);

  const PartitionParams& Partition() const override { return partition_; }
  const FileSystemParams& Working() const override { return working_; }
  const std::string& DevicePath() const override { return device_path_; }
  std::size_t Count() const override { return 1; }
  // The volume counts as found once the results hold at least one node. It may be found and still
  // keep no file rows, since KeepsFileRows looks only at ntfs_files.
  bool Found(const RecoveredResults& results) const override { return results.nodes.Size() > 0; }
  bool KeepsFileRows(const RecoveredResults& results) const override { return results.ntfs_files.Size() > 0; }
  void Bind(RecoveredResults& results) const override;

  std::uint64_t RootSelf() const override;
  // Besides the rows, the method receives learnt by reference, through which it can hand back a
  // change to apply to the results, since results is read-only here.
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

  // Writes nothing before the tree, and both of its arguments go unused.
  void WriteLogBeforeTree(LogValueWriter&, bool) const override {}
  void WriteLogAfterTree(LogValueWriter& out, const RecoveredResults& results, bool deep) const override;
  void WriteLogTrailer(LogValueWriter& out, const RecoveredResults& results, bool deep) const override;

  // The $MFT placement given at construction, returned by reference, so it lives only as long as
  // this object.
  const MftFragments& Fragments() const { return fragments_; }
  // The NTFS engine's reader for one call.
  NtfsVolume Reader(const VolumeReading& reading) const;

 private:
  // All four fields are set once in the constructor, and every member function is const, so none
  // of them changes after that.
  std::string device_path_;
  PartitionParams partition_;
  FileSystemParams working_;
  MftFragments fragments_;
};

}  // namespace pellora
