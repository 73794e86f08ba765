// Whether a place to write lies on the drive being read: a recovery must never write onto its
// source. Compared by device, never by path: a card is the same card through any loop device,
// partition, mapping or mount of it, and an image file the same file however it is reached.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/device_map.hpp"

namespace pellora {

// The nearest folder of the path that exists: what a destination not made yet will be made on.
std::filesystem::path ExistingAncestor(std::filesystem::path path);

// Where a block device or a file system keeps its bytes: the whole disks under it and the files it
// reads (image files, the backing files of loop devices). Two places meet when they share any.
struct StoragePlaces {
  std::set<std::string> disks;               // sysfs folders of whole disks ("/sys/devices/.../block/sdb")
  std::set<std::pair<dev_t, ino_t>> files;   // regular files, by device and inode
  std::vector<std::string> unknown_sources;  // FUSE file systems whose storage cannot be seen

  bool Meets(const StoragePlaces& other) const;
  void Merge(const StoragePlaces& other);
};

// One line of /proc/self/mountinfo, as far as it tells where a file system keeps its bytes.
struct MountInfoEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;
  std::string fs_type;
  std::string source;  // "/dev/sdb1", "/home/me/card.img", "sshfs#host:" (escapes undone)
};
// Every well-formed line; malformed ones are passed over.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);

// The machine as it tells where bytes lie: sysfs and the mount table, read when made. Tests give
// a sysfs tree and a mount table of their own.
class StorageProbe {
 public:
  StorageProbe();
  StorageProbe(std::filesystem::path sysfs_root, std::string_view mountinfo_text);

  // A block device: its disks (a partition's disk, the disks under a mapped device) and, for a
  // loop device, what its backing file or device is.
  StoragePlaces OfBlockDevice(dev_t device) const;
  // The file system with this st_dev: its block device, else the source its mount names.
  StoragePlaces OfFileSystem(dev_t device) const;
  // A file by name: a regular file is itself, a block device what it stores on; else nothing.
  StoragePlaces OfFile(const std::filesystem::path& file) const;

 private:
  void AddBlockDevice(dev_t device, int depth, StoragePlaces& places) const;
  void AddFile(const std::filesystem::path& file, int depth, StoragePlaces& places) const;
  void AddDisks(const std::filesystem::path& device_folder, int depth, StoragePlaces& places) const;

  std::filesystem::path sysfs_root_;
  std::vector<MountInfoEntry> mounts_;
};

// The drive's own places: its block device, or every file of an attached image (all the parts
// of a split image, all the segments of an E01 image).
StoragePlaces PlacesOfDrive(const DeviceEntry& drive, const StorageProbe& probe);

// What writing at a path would do to the drive being read.
struct WriteCheck {
  enum class Verdict {
    kElsewhere,  // it lies on another medium
    kIsDrive,    // the path is the drive itself or one of its files
    kOnDrive,    // it lies in a file system stored on the drive
    kUnknown,    // it lies in a FUSE file system whose storage cannot be seen
  };
  Verdict verdict = Verdict::kElsewhere;
  std::string unknown_source;  // kUnknown: the source the mount names

  bool Refused() const { return verdict == Verdict::kIsDrive || verdict == Verdict::kOnDrive; }
};
// target is a file or folder, which need not exist yet.
WriteCheck CheckWriteTarget(const StoragePlaces& drive, const std::filesystem::path& target, const StorageProbe& probe);
// The same for the drive behind a device path (a path nothing answers to has no places).
WriteCheck CheckWriteTarget(const DeviceMap& devices, const std::string& device_path,
                            const std::filesystem::path& target);

// The question asked before writing into a file system whose storage cannot be seen (Yes/No, No
// is the default).
std::string UnknownStorageQuestion(const std::filesystem::path& target, std::string_view source);

}  // namespace pellora
