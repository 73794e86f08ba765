#include "app/scan_card.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/carving_modes.hpp"
#include "app/more_partitions.hpp"
#include "app/scan_card_ui.hpp"
#include "carving/jpeg_rebuilder.hpp"
#include "carving/video_rebuilder.hpp"
#include "common/guard.hpp"
#include "recognition/file_system_name.hpp"
#include "search/basic_search.hpp"
#include "search/deep_search.hpp"

namespace pellora {

namespace {

// What a scan of the medium for one file system, or a Basic Search of one partition, needs to
// know of the place: as the validation of a drive item would give it, reads allowed to the card's end.
PartitionParams ScanPlaceParams(const ScanCardRequest& request, const ScanCardPlace& place, SearchMode mode) {
  PartitionParams p;
  p.DiskNumber = static_cast<std::uint16_t>(std::max(request.disk_number, 0));
  p.FileSystemName = place.file_system;
  p.SearchMode = SearchModeLabel(mode);
  p.StartSector = p.RangeStart = place.start;
  p.EndSector = p.RangeEnd = std::min(place.end, request.total_sectors);
  p.ReadLimitBytes = request.total_sectors * kSectorSize;
  return p;
}

// The file systems Deep Search tries over a place: the one it is listed with first, when an engine
// reads it, then exFAT (cameras format cards with it), FAT32 and NTFS.
std::vector<FileSystemKind> ScanDeepOrder(const ScanCardPlace& place) {
  std::vector<FileSystemKind> order;
  const FileSystemKind listed(place.file_system);
  if (listed.Fat() || listed.Ntfs() || listed.Exfat()) order.push_back(listed.Fat() ? FileSystemKind("FAT32") : listed);
  for (const char* name : {"exFAT", "FAT32", "NTFS"}) {
    const FileSystemKind kind(name);
    if (std::find(order.begin(), order.end(), kind) == order.end()) order.push_back(kind);
  }
  return order;
}

class ScanCardRun {
 public:
  ScanCardRun(const ScanCardRequest& request, const ScanCardServices& services, std::stop_token stop)
      : request_(request),
        services_(services),
        stop_(std::move(stop)),
        quiet_(services.ui, [this](std::string_view type) { Carved(type); }) {}

  ScanCardResult Run() {
    Step(ScanStep::kPartitions);
    std::vector<ScanCardPlace> places = request_.partitions;
    if (places.empty() && request_.disk && request_.listing) places = LostPartitions();
    std::vector<ScanCardPlace> deep;
    if (places.empty()) deep.push_back({"Unknown", 0, request_.total_sectors});
    for (const ScanCardPlace& place : places) {
      if (Stopped()) break;
      if (!IsRecognisedFileSystem(place.file_system) || !Basic(place)) deep.push_back(place);
    }
    for (const ScanCardPlace& place : deep) {
      if (Stopped()) break;
      if (auto found = Deep(place)) Keep(std::move(*found));
    }
    result_.claimed = JoinedRuns(std::move(claimed_));
    claimed_.clear();
    if (!Stopped()) Carve();
    result_.stopped = Stopped();
    Step(ScanStep::kDone);
    return std::move(result_);
  }

 private:
  bool Stopped() const { return stop_.stop_requested(); }

  void Step(ScanStep step) {
    step_ = step;
    if (services_.progress) services_.progress({step_, result_.counts});
  }

  void Carved(std::string_view type) {
    result_.counts.Add(request_.kinds.OfType(type), 0);
    if (services_.progress) services_.progress({step_, result_.counts});
  }

  // A table that lists nothing: the partitions the lost-partition search finds instead.
  std::vector<ScanCardPlace> LostPartitions() {
    Step(ScanStep::kLostPartitions);
    std::vector<ScanCardPlace> places;
    MorePartitions found = SearchMorePartitions(*request_.listing, *request_.disk, LostPartitionMode::kStandard,
                                                services_.sectors, quiet_, services_.reporter, stop_);
    if (const auto list = found.listing.partitions.find(request_.disk_number); list != found.listing.partitions.end())
      for (const DiskPartition& partition : list->second.Entries())
        places.push_back({partition.file_system, partition.start, partition.end});
    return places;
  }

  // What one search found, listed, before the scan keeps it.
  struct Candidate {
    ScanCardPart part;
    std::vector<ScanNamedFile> files;
    std::vector<MediumRun> claimed;
  };

  // The files a search found; nothing when it found none.
  std::optional<Candidate> Listed(ScanRoad road, const ScanCardPlace& place, FileSystemKind file_system,
                                  RecoveredResults&& results, std::unique_ptr<FoundVolumes> volumes) {
    if (!volumes) return std::nullopt;
    volumes->Bind(results);
    Candidate found;
    found.files = ListFoundFiles(*volumes, results, Reading(), request_.kinds, result_.parts.size(), found.claimed);
    if (found.files.empty()) return std::nullopt;
    found.part = {.road = road,
                  .place = place,
                  .file_system = file_system,
                  .results = std::move(results),
                  .volumes = std::move(volumes)};
    return found;
  }

  VolumeReading Reading() const { return {services_.sectors, &services_.reporter, stop_}; }

  void Keep(Candidate&& found) {
    for (ScanNamedFile& file : found.files) {
      file.part = result_.parts.size();
      result_.counts.Add(file.kind, file.row.size);
    }
    claimed_.insert(claimed_.end(), found.claimed.begin(), found.claimed.end());
    result_.named.insert(result_.named.end(), std::make_move_iterator(found.files.begin()),
                         std::make_move_iterator(found.files.end()));
    result_.parts.push_back(std::move(found.part));
    Step(step_);
  }

  // Whether the live root of what a Basic Search read names anything that is not deleted: a
  // formatted card's new root names nothing, and what the search found then lies in lost folders
  // that Deep Search may give back with their names.
  bool LiveRoot(const Candidate& found) const {
    const FoundVolumes& volumes = *found.part.volumes;
    const RecoveredResults& results = found.part.results;
    for (const FoundRef& folder : volumes.RootFolders())
      for (const FileListRow& row : volumes.FilesToSave(results, folder, Reading()))
        if (!row.deleted) return true;
    for (ItemId top : results.tree.TopLevel())
      for (const FileListRow& row : FolderLines(results, top, volumes.RootSelf()))
        if (!row.deleted) return true;
    return false;
  }

  // Basic Search of a partition; false when it found nothing to keep. Where its root names
  // nothing live (a card formatted again), Deep Search reads the partition too and the one that
  // finds more files is kept.
  bool Basic(const ScanCardPlace& place) {
    Step(ScanStep::kBasic);
    const BasicSearchRequest request{request_.device_path, ScanPlaceParams(request_, place, SearchMode::kBasic)};
    BasicSearchResult searched = RunBasicSearch(request, services_.sectors, quiet_, services_.reporter, stop_);
    if (!searched.outcome.scanned) return false;
    std::optional<Candidate> found = Listed(ScanRoad::kBasic, place, FileSystemKind(place.file_system),
                                            std::move(searched.results), std::move(searched.volumes));
    if (!found) return false;
    if (!LiveRoot(*found) && !Stopped()) {
      std::optional<Candidate> deep = Deep(place);
      if (deep && deep->files.size() > found->files.size()) found = std::move(deep);
    }
    Keep(std::move(*found));
    return true;
  }

  // Deep Search of a place for each file system in turn, up to the first that finds files.
  std::optional<Candidate> Deep(const ScanCardPlace& place) {
    Step(ScanStep::kDeep);
    for (const FileSystemKind& kind : ScanDeepOrder(place)) {
      if (Stopped()) break;
      ScanCardPlace typed = place;
      typed.file_system = kind.Text();
      const PartitionParams params = ScanPlaceParams(request_, typed, SearchMode::kDeep);
      const DeepSearchRequest request{.device_path = request_.device_path,
                                      .start_sector = params.RangeStart,
                                      .end_sector = params.RangeEnd,
                                      .file_system = kind,
                                      .read_limit_bytes = params.ReadLimitBytes,
                                      .now = request_.now,
                                      .partition = params};
      DeepSearchResult searched = RunDeepSearch(request, services_.sectors, quiet_, services_.reporter, stop_);
      if (auto found = Listed(ScanRoad::kDeep, typed, kind, std::move(searched.results), std::move(searched.volumes)))
        return found;
    }
    return std::nullopt;
  }

  // Every sector of the card, but the bytes files found by name hold, carved for every type.
  void Carve() {
    Step(ScanStep::kCarving);
    if (request_.carving.Empty()) return;
    CarvingStyle style;
    style.numbering = CarvingStyle::Numbering::kPerType;
    style.status_text = {"(Searching files by their content)", "(Searching files by their content)"};
    style.scan_label = "Searching files by their content ...";
    style.options.rebuild_photos = true;
    style.options.rebuild_videos = true;
    // Its log knows each file by these, to write it again from the card.
    style.options.digests = true;
    CarvedTypeTable types(TypeRowMatch::kExact);
    RunStop stop(stop_);
    std::vector<CarvedFileRecord> carved;
    const CarvingServices services{.ui = quiet_,
                                   .sectors = services_.sectors,
                                   .reporter = services_.reporter,
                                   .stop = stop,
                                   .carved = &carved,
                                   .claimed = result_.claimed};
    const CarvingRange range{request_.device_path, 0, request_.total_sectors};
    services_.reporter.Guarded("Searching files by their content ...", "R", "2SC", [&] {
      CarvingEngine engine(services, range, std::move(style), types, request_.work_folder);
      VideoRebuilder videos;
      JpegRebuilder photos;
      engine.KeepClusterIndex(request_.index_setup);
      engine.AddRebuilder(videos);
      engine.AddRebuilder(photos);
      engine.RunPass(CarvingPass::kGeneral, request_.carving);
    });
    std::sort(carved.begin(), carved.end(),
              [](const CarvedFileRecord& a, const CarvedFileRecord& b) { return a.medium_offset < b.medium_offset; });
    // The running count heard of each file as it was finished; its bytes are known now.
    for (CarvedFileRecord& record : carved) {
      result_.counts.bytes += record.bytes;
      const ScanKind kind = request_.kinds.OfType(record.type_name);
      result_.carved.push_back({std::move(record), kind});
    }
  }

  const ScanCardRequest& request_;
  const ScanCardServices& services_;
  std::stop_token stop_;
  ScanCardUi quiet_;
  ScanStep step_ = ScanStep::kPartitions;
  std::vector<MediumRun> claimed_;
  ScanCardResult result_;
};

// A definition file's records added to set, when it can be read (the start-up checked that it can).
void AddDefinitionFile(const std::filesystem::path& file, DefinitionSet& set) {
  LoadDefinitionFile(file, [&](const std::vector<std::string>& lines) { return AddDefinitions(lines, file, set); });
}

}  // namespace

std::string_view ScanStepText(ScanStep step) {
  switch (step) {
    case ScanStep::kPartitions:
      return "Reading the card's partitions";
    case ScanStep::kLostPartitions:
      return "Looking for lost partitions";
    case ScanStep::kBasic:
      return "Reading the file system";
    case ScanStep::kDeep:
      return "Looking for lost and formatted file systems";
    case ScanStep::kCarving:
      return "Looking for files by their content";
    case ScanStep::kDone:
      break;
  }
  return "Done";
}

std::optional<ScanCardRequest> BeginScanCard(Program& app, int drive_item, std::filesystem::path work_folder,
                                             std::time_t now) {
  const DriveListing& listing = app.drive_listing;
  const DriveTree& tree = listing.tree;
  if (!tree.Valid(drive_item)) return std::nullopt;
  int item = drive_item;
  if (tree.Item(item).kind == DriveItemKind::kPartition) item = tree.Item(item).parent;
  const DriveItem& drive = tree.Item(item);
  if (!drive.info || (drive.kind != DriveItemKind::kDisk && drive.kind != DriveItemKind::kVolume)) return std::nullopt;
  const DriveInfo& info = *drive.info;

  ScanCardRequest request;
  request.device_path = info.device_path;
  request.total_sectors = info.total_sectors;
  request.work_folder = std::move(work_folder);
  request.now = now;
  if (drive.kind == DriveItemKind::kDisk) {
    request.disk_number = drive.disk_number;
    if (const auto list = listing.partitions.find(drive.disk_number); list != listing.partitions.end())
      for (const DiskPartition& partition : list->second.Entries())
        request.partitions.push_back({partition.file_system, partition.start, partition.end});
    if (const smpparam* disk = listing.Geometry(item)) {
      request.disk = *disk;
      request.listing = listing;
    }
  } else {
    request.disk_number = std::max(info.disk_number, 0);
    request.partitions.push_back({info.file_system, 0, info.total_sectors});
  }
  request.card_name = info.volume_label;

  const DefinitionPaths& paths = app.definition_paths;
  DefinitionSet videos;
  DefinitionSet documents;
  AddDefinitionFile(paths.video_general, videos);
  AddDefinitionFile(paths.signature_general, documents);
  for (const DefinitionSet* set : {&app.photo_definitions.general, &videos, &documents})
    for (const FileType1& record : set->records) request.carving.Add(record);
  request.kinds.AddPhotos(app.photo_definitions.general);
  request.kinds.AddPhotos(app.photo_definitions.advance);
  request.kinds.AddVideos(videos);
  request.kinds.AddDocuments(documents);
  // The advance sets name more types a file system may give by name; they are not carved.
  DefinitionSet more_videos;
  DefinitionSet more_documents;
  AddDefinitionFile(paths.video_advance, more_videos);
  AddDefinitionFile(paths.signature_advance, more_documents);
  request.kinds.AddVideos(more_videos);
  request.kinds.AddDocuments(more_documents);
  request.index_setup = ClusterIndexSetupFor(app, {request.device_path, 0, request.total_sectors});

  // The scan reads the whole card, whatever a search validated before.
  app.read_guard.SetReadLimitBytes(request.total_sectors * kSectorSize);
  return request;
}

ScanCardResult RunScanCard(const ScanCardRequest& request, const ScanCardServices& services, std::stop_token stop) {
  return ScanCardRun(request, services, std::move(stop)).Run();
}

}  // namespace pellora
