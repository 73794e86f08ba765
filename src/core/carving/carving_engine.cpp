#include "carving/carving_engine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "carving/earlier_runs.hpp"
#include "carving/end_finder.hpp"
#include "carving/exif_date.hpp"
#include "carving/file_bytes.hpp"
#include "carving/length_caps.hpp"
#include "carving/output_naming.hpp"
#include "carving/signature_index.hpp"
#include "common/blank_bytes.hpp"
#include "common/guard.hpp"
#include "common/path_component.hpp"
#include "common/ui.hpp"
#include "model/verdict_line.hpp"
#include "storage/sector_access.hpp"
#include "storage/source.hpp"
#include "storage/zeroed_reads.hpp"

namespace pellora {

namespace {

// An open refused with EACCES, or a name already taken, moves on to the next number; a folder that
// refuses every name must not keep the search turning for ever.
constexpr int kNameAttempts = 1000;

const char* PassFolderName(CarvingPass pass) { return pass == CarvingPass::kGeneral ? "General" : "Omitted"; }

std::size_t PassIndex(CarvingPass pass) { return static_cast<std::size_t>(pass); }

// The extension of a carved file: the definition's, without its dot.
std::string_view FileExtension(const FileType1& definition) {
  std::string_view extension = definition.extension;
  if (extension.starts_with('.')) extension.remove_prefix(1);
  return extension;
}

}  // namespace

CarvingEngine::CarvingEngine(CarvingServices services, CarvingRange range, CarvingStyle style, CarvedTypeTable& types,
                             std::filesystem::path mode_folder)
    : services_(services),
      range_(std::move(range)),
      style_(std::move(style)),
      types_(types),
      mode_folder_(std::move(mode_folder)),
      progress_(&services.ui),
      chunk_(kChunkBytes) {}

CarvingEngine::~CarvingEngine() = default;

std::filesystem::path CarvingEngine::PassFolder() const { return mode_folder_ / PassFolderName(pass_); }

void CarvingEngine::RunPass(CarvingPass pass, const DefinitionSet& definitions) {
  pass_ = pass;
  types_.ResetFolders();
  pending_.reset();
  claimed_at_ = 0;
  retry_until_done_ = false;
  std::error_code ignored;
  std::filesystem::create_directories(PassFolder(), ignored);
  // One number for all types in each pass: it goes on after the files an earlier run left here.
  if (style_.numbering == CarvingStyle::Numbering::kPerPass)
    pass_file_number_ = HighestCarvedNumber(PassFolder(), style_.name_prefix[PassIndex(pass)]);

  Ui& ui = services_.ui;
  ui.ShowCurrentSector(range_.start_sector);
  ui.ShowSectorTotal(range_.end_sector, SectorTotalForm::kScannedOfTotal);
  ui.ShowText(UiText::kStatus, style_.status_text[PassIndex(pass)]);
  progress_.SetRange(range_.start_sector, range_.end_sector, kChunkSectors);

  if (index_setup_ && !index_) {
    known_types_ = std::make_unique<SignatureIndex>(index_setup_->known_types);
    index_builder_.emplace(
        range_.start_sector * kSectorSize, range_.end_sector * kSectorSize,
        [known = known_types_.get()](const std::uint8_t* sector) -> std::optional<std::uint32_t> {
          // A blank sector starts no file; most of an emptied card is blank.
          if (BlankBytes(std::as_bytes(std::span(sector, kSectorSize)))) return std::nullopt;
          const auto hit = known->Match(sector);
          if (!hit) return std::nullopt;
          return static_cast<std::uint32_t>(*hit);
        },
        index_setup_->file_system, index_setup_->box_types);
    // Where a photo (or any file whose structure ends it) lies whole inside the chunk read with its
    // start, its clusters are another file's. Videos are left out: their length in one piece is
    // what a rebuild questions.
    index_builder_->FindLengths([](std::uint32_t, std::span<const std::byte> bytes) -> std::uint64_t {
      if (LooksLikeIsoMedia(bytes.first(std::min<std::size_t>(bytes.size(), 512)))) return 0;
      FileBytes held(bytes, nullptr, 0, bytes.size());
      return FindFileEnd(held).value_or(0);
    });
    proven_.clear();
    for (PassRebuilder* rebuilder : rebuilders_)
      rebuilder->SeeRange(range_.start_sector * kSectorSize, range_.end_sector * kSectorSize);
  }
  services_.reporter.Guarded(style_.scan_label, "R", "2A", [&] { Scan(definitions); });
  // A failure inside the loop leaves the file it was writing closed with what it had.
  pending_.reset();
  if (index_builder_ && !services_.stop.Requested()) {
    index_ = std::move(*index_builder_).Finish();
    TakeProven();
  }
  index_builder_.reset();
  known_types_.reset();
  RebuildClaimed();
  device_.reset();
}

void CarvingEngine::TakeProven() {
  // A file whose check accounted for every byte holds its clusters: no rebuilt file is given them.
  const ClusterGeometry& geometry = index_->Geometry();
  for (const MediumRun& run : proven_) {
    const auto first = geometry.ClusterOf(run.offset);
    const auto last = geometry.ClusterOf(run.offset + run.length - 1);
    if (first && last) index_->Take(*first, *last - *first + 1);
  }
  proven_.clear();
}

void CarvingEngine::KeepClusterIndex(ClusterIndexSetup setup) { index_setup_ = std::move(setup); }

void CarvingEngine::AddRebuilder(PassRebuilder& rebuilder) { rebuilders_.push_back(&rebuilder); }

void CarvingEngine::RebuildClaimed() {
  if (claimed_.empty()) return;
  std::vector<CarvedFile> files = std::move(claimed_);
  claimed_.clear();
  if (index_ && device_ && !services_.stop.Requested()) {
    services_.reporter.Guarded(style_.scan_label, "R", "2RB", [&] {
      for (PassRebuilder* rebuilder : rebuilders_) {
        std::vector<CarvedFile> mine;
        for (CarvedFile& file : files)
          if (file.rebuilder == rebuilder) mine.push_back(std::move(file));
        std::erase_if(files, [&](const CarvedFile& file) { return file.rebuilder == rebuilder; });
        const bool written = services_.stop.Requested() || rebuilder->Rebuild(*index_, *device_, mine, services_.stop);
        for (CarvedFile& file : mine) files.push_back(std::move(file));
        for (CarvedFile& file : rebuilder->TakeWrittenBeside()) files.push_back(std::move(file));
        if (!written) SaveFailed();
      }
    });
  }
  std::sort(files.begin(), files.end(), [](const CarvedFile& a, const CarvedFile& b) { return a.start < b.start; });
  for (const CarvedFile& file : files) Report(file);
}

void CarvingEngine::OpenDevice() { device_ = services_.sectors.OpenDevice(range_.device_path); }

void CarvingEngine::Scan(const DefinitionSet& definitions) {
  const SignatureIndex index(definitions);
  OpenDevice();
  if (!device_) {
    const MediaRemovedAnswer answer = services_.ui.AskMediaRemoved();
    if (!answer.retry) {
      services_.stop.Request();
      return;
    }
    retry_until_done_ = answer.apply_until_done;
    // Still missing: every chunk then takes the read-failure road.
    OpenDevice();
  }

  const std::uint64_t start = range_.start_sector;
  const std::uint64_t end = range_.end_sector;
  for (std::uint64_t current = start;;) {
    if (current >= end) {
      FinishPending();
      progress_.SetToEnd();
      return;
    }
    if (services_.stop.Requested()) {
      FinishPending();
      return;
    }
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSectors, end - current));
    const Chunk chunk = ReadChunk(current, wanted);
    if (chunk.state == ChunkState::kCancel) {
      services_.stop.Request();
      FinishPending();
      return;
    }
    if (chunk.state == ChunkState::kEnd) {
      FinishPending();
      MediumEnded(current);
      return;
    }
    if (chunk.state == ChunkState::kScan) {
      services_.ui.ShowCurrentSector(current);
      chunk_at_ = current * kSectorSize;
      const std::size_t data_end = chunk.sectors * kSectorSize;
      if (index_builder_) {
        const std::span<const std::byte> read(chunk_.data(), data_end);
        index_builder_->TakeChunk(chunk_at_, read);
        for (PassRebuilder* rebuilder : rebuilders_) rebuilder->SeeChunk(chunk_at_, read);
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk_.data());
      for (std::size_t s = 0; s < chunk.sectors; ++s) {
        if (services_.stop.Requested()) {
          FinishPending();
          services_.ui.ShowText(UiText::kHint, kCarvingFinishHint);
          return;
        }
        const std::size_t offset = s * kSectorSize;
        if (InsideProvenFile(offset)) continue;
        if (InsideClaimed(chunk_at_ + offset)) {
          if (pending_ && !pending_->end) {
            if (!WritePending(pending_->start, offset)) return;
            FinishPending();
          }
          continue;
        }
        if (const auto hit = index.Match(bytes + offset)) {
          if (!StartFile(offset, data_end, definitions.records[*hit])) return;
        }
      }
      if (pending_) ContinuePending(data_end);
      progress_.Advance(start, end, current, kChunkSectors);
      if (chunk.sectors < wanted) {
        FinishPending();
        MediumEnded(current + chunk.sectors);
        return;
      }
    }
    current += wanted;
  }
}

CarvingEngine::Chunk CarvingEngine::ReadChunk(std::uint64_t current, std::size_t sectors) {
  const std::size_t bytes = sectors * kSectorSize;
  const std::span<std::byte> buffer(chunk_.data(), bytes);
  ChunkRead read;
  if (device_) read = ReadChunkPastBadSectors(*device_, current, buffer, services_.stop.Token());
  // Unreadable sectors are zeros in a chunk that is scanned whole; only a medium that is gone (or
  // ends) is more than a sector's loss.
  if (device_ && !read.gone) return {read.sectors == 0 ? ChunkState::kEnd : ChunkState::kScan, read.sectors};

  if (range_.end_sector - current < kQuietFailureSectors) {
    return {ChunkState::kSkip, 0};
  }
  std::memset(buffer.data(), 0, bytes);
  if (!retry_until_done_) {
    const MediaRemovedAnswer answer = services_.ui.AskMediaRemoved();
    if (!answer.retry) return {ChunkState::kCancel, 0};
    retry_until_done_ = answer.apply_until_done;
  }
  OpenDevice();
  if (device_) ReadChunkPastBadSectors(*device_, current, buffer, services_.stop.Token());
  // The whole chunk is scanned, zeros where the medium gave nothing.
  return {ChunkState::kScan, sectors};
}

void CarvingEngine::MediumEnded(std::uint64_t at) {
  // A medium that ends inside the range was not searched whole: never "completed".
  services_.ui.ShowMessage(MediumEndedText(at, range_.end_sector));
  services_.stop.Request();
}

bool CarvingEngine::InsideClaimed(std::uint64_t medium_offset) {
  const auto& claimed = services_.claimed;
  // Offsets only grow within a pass: the runs that end before this one are behind it for good.
  while (claimed_at_ < claimed.size() && claimed[claimed_at_].offset + claimed[claimed_at_].length <= medium_offset)
    ++claimed_at_;
  return claimed_at_ < claimed.size() && claimed[claimed_at_].offset <= medium_offset;
}

bool CarvingEngine::InsideProvenFile(std::size_t offset) {
  if (!pending_ || !pending_->end) return false;
  if (chunk_at_ + offset < pending_->inside_end) return true;
  // Past what is proven its own, a signature ends it (StartFile cuts it there).
  if (chunk_at_ + offset < *pending_->end) return false;
  // The sector after a proven file: it ends here, before anything this sector may start.
  if (!WritePending(pending_->start, ProvenStop(offset))) return true;
  FinishPending();
  return false;
}

std::size_t CarvingEngine::ProvenStop(std::size_t data_end) const {
  const std::uint64_t end = *pending_->end;
  if (end <= chunk_at_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(end - chunk_at_, data_end));
}

CarvedExtent CarvingEngine::FindExtent(std::size_t offset, std::size_t data_end, const FileType1& definition) {
  const std::uint64_t first = chunk_at_ + offset;
  // The file may not run past the range nor grow past its type's maximum size.
  const std::uint64_t range_end = std::min<std::uint64_t>(range_.end_sector, UINT64_MAX / kSectorSize) * kSectorSize;
  const auto maximum = static_cast<std::uint64_t>(std::max<std::int64_t>(0, definition.MaxSizeBytes()));
  const std::uint64_t limit = std::min(maximum, range_end > first ? range_end - first : 0);
  FileBytes bytes(std::span<const std::byte>(chunk_.data() + offset, data_end - offset), device_.get(), first, limit);
  CarvedExtent extent = DecideExtent(bytes, definition.TypeName(), style_.options.cut_at_format_end);
  // The sector rule counts against the type's maximum, whatever is left of the range.
  extent.limit = std::min(maximum, style_.options.cut_at_format_end ? PlausibleLength(definition.TypeName()) : maximum);
  return extent;
}

std::uint64_t CarvingEngine::FirstFreeNumber(std::size_t row_index) {
  if (style_.numbering == CarvingStyle::Numbering::kPerPass) return pass_file_number_ + 1;
  CarvedTypeRow& row = types_.Row(row_index);
  if (numbers_seeded_.size() <= row_index) numbers_seeded_.resize(row_index + 1, false);
  if (!numbers_seeded_[row_index]) {
    // A type's numbers run on through both passes and past what earlier runs left in either.
    numbers_seeded_[row_index] = true;
    for (const char* pass : {"General", "Omitted"})
      row.last_file_number =
          std::max(row.last_file_number, HighestCarvedNumber(mode_folder_ / pass, row.type_name, row.type_name));
  }
  return row.last_file_number + 1;
}

bool CarvingEngine::StartFile(std::size_t offset, std::size_t data_end, const FileType1& definition) {
  if (pending_) {
    const std::size_t from = pending_->start;
    if (!WritePending(from, pending_->end ? ProvenStop(offset) : offset)) return false;
    FinishPending();
  }

  // The file's own structure may say more than its signature did (a DNG among TIFFs, a DOCX among
  // ZIPs, Ogg sound among Ogg videos): it is named, counted and filed as what it proves to be.
  CarvedExtent extent = FindExtent(offset, data_end, definition);
  const std::string type_name = extent.type.empty() ? definition.TypeName() : std::string(extent.type);
  const std::size_t row_index = types_.RowFor(type_name);
  {
    CarvedTypeRow& row = types_.Row(row_index);
    const std::uint64_t n = row.folder_count + 1;
    if (n > style_.options.files_per_folder) {
      row.folder_count = 1;
      row.folder_name = NextFolderName(type_name, row.folder_name);
    } else {
      row.folder_count = n;
    }
  }
  const CarvedTypeRow& row = types_.Row(row_index);
  const std::filesystem::path folder = PassFolder() / SafePathComponent(row.folder_name);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string suffix = FolderSuffix(row.folder_name);

  const bool per_type = style_.numbering == CarvingStyle::Numbering::kPerType;
  const std::string prefix = per_type ? type_name : style_.name_prefix[PassIndex(pass_)];
  const std::string extension = per_type || !extent.type.empty() ? type_name : std::string(FileExtension(definition));
  std::uint64_t number = FirstFreeNumber(row_index);

  Pending pending;
  int error = 0;
  for (int attempt = 0;; ++attempt) {
    pending.name = SafePathComponent(CarvedFileName(prefix, number, suffix, extension));
    pending.path = folder / pending.name;
    // Never over a file that is already there: it may be what an earlier run recovered.
    error = pending.file.CreateNew(pending.path);
    if ((error != EACCES && error != EEXIST) || attempt + 1 >= kNameAttempts) break;
    ++number;
  }
  if (error != 0) {
    SaveFailed();
    return false;
  }
  (per_type ? types_.Row(row_index).last_file_number : pass_file_number_) = number;
  pending.definition = &definition;
  pending.row = row_index;
  pending.start = offset;
  pending.first_byte = chunk_at_ + offset;
  if (index_setup_) {
    const std::span<const std::byte> head(chunk_.data() + offset, data_end - offset);
    for (PassRebuilder* rebuilder : rebuilders_) {
      if (rebuilder->Claims(definition, head)) {
        pending.rebuilder = rebuilder;
        break;
      }
    }
  }
  pending.extent = std::move(extent);
  if (pending.extent.length) {
    pending.end = pending.first_byte + *pending.extent.length;
    pending.inside_end = pending.first_byte + pending.extent.inside;
  }
  pending.maximum = pending.extent.limit;
  if (style_.options.digests) pending.hash.emplace();
  pending_ = std::move(pending);
  return true;
}

void CarvingEngine::ContinuePending(std::size_t data_end) {
  Pending& pending = *pending_;
  if (pending.end) {
    const std::size_t stop = ProvenStop(data_end);
    if (!WritePending(pending.start, stop)) return;
    if (*pending.end <= chunk_at_ + data_end) {
      FinishPending();
    } else {
      pending.start = 0;
    }
    return;
  }
  const std::uint64_t maximum = pending.maximum;
  const std::size_t share = static_cast<std::size_t>(std::min<std::uint64_t>(data_end - pending.start, maximum));
  pending.written += share;
  // The file ends at the last whole share that kept it within its type's maximum size.
  if (pending.written > maximum) {
    FinishPending();
    return;
  }
  if (!WritePending(pending.start, pending.start + share)) return;
  pending.start = 0;
}

bool CarvingEngine::WritePending(std::size_t from, std::size_t to) {
  if (to <= from) return true;
  const std::span<const std::byte> bytes(chunk_.data() + from, to - from);
  if (pending_->file.Write(bytes)) {
    if (pending_->hash) pending_->hash->Add(bytes);
    pending_->length += to - from;
    return true;
  }
  // A destination that fills up or goes away ends the search; the file it cut is told.
  FinishPending(true);
  SaveFailed();
  return false;
}

void CarvingEngine::FinishPending(bool cut) {
  if (!pending_) return;
  Pending pending = std::move(*pending_);
  pending_.reset();
  pending.file.Close();
  if (cut) {
    const std::filesystem::path aside = SetAsideCutFile(pending.path, pending.file.Size());
    if (services_.cut != nullptr) services_.cut->push_back({aside, pending.path, pending.file.Size()});
    return;
  }
  CarvedFile file;
  file.definition = pending.definition;
  file.row = pending.row;
  file.name = std::move(pending.name);
  file.path = std::move(pending.path);
  file.start = pending.first_byte;
  file.length = pending.length;
  // What its format or its decode proved; a rebuilder that claims it may prove more.
  file.verdict = VerdictAsWritten(pending.extent, pending.length);
  file.jpeg = pending.extent.jpeg;
  if (index_builder_ && file.verdict.kind == VerdictKind::kWhole && file.length > 0)
    proven_.push_back({file.start, file.length});
  if (pending.rebuilder == nullptr && index_setup_) {
    for (PassRebuilder* rebuilder : rebuilders_) {
      if (rebuilder->ClaimsFinished(file)) {
        pending.rebuilder = rebuilder;
        break;
      }
    }
  }
  // A claimed file that its rebuilder writes anew takes the digests of the new bytes then.
  if (pending.hash) {
    file.md5 = pending.hash->Md5();
    file.sha256 = pending.hash->Sha256();
  }
  if (pending.rebuilder != nullptr) {
    file.rebuilder = pending.rebuilder;
    claimed_.push_back(std::move(file));
    return;
  }
  Report(file);
}

void CarvingEngine::Report(const CarvedFile& carved) {
  CarvedFile file = carved;
  if (style_.exif_dates) KeepPhotoDate(file.path);
  if (file.verdict.kind == VerdictKind::kDamaged && style_.options.damaged_apart) file.path = KeptApart(file);
  // Named in the error log, so that a person knows which files to look at before trusting them: a
  // rebuilt video also when it could not be rebuilt, with the bytes no check reached.
  if (file.rebuilder != nullptr && file.verdict.kind != VerdictKind::kWhole) {
    services_.reporter.Record(style_.scan_label, "R", "2DG", file.path.string() + " " + VerdictLine(file.verdict));
  } else if (file.verdict.kind == VerdictKind::kDamaged) {
    services_.reporter.Record(
        style_.scan_label, "R", "2DG",
        file.path.string() +
            " is damaged: " + (file.verdict.detail.empty() ? std::string("it does not check") : file.verdict.detail));
  }
  CarvedTypeRow& row = types_.Row(file.row);
  ++row.files_found;
  ++row.files_per_pass[PassIndex(pass_)];
  ++row.verdicts[static_cast<std::size_t>(file.verdict.kind)];
  row.last_file_name = file.name;
  row.last_file_path = file.path.string();
  if (services_.carved != nullptr)
    services_.carved->push_back({row.type_name, file.path, file.start, file.length, file.verdict, file.md5, file.sha256,
                                 file.pieces, file.runs});
  if (style_.numbering == CarvingStyle::Numbering::kPerType)
    services_.ui.AddRecoveredFile(row.type_name, file.name, row.last_file_path, file.verdict);
  else
    services_.ui.AddThumbnail(row.type_name, row.last_file_path, file.name, file.verdict);
}

std::filesystem::path CarvingEngine::KeptApart(const CarvedFile& file) const {
  const std::filesystem::path folder = file.path.parent_path() / kDamagedFolder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path apart = folder / file.name;
  // Never over a file that is already there: it may be what an earlier run recovered.
  if (std::filesystem::exists(apart, error)) return file.path;
  std::filesystem::rename(file.path, apart, error);
  return error ? file.path : apart;
}

void CarvingEngine::SaveFailed() {
  services_.ui.ShowMessage(kSaveFailureText, kMessageCaption);
  services_.stop.Request();
  services_.ui.ShowText(UiText::kHint, kCarvingFinishHint);
}

}  // namespace pellora
