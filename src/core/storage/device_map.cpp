/*
 * Keeps a list of devices by path, each with an opener that makes a Source on demand, whether from
 * an attached disk or volume image, a block device node, or another source. A shared mutex guards
 * the entries, the reserved disk numbers and the access broker: reads take it shared and changes
 * take it exclusively. Images get the next free disk number or drive letter, and Add replaces any
 * entry with the same path. Open finds an entry and calls its opener outside the lock, and
 * ResolveName maps "disk:N", "vol:X", a known path or an image file's path to a device path.
 */
#include "storage/device_map.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <stdexcept>

#include "storage/device_path.hpp"
#include "storage/image_file.hpp"

namespace pellora {

namespace {

SourceOpener FileOpener(std::filesystem::path file, std::filesystem::path map) {
  return [open = ImageOpener(std::move(file), std::move(map))](int* error) -> std::unique_ptr<Source> {
    OpenedImage opened = open();
    // When the image opens, the caller's error value is left as it was.
    if (!opened.source && error != nullptr) *error = opened.error;
    return std::move(opened.source);
  };
}

}  // namespace

std::string DeviceMap::AttachDiskImage(const std::filesystem::path& file, const std::filesystem::path& map) {
  const std::unique_lock lock(mutex_);
  // NextDiskNumber reads the entries without locking, so it must run under this exclusive lock.
  std::string path = PhysicalDrivePath(NextDiskNumber());
  entries_.push_back({path, DeviceKind::kDisk, file, DeviceOrigin::kImage, FileOpener(file, map)});
  return path;
}

std::string DeviceMap::AttachVolumeImage(const std::filesystem::path& file, const std::filesystem::path& map) {
  const std::unique_lock lock(mutex_);
  const char letter = NextVolumeLetter();
  // Only D to Z are handed out, and 0 means every one of them is taken.
  if (letter == 0) throw std::runtime_error("No free drive letter is left for another volume.");
  std::string path = VolumePath(letter);
  entries_.push_back({path, DeviceKind::kVolume, file, DeviceOrigin::kImage, FileOpener(file, map)});
  return path;
}

void DeviceMap::SetAccessBroker(AccessBroker broker) {
  const std::unique_lock lock(mutex_);
  // Openers made earlier captured the previous shared_ptr, so a new broker only affects block
  // devices added after it.
  broker_ = std::make_shared<AccessBroker>(std::move(broker));
}

void DeviceMap::AddBlockDevice(std::string path, DeviceKind kind, std::filesystem::path node) {
  std::shared_ptr<AccessBroker> broker;
  {
    const std::shared_lock lock(mutex_);
    // The broker is copied under the shared lock and used later without any lock.
    broker = broker_;
  }
  SourceOpener opener = [node, broker = std::move(broker)](int* error) -> std::unique_ptr<Source> {
    int own_error = 0;
    std::unique_ptr<Source> source = FileSource::Open(node, &own_error);
    // The broker is tried only for permission errors, and only when it holds a callable.
    if (!source && (own_error == EACCES || own_error == EPERM) && *broker) {
      int broker_error = 0;
      const int fd = (*broker)(node, &broker_error);
      // When the broker gives no descriptor, the original permission error is reported below, so
      // NoAccessAdvice can still name a remedy.
      if (fd >= 0) return FileSource::Adopt(fd, error);
    }
    if (!source && error != nullptr) *error = own_error;  // the advice names what the person can do
    return source;
  };
  Add({std::move(path), kind, std::move(node), DeviceOrigin::kBlockDevice, std::move(opener)});
}

void DeviceMap::AddSource(std::string path, DeviceKind kind, SourceOpener open) {
  Add({std::move(path), kind, {}, DeviceOrigin::kOther, std::move(open)});
}

void DeviceMap::Add(DeviceEntry entry) {
  const std::unique_lock lock(mutex_);
  // An entry with the same path is replaced, not duplicated.
  std::erase_if(entries_, [&](const DeviceEntry& e) { return e.path == entry.path; });
  entries_.push_back(std::move(entry));
}

void DeviceMap::RemoveBlockDevices() {
  const std::unique_lock lock(mutex_);
  std::erase_if(entries_, [](const DeviceEntry& e) { return e.origin == DeviceOrigin::kBlockDevice; });
  // Reserved numbers go with the block devices, so new disk numbers depend only on the entries
  // that remain.
  reserved_disk_numbers_.clear();
}

void DeviceMap::ReserveDiskNumber(int number) {
  const std::unique_lock lock(mutex_);
  reserved_disk_numbers_.push_back(number);
}

std::optional<DeviceEntry> DeviceMap::Find(std::string_view path) const {
  const std::shared_lock lock(mutex_);
  for (const DeviceEntry& e : entries_)
    if (e.path == path) return e;
  return std::nullopt;
}

std::vector<DeviceEntry> DeviceMap::Entries() const {
  const std::shared_lock lock(mutex_);
  return entries_;
}

std::unique_ptr<Source> DeviceMap::Open(std::string_view path, int* error) const {
  // Find locks on its own and returns a copy, so the opener runs without holding the mutex.
  const auto entry = Find(path);
  if (!entry || !entry->open) {
    // An unknown path and an entry without an opener both report ENOENT.
    if (error != nullptr) *error = ENOENT;
    return nullptr;
  }
  return entry->open(error);
}

std::optional<std::string> DeviceMap::ResolveName(std::string_view name) const {
  if (name.starts_with("disk:")) {
    const std::string_view digits = name.substr(5);
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Empty digits, trailing characters and out-of-range values are rejected; for example,
    // "disk:2x" gives nothing.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    const std::string path = PhysicalDrivePath(number);
    return Find(path) ? std::optional(path) : std::nullopt;
  }
  if (name.starts_with("vol:") && name.size() == 5) {
    // The letter is passed through VolumePath and ParseVolumePath, and the path is rebuilt from
    // the parsed letter before the lookup.
    const std::string path = VolumePath(name[4]);
    const auto letter = ParseVolumePath(path);
    if (!letter) return std::nullopt;
    const std::string canonical = VolumePath(*letter);
    return Find(canonical) ? std::optional(canonical) : std::nullopt;
  }
  if (Find(name)) return std::string(name);
  // An attached image named by its own path.
  std::error_code error;
  // weakly_canonical lets a relative or dotted path match the stored image path even when the file
  // does not exist.
  const auto wanted = std::filesystem::weakly_canonical(std::filesystem::path(name), error);
  if (error) return std::nullopt;
  // The lock is taken only here; the earlier Find calls lock on their own.
  const std::shared_lock lock(mutex_);
  for (const DeviceEntry& e : entries_) {
    if (e.origin != DeviceOrigin::kImage) continue;
    std::error_code other_error;
    // An image whose stored path cannot be canonicalized never matches.
    if (std::filesystem::weakly_canonical(e.file, other_error) == wanted && !other_error) return e.path;
  }
  return std::nullopt;
}

int DeviceMap::NextDiskNumber() const {
  // The result is one past the largest reserved or listed number, and gaps are not reused; for
  // example, reserved {0} and an entry for disk 3 give 4.
  int next = 0;
  for (int reserved : reserved_disk_numbers_) next = std::max(next, reserved + 1);
  for (const DeviceEntry& e : entries_)
    if (const auto number = ParsePhysicalDrivePath(e.path)) next = std::max(next, *number + 1);
  return next;
}

char DeviceMap::NextVolumeLetter() const {
  // Letters before D are never handed out.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string path = VolumePath(letter);
    if (std::none_of(entries_.begin(), entries_.end(), [&](const DeviceEntry& e) { return e.path == path; }))
      return letter;
  }
  return 0;
}

std::string NoAccessAdvice(const DeviceEntry& entry, int error) {
  // Errors other than permission errors get no advice, which is an empty string.
  if (error != EACCES && error != EPERM) return {};
  // Block devices and images name their file or node; other sources fall back on the device path.
  const std::string node = entry.file.empty() ? entry.path : entry.file.string();
  return "You are not allowed to read " + node +
         ". To let Pellora read it, add yourself to the disk group (sudo usermod -aG disk $USER, then log out "
         "and in again), or for this session only run: sudo setfacl -m u:$USER:r " +
         node;
}

}  // namespace pellora
