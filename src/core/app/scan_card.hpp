// Scan Card: the one road for a person who wants their files back. Every partition of the card is
// read by Basic Search (the lost-partition search first when the table lists none); where a
// partition gives nothing, or the card has none, Deep Search tries exFAT, FAT and NTFS over it; then
// the clusters no found file claims are carved for photos, videos and documents. What comes out is
// one result: files with their names in their folders, and the rest found by content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "app/scan_found_files.hpp"
#include "app/scan_kinds.hpp"
#include "carving/carving_engine.hpp"
#include "found/found_volumes.hpp"
#include "model/recovered_results.hpp"
#include "storage/drive_listing.hpp"

namespace pellora {

// The line of Scan Card in the main window, and the end of a scan.
inline constexpr std::string_view kScanCardTitle = "Scan Card";
inline constexpr std::string_view kScanCardLine =
    "Finds your photos, videos and files on a card, deleted or formatted.";
inline constexpr std::string_view kScanNothingFound = "Nothing was found on this card.";

// A partition as the table (or the lost-partition search) lists it.
struct ScanCardPlace {
  std::string file_system;  // "FAT16", "FAT32", "NTFS", "exFAT", or what no engine reads
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // not included
};

// What a scan reads and with what.
struct ScanCardRequest {
  std::string device_path;
  int disk_number = 0;
  std::uint64_t total_sectors = 0;
  std::string card_name;                  // what the card calls itself: its label, where it has one
  std::vector<ScanCardPlace> partitions;  // as listed; none: the table is empty or gone
  // The disk and a copy of its listing, for the lost-partition search of a card whose table lists
  // nothing (none for a logical volume).
  std::optional<smpparam> disk;
  std::optional<DriveListing> listing;
  // The carving: one set of every photo, video and document type, and which kind each type is.
  DefinitionSet carving;
  ScanKinds kinds;
  ClusterIndexSetup index_setup;
  // Carved files are written here as they are found (they are moved to their place by Recover).
  std::filesystem::path work_folder;
  std::time_t now = 0;
};

// The steps of a scan, in order.
enum class ScanStep : std::uint8_t { kPartitions, kLostPartitions, kBasic, kDeep, kCarving, kDone };
std::string_view ScanStepText(ScanStep step);

struct ScanProgress {
  ScanStep step = ScanStep::kPartitions;
  ScanCounts counts;
};

// How a part of the card was read.
enum class ScanRoad : std::uint8_t { kBasic, kDeep };

// One search that found files: where it read, by which road, and what it found.
struct ScanCardPart {
  ScanRoad road = ScanRoad::kBasic;
  ScanCardPlace place;
  FileSystemKind file_system;
  RecoveredResults results;
  std::unique_ptr<FoundVolumes> volumes;
};

// A file found by its content.
struct ScanCarvedFile {
  CarvedFileRecord record;  // type, where it was written, where it lay, its verdict
  ScanKind kind = ScanKind::kOther;
};

struct ScanCardResult {
  std::vector<ScanCardPart> parts;
  std::vector<ScanNamedFile> named;    // every file of the parts, folder by folder
  std::vector<ScanCarvedFile> carved;  // "Found by content", in medium order
  std::vector<MediumRun> claimed;      // the medium bytes the named files hold, joined
  ScanCounts counts;
  bool stopped = false;

  bool Empty() const { return named.empty() && carved.empty(); }
};

// On the thread that owns the state: the request for the drive item (a disk, one of its
// partitions, which stands for its disk, or a logical volume) of the listing, with the definitions
// the carving reads. Nothing when the item is no drive. Reads of the scan may reach the drive's end.
std::optional<ScanCardRequest> BeginScanCard(Program& app, int drive_item, std::filesystem::path work_folder,
                                             std::time_t now);

// What the scan needs of the rest of the program.
struct ScanCardServices {
  SectorAccess& sectors;
  Ui& ui;
  ErrorReporter& reporter;
  // Told at each step and each file found; called on the scan's thread, so it must be cheap.
  std::function<void(const ScanProgress&)> progress;
};

// The worker. A stop ends the step that runs at its next read; what was found up to then is kept
// and the later steps do not run.
ScanCardResult RunScanCard(const ScanCardRequest& request, const ScanCardServices& services, std::stop_token stop);

}  // namespace pellora
