// Deep Search over exFAT: the raw scan's finds rebuilt into volumes and folder trees.
#include "search/deep_exfat_search.hpp"

#include <memory>

#include "common/guard.hpp"
#include "common/progress.hpp"
#include "common/ui.hpp"
#include "exfat/found_structures.hpp"
#include "exfat/found_tree.hpp"
#include "found/exfat_volumes.hpp"
#include "search/raw_scan.hpp"
#include "storage/sector_access.hpp"

namespace pellora {

void DeepSearchExfat(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                     std::stop_token stop, DeepSearchResult& result) {
  const std::unique_ptr<Source> device = sectors.OpenDevice(request.device_path);
  if (!device) return;
  ProgressBar progress(&ui);
  ExfatStructureRecogniser recogniser(request.start_sector, request.end_sector);
  reporter.Guarded("Searching for lost fat directories...", "R", "2B", [&] {
    ScanSectors(*device, request.start_sector, request.end_sector, ui, progress, stop,
                [&](std::uint64_t sector, std::span<const std::byte> bytes) { recogniser.Visit(sector, bytes); });
  });
  const ExfatFinds finds = recogniser.Finish();
  result.boot_sectors_found = finds.boot_sectors.size();
  result.records_found = finds.sets.size();

  // From here on a stopped search goes on like a finished one, with what the scan found; the
  // volumes it hands back are read without the search's stop.
  const ExfatEvidence evidence(finds);
  const ExfatMedium medium{&sectors, request.device_path, request.end_sector};
  std::vector<ExfatFoundVolume> volumes;
  reporter.Guarded("Analyzing file system...", "R", "2C", [&] {
    std::vector<char> used(finds.sets.size(), 0);
    ui.ShowText(UiText::kStatus, kPhase1Text);
    volumes = VolumesOfBootSectors(evidence, medium, used, &progress);
    ui.ShowText(UiText::kStatus, kPhase2Text);
    for (ExfatFoundVolume& inferred : InferExfatVolumes(evidence, medium, volumes, used, &progress))
      volumes.push_back(std::move(inferred));
  });
  ui.ShowText(UiText::kStatus, "Arranging recoverd data");
  std::vector<ExfatFoundPartition> partitions;
  reporter.Guarded("Arranging recoverd data", "R", "2D",
                   [&] { partitions = ArrangeExfatVolumes(evidence, std::move(volumes)); });
  for (const ExfatFoundPartition& partition : partitions) result.directories_found += partition.folders.size();
  // The values of no one volume stand for the range: the log's header keeps none.
  auto found = std::make_unique<ExfatFoundVolumes>(request.device_path, request.partition, FileSystemParams{},
                                                   std::move(partitions));
  reporter.Guarded("Arranging recoverd data", "R", "2D", [&] { found->Bind(result.results); });
  result.volumes = std::move(found);
}

}  // namespace pellora
