/*
 * Finds the disks and files that hold a drive's data and tells whether a folder chosen for writing
 * lies on them. StorageProbe walks sysfs from a device number. It goes through the devices a
 * mapped device sits on, up from a partition to its disk, and into a loop device's backing file,
 * whose stat leads back to a block device, no deeper than kMaxDepth. File systems without a device
 * number of their own are matched through the parsed mountinfo by their source. CheckWriteTarget
 * compares the drive's places with those of the target and of its file system.
 */
#include "storage/source_medium.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "storage/image_file.hpp"

namespace pellora {

namespace fs = std::filesystem;

namespace {

// Loops of loop devices over loop devices, or of mapped devices, end here.
constexpr int kMaxDepth = 8;

// The fields of a line split at blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  // Runs of blanks between fields give no empty words.
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The kernel writes a blank, a tab, a line break and a backslash in a path as \040, \011, \012
// and \134.
std::string Unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    // Exactly three octal digits must follow the backslash; \040, for example, gives 4*8 = 32, a
    // blank.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // \000 and values above 255, such as \777, are kept as written.
      if (value > 0 && value < 256) {
        text += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

std::optional<unsigned> Number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, any trailing character and values beyond unsigned.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

fs::path ExistingAncestor(fs::path path) {
  std::error_code error;
  // Walks up until a part of the path exists, and an error from exists counts as not existing:
  // /mnt/card/new/dir with only /mnt/card present gives /mnt/card. The root is its own parent,
  // which ends the walk.
  while (!path.empty() && !fs::exists(path, error)) {
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path;
}

bool StoragePlaces::Meets(const StoragePlaces& other) const {
  for (const std::string& disk : disks)
    if (other.disks.contains(disk)) return true;
  for (const auto& file : files)
    if (other.files.contains(file)) return true;
  return false;
}

void StoragePlaces::Merge(const StoragePlaces& other) {
  disks.insert(other.disks.begin(), other.disks.end());
  files.insert(other.files.begin(), other.files.end());
  unknown_sources.insert(unknown_sources.end(), other.unknown_sources.begin(), other.unknown_sources.end());
}

std::vector<MountInfoEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS
    const std::vector<std::string_view> words = Words(line);
    // A line with no optional fields has ten words, e.g. "25 1 8:2 / / rw - ext4 /dev/sda2 rw",
    // giving major 8, minor 2, mount point "/", type ext4 and source /dev/sda2; this check and the
    // next need only the dash with the type and the source after it.
    if (words.size() < 9) continue;
    // Optional fields vary in number, so the dash is searched for from the seventh word on.
    const auto dash = std::find(words.begin() + 6, words.end(), "-");
    if (dash == words.end() || words.end() - dash < 3) continue;
    const std::string_view device = words[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos) continue;
    const auto major_number = Number(device.substr(0, colon));
    const auto minor_number = Number(device.substr(colon + 1));
    if (!major_number || !minor_number) continue;
    entries.push_back({.major = *major_number,
                       .minor = *minor_number,
                       .mount_point = Unescaped(words[4]),
                       .fs_type = Unescaped(*(dash + 1)),
                       .source = Unescaped(*(dash + 2))});
  }
  return entries;
}

// Mounts are parsed once here, so a file system mounted later is not seen by this probe.
StorageProbe::StorageProbe() : StorageProbe("/sys", ReadText("/proc/self/mountinfo")) {}

StorageProbe::StorageProbe(fs::path sysfs_root, std::string_view mountinfo_text)
    : sysfs_root_(std::move(sysfs_root)), mounts_(ParseMountInfo(mountinfo_text)) {}

void StorageProbe::AddDisks(const fs::path& device_folder, int depth, StoragePlaces& places) const {
  std::error_code error;
  // Resolves the sysfs link to the device's own folder, whose parent is the disk when it is a
  // partition; a missing folder ends the walk.
  const fs::path device = fs::canonical(device_folder, error);
  if (error || depth > kMaxDepth) return;
  // A mapped device (LVM, encryption, RAID) stores on the devices below it.
  for (const auto& slave : fs::directory_iterator(device / "slaves", error))
    AddDisks(sysfs_root_ / "class" / "block" / slave.path().filename(), depth + 1, places);
  // Example: a folder .../sda/sda1 holding a partition file stands for .../sda.
  const fs::path disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
  places.disks.insert(disk.string());
  // A loop device stores in its backing file (or device), whatever its offset: any part of the
  // card's image is the card.
  const fs::path backing = disk / "loop" / "backing_file";
  if (fs::exists(backing, error)) {
    std::string file = Trimmed(ReadText(backing));
    // The kernel marks a removed backing file this way; the ten characters of the mark are cut
    // off.
    if (file.ends_with(" (deleted)")) file.resize(file.size() - 10);
    if (!file.empty()) AddFile(file, depth + 1, places);
  }
}

void StorageProbe::AddBlockDevice(dev_t device, int depth, StoragePlaces& places) const {
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  AddDisks(sysfs_root_ / "dev" / "block" / number, depth, places);
}

void StorageProbe::AddFile(const fs::path& file, int depth, StoragePlaces& places) const {
  struct stat info {};
  if (depth > kMaxDepth || ::stat(file.c_str(), &info) != 0) return;
  // Known by device and inode, so two paths to one file match.
  if (S_ISREG(info.st_mode)) places.files.insert({info.st_dev, info.st_ino});
  // A block device is followed into sysfs by its own number; other kinds of file add nothing.
  if (S_ISBLK(info.st_mode)) AddBlockDevice(info.st_rdev, depth + 1, places);
}

StoragePlaces StorageProbe::OfBlockDevice(dev_t device) const {
  StoragePlaces places;
  AddBlockDevice(device, 0, places);
  return places;
}

StoragePlaces StorageProbe::OfFile(const fs::path& file) const {
  StoragePlaces places;
  AddFile(file, 0, places);
  return places;
}

StoragePlaces StorageProbe::OfFileSystem(dev_t device) const {
  StoragePlaces places;
  // A major number of 0 is an anonymous device number, which has no disk in sysfs.
  if (major(device) != 0) AddBlockDevice(device, 0, places);
  // File systems without a device number of their own (btrfs, FUSE) name their source.
  for (const MountInfoEntry& mount : mounts_) {
    if (mount.major != major(device) || mount.minor != minor(device)) continue;
    StoragePlaces named;
    if (mount.source.starts_with('/')) AddFile(mount.source, 0, named);
    // A FUSE mount is unknown only when its source named nothing found and no disk has been found
    // for this file system.
    if (named.disks.empty() && named.files.empty() && mount.fs_type.starts_with("fuse") && places.disks.empty())
      named.unknown_sources.push_back(mount.source);
    places.Merge(named);
  }
  return places;
}

StoragePlaces PlacesOfDrive(const DeviceEntry& drive, const StorageProbe& probe) {
  StoragePlaces places;
  if (drive.file.empty()) return places;
  if (drive.origin == DeviceOrigin::kImage) {
    for (const fs::path& part : ImageFiles(drive.file)) places.Merge(probe.OfFile(part));
  }
  places.Merge(probe.OfFile(drive.file));
  // Only the drive's disks and files are compared.
  places.unknown_sources.clear();
  return places;
}

WriteCheck CheckWriteTarget(const StoragePlaces& drive, const fs::path& target, const StorageProbe& probe) {
  if (drive.disks.empty() && drive.files.empty()) return {};
  // The target itself is the drive or one of its files; a target that does not exist yet stats to
  // nothing here.
  if (drive.Meets(probe.OfFile(target))) return {.verdict = WriteCheck::Verdict::kIsDrive, .unknown_source = {}};
  struct stat folder {};
  // The folder the file will be written in may not exist yet, so the nearest existing ancestor
  // names its file system.
  if (::stat(ExistingAncestor(target).c_str(), &folder) != 0) return {};
  const StoragePlaces where = probe.OfFileSystem(folder.st_dev);
  if (drive.Meets(where)) return {.verdict = WriteCheck::Verdict::kOnDrive, .unknown_source = {}};
  if (!where.unknown_sources.empty())
    return {.verdict = WriteCheck::Verdict::kUnknown, .unknown_source = where.unknown_sources.front()};
  return {};
}

WriteCheck CheckWriteTarget(const DeviceMap& devices, const std::string& device_path, const fs::path& target) {
  const auto drive = devices.Find(device_path);
  if (!drive) return {};
  // Built per call, so mounts are read as they are now.
  const StorageProbe probe;
  return CheckWriteTarget(PlacesOfDrive(*drive, probe), target, probe);
}

std::string UnknownStorageQuestion(const fs::path& target, std::string_view source) {
  return "The folder \"" + target.string() + "\" lies in a FUSE file system (" + std::string(source) +
         ") whose storage cannot be seen: it may lie on the drive being recovered, and writing there may overwrite "
         "what is still to be recovered.\n\nDo you want to write there anyway?";
}

}  // namespace pellora
