/*
 * Builds the FAT and NTFS volume views the engines read with, from explicit values, from a
 * search's own tables, or from the application state. Each engine has three overloads: the fullest
 * one fills every field, and the other two forward to it, taking the device path and partition
 * values from SearchTables or AppState. FAT views made from tables or state also point at those
 * results' continuations, so such a view holds a pointer into an object that must outlive it. NTFS
 * views carry a reporter instead, and the state overload passes the state's own reporter.
 */
#include "state/current_volume.hpp"

namespace pellora {

FatVolume FatVolumeOf(SectorAccess& sectors, const std::string& device_path, const PartitionParams& params,
                      const FileSystemParams& working, std::stop_token cancel) {
  FatVolume volume;
  volume.sectors = &sectors;
  volume.device_path = device_path;
  // params takes the working copy; from PartitionParams only the read limit is kept.
  volume.params = working;
  volume.read_limit_bytes = params.ReadLimitBytes;
  volume.cancel = std::move(cancel);
  return volume;
}

FatVolume FatVolumeOf(SectorAccess& sectors, const SearchTables& tables, std::stop_token cancel) {
  FatVolume volume =
      FatVolumeOf(sectors, tables.device_path, tables.partition_params, tables.working_params, std::move(cancel));
  // The pointer is into the tables passed in, so this view stays usable only while those tables
  // live where they are.
  volume.continuations = &tables.results.continuations;
  return volume;
}

FatVolume FatVolumeOf(AppState& app, const FileSystemParams& partition, std::stop_token cancel) {
  FatVolume volume =
      FatVolumeOf(app.sectors, app.current_device_path, app.partition_params, partition, std::move(cancel));
  volume.continuations = &app.results.continuations;
  return volume;
}

NtfsVolume NtfsVolumeOf(SectorAccess& sectors, ErrorReporter* reporter, const std::string& device_path,
                        const PartitionParams& params, const FileSystemParams& working, std::stop_token cancel) {
  NtfsVolume volume;
  volume.sectors = &sectors;
  volume.device_path = device_path;
  volume.params = working;
  // NTFS views also keep the partition's end sector, which FAT views do not take.
  volume.end_sector = params.EndSector;
  volume.read_limit_bytes = params.ReadLimitBytes;
  volume.cancel = std::move(cancel);
  volume.reporter = reporter;
  return volume;
}

NtfsVolume NtfsVolumeOf(SectorAccess& sectors, ErrorReporter* reporter, const SearchTables& tables,
                        std::stop_token cancel) {
  return NtfsVolumeOf(sectors, reporter, tables.device_path, tables.partition_params, tables.working_params,
                      std::move(cancel));
}

NtfsVolume NtfsVolumeOf(AppState& app, const FileSystemParams& partition, std::stop_token cancel) {
  // The reporter is the state's own, whereas the explicit overloads take any pointer the caller
  // gives.
  return NtfsVolumeOf(app.sectors, &app.reporter, app.current_device_path, app.partition_params, partition,
                      std::move(cancel));
}

}  // namespace pellora
