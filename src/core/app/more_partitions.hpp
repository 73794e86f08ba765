// "Search More Partitions": a listed disk searched for lost partitions on a copy of the listing.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "recognition/lost_partition_search.hpp"
#include "state/app_state.hpp"
#include "storage/drive_listing.hpp"

namespace pellora {

// The disk the search reads: the selected disk, or the disk of the selected partition; nothing
// when a volume or nothing is selected.
std::optional<smpparam> SelectedDisk(const DriveListing& listing);

// What the search hands back: the listing with the partitions it found added below the disk.
struct MorePartitions {
  DriveListing listing;
  smpparam disk;
  int found = 0;
};

// On the worker: searches disk (Standard or Advanced) on listing, its own copy, reporting through
// ui; a stop through the token keeps what was found until then.
MorePartitions SearchMorePartitions(DriveListing listing, const smpparam& disk, LostPartitionMode mode,
                                    SectorAccess& sectors, Ui& ui, ErrorReporter& reporter, std::stop_token stop);

// On the thread that owns the state: the listing becomes the state's. Returns the closing message
// ("Found 1 more partitions in selected Disk ...").
std::string InstallMorePartitions(AppState& app, MorePartitions&& found);

}  // namespace pellora
