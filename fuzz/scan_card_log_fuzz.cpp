// The log of a whole Scan Card is a file anyone can hand over: the table at its end places the
// searches' logs inside it and lists the files found by content; no bytes may crash the reader,
// make it read outside the file, or place a search outside it. The drive it names is taken as
// present, so that every log goes on to its table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/scan_card_log.hpp"
#include "common/null_ui.hpp"
#include "recoverylog/log_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  pellora::NullUi ui;
  const pellora::PresentDrivesSource present = [bytes](bool) {
    pellora::PresentDrives drives;
    pellora::RecoveryLogReader reader(bytes);
    try {
      if (!reader.Opening()) return drives;
      const pellora::LogDriveName name = reader.DriveName();
      drives.disks.push_back({name.disk_identity, 0, "fuzz"});
      drives.volumes.push_back({name.volume_path + "|" + std::to_string(name.volume_size), "fuzz"});
    } catch (const pellora::LogFormatError&) {
    }
    return drives;
  };
  const pellora::ScanCardLog log = pellora::ReadScanCardLogBytes(bytes, present, ui);
  if (log.end != pellora::LogLoadEnd::kLoaded) return 0;
  // Every search and every file found by content was read out of the file's own bytes.
  if (log.parts.size() + log.carved.size() > size) std::abort();
  for (const pellora::LoggedCarvedFile& file : log.carved)
    if (file.record.path.has_parent_path()) std::abort();  // a name only: never a path out of its folder
  return 0;
}
