#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "carving/carved_extent.hpp"
#include "carving/carved_type_table.hpp"
#include "carving/file_type.hpp"
#include "common/content_hash.hpp"
#include "common/output_file.hpp"
#include "common/progress.hpp"
#include "common/run_stop.hpp"
#include "model/verdict.hpp"
#include "rebuild/cluster_index.hpp"
#include "rebuild/continuation_search.hpp"
#include "rebuild/jpeg_check.hpp"

namespace pellora {

class ErrorReporter;
class SectorAccess;
class Source;
class Ui;

// The medium is read in chunks of 512 sectors.
inline constexpr std::uint32_t kChunkSectors = 512;
inline constexpr std::size_t kChunkBytes = 262144;
// A folder holds at most this many files of one type in a pass; the next go to TYPE_001, ...
inline constexpr std::uint64_t kFilesPerFolder = 50000;
// A read failure this close to the end sector skips the chunk without asking.
inline constexpr std::uint64_t kQuietFailureSectors = 262144;

inline constexpr std::string_view kCarvingFinishHint =
    "To view the recovered Data, please click on 'Open Containing Folder' button. Or Click on \u2018Back\u2019 Button "
    "to select another disk for recovery.";

// A file a carving search finished, with what its check proved.
struct CarvedFileRecord {
  std::string type_name;
  std::filesystem::path path;
  std::uint64_t medium_offset = 0;  // where its first byte lies on the medium
  std::uint64_t bytes = 0;          // written
  Verdict verdict;
  // Taken while it was written (with CarvingOptions::digests), by the carving pass or by the
  // rebuilder that wrote it anew.
  std::string md5;
  std::string sha256;
  std::uint64_t pieces = 0;  // rebuilt from this many runs of the medium; 0: carved in one run
  // The runs of the medium it was written from, in order, when a rebuilder wrote it anew; empty:
  // its bytes are the medium's from medium_offset on.
  std::vector<MediumRun> runs;
};

// A carved file its destination cut short (a full or lost destination): it does not stay under its
// name and is not counted among the files found.
struct CarvedCut {
  std::filesystem::path path;   // where it was set aside ("... (incomplete).jpg"); empty when removed
  std::filesystem::path named;  // the name it was being written under
  std::uint64_t written = 0;
};

// What a carving search needs from the rest of the program.
struct CarvingServices {
  Ui& ui;
  const SectorAccess& sectors;
  ErrorReporter& reporter;
  RunStop& stop;  // asked for by the person (Stop), by Cancel in the media-removed window, by a failed save
  // Every finished file is appended here, when given.
  std::vector<CarvedFileRecord>* carved = nullptr;
  std::vector<CarvedCut>* cut = nullptr;  // where cut files are told, when given
  // Bytes of the medium that files found by their names hold, in medium order and apart: nothing
  // starts inside them, and a file carved in whole sectors ends where one begins, so that what a
  // file system gave back is not found twice.
  std::span<const MediumRun> claimed = {};
};

// The sectors a search scans: start up to, not including, end.
struct CarvingRange {
  std::string device_path;
  std::uint64_t start_sector = 0;
  std::uint64_t end_sector = 0;
};

// What the person chose that every carving mode honours.
struct CarvingOptions {
  std::uint64_t files_per_folder = kFilesPerFolder;
  // "Cut files at the end of their format": a file whose structure shows where it ends is cut there
  // to the byte, and signatures inside it start no file of their own. Off: every file runs in
  // whole sectors to the next signature or its type's maximum size.
  bool cut_at_format_end = true;
  // Photos whose decode breaks inside their run are rebuilt from the pieces that carry them on,
  // once the range has been read.
  bool rebuild_photos = true;
  // "Rebuild fragmented videos": MP4/MOV files whose clusters lie scattered are rebuilt from their
  // sample tables once the range has been read (Video and Signature Search).
  bool rebuild_videos = true;
  // Whole clips the person points at: a video found without its movie box is rebuilt with the
  // first of them whose settings decode it, before any clip found on the card is tried.
  std::vector<std::filesystem::path> reference_videos = {};
  // Damaged files go into a "Damaged" subfolder of their type's folder, so that the type's folder
  // holds only files that are whole or could not be checked.
  bool damaged_apart = false;
  // A report of the run was asked for: each file's MD5 and SHA-256 are taken as it is written.
  bool digests = false;
};

// What sets the three carving modes apart, as data.
struct CarvingStyle {
  enum class Numbering {
    kPerPass,  // one number for all types, from 1 in each pass, after a pass prefix (Photo Search)
    kPerType   // each type counts on from its "LastfileNo", after its own name (Video, Signature Search)
  };
  Numbering numbering = Numbering::kPerPass;
  std::array<std::string, 2> name_prefix;  // per-pass numbering: "GNDR" and "THDR"
  std::array<std::string, 2> status_text;  // the status line of each pass
  std::string scan_label;                  // guard label of the scanning loop
  CarvingOptions options;
  // Each finished file takes the date its EXIF block says it was taken, where it has one (photos,
  // with the original dates kept).
  bool exif_dates = false;
};

class PassRebuilder;
class SignatureIndex;

// A file a pass wrote, as the work after the pass sees it.
struct CarvedFile {
  const FileType1* definition = nullptr;
  std::size_t row = 0;  // of the type table
  std::string name;
  std::filesystem::path path;
  std::uint64_t start = 0;             // medium offset of its first byte
  std::uint64_t length = 0;            // bytes written
  Verdict verdict;                     // what a rebuilder's checks proved (unchecked until one has)
  PassRebuilder* rebuilder = nullptr;  // the one that claimed it, if any
  std::string md5;                     // of the bytes written, when asked for
  std::string sha256;
  std::optional<JpegCheck> jpeg;  // the decode of a photo, when one was made
  std::uint64_t pieces = 0;       // a rebuilder wrote it from this many runs of the medium
  std::vector<MediumRun> runs;    // the runs a rebuilder wrote it from, in order
};

// Work that needs the whole range read first: rebuilding the files whose pieces are scattered.
// A file it claims when it starts is reported (counted, listed) only once the rebuilder is done.
class PassRebuilder {
 public:
  virtual ~PassRebuilder() = default;
  // Whether the file that starts with head (at least its first sector) waits for the pass's end.
  virtual bool Claims(const FileType1& definition, std::span<const std::byte> head) = 0;
  // Whether a file nobody claimed when it started waits for the pass's end after all, now that it
  // is written and checked (a photo whose decode broke).
  virtual bool ClaimsFinished(const CarvedFile&) { return false; }
  // The range the pass keeping the index reads, then each chunk of it as it is read, in medium
  // order: what a rebuilder notes of the bytes spares it a second read.
  virtual void SeeRange(std::uint64_t /*begin*/, std::uint64_t /*end*/) {}
  virtual void SeeChunk(std::uint64_t /*offset*/, std::span<const std::byte> /*bytes*/) {}
  // After a pass that was not stopped: the files claimed, in medium order. The rebuilder may write
  // a file anew at its path (and set its length and verdict); clusters it places are taken in the
  // index. medium is the device the pass read. False when the destination failed: the search then
  // ends as after any failed write.
  virtual bool Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) = 0;
  // Files the last Rebuild wrote beside the ones it was given (a video rebuilt under a name of its
  // own): reported like them.
  virtual std::vector<CarvedFile> TakeWrittenBeside() { return {}; }
};

// What a pass needs to keep a cluster index of the range as it reads it.
struct ClusterIndexSetup {
  DefinitionSet known_types;  // the signatures of every known type: where other files start
  std::optional<FileSystemClusters> file_system;
  // The boxes the index looks for in every byte (a movie's sample tables found apart from its
  // start); a search that rebuilds no movie spares itself the look.
  std::vector<std::uint32_t> box_types{FourCc("moov")};
};

// The carving engine: reads the range chunk by chunk, starts a file at every sector that carries a
// signature and copies sectors into it until the next signature, its type's maximum size or the
// end of the range; a file whose format shows where it ends is cut there instead, and what lies
// inside it starts no file. Files of earlier runs in the destination are never replaced: numbers
// go on after theirs. Shared by Photo, Video and Signature Search.
class CarvingEngine {
 public:
  CarvingEngine(CarvingServices services, CarvingRange range, CarvingStyle style, CarvedTypeTable& types,
                std::filesystem::path mode_folder);
  ~CarvingEngine();
  CarvingEngine(const CarvingEngine&) = delete;
  CarvingEngine& operator=(const CarvingEngine&) = delete;

  // One pass with these definitions into mode folder + "General" or "Omitted".
  void RunPass(CarvingPass pass, const DefinitionSet& definitions);

  // The next pass that reads the range keeps its cluster index (built from the chunks it reads,
  // no read of its own); later passes share it. Files the rebuilders claim are handed to them at
  // the end of each pass, in the order the rebuilders were added.
  void KeepClusterIndex(ClusterIndexSetup setup);
  void AddRebuilder(PassRebuilder& rebuilder);
  // The index, once a pass has read the whole range.
  const ClusterIndex* Index() const { return index_ ? &*index_ : nullptr; }

 private:
  struct Pending {
    const FileType1* definition = nullptr;
    std::size_t row = 0;
    std::string name;
    std::filesystem::path path;
    std::size_t start = 0;               // offset of its first byte in the chunk; 0 once it has run past a chunk
    std::uint64_t first_byte = 0;        // medium offset of its first byte
    std::uint64_t length = 0;            // bytes written
    PassRebuilder* rebuilder = nullptr;  // the one that claimed it
    std::uint64_t written = 0;           // the sector rule's total, share by share
    std::optional<std::uint64_t> end;    // medium byte offset its format or its decode says it ends at
    std::uint64_t inside_end = 0;        // signatures before this medium offset are its own
    std::uint64_t maximum = 0;           // the most the sector rule gives it
    CarvedExtent extent;
    OutputFile file;
    std::optional<ContentHash> hash;  // when digests are asked for
  };
  enum class ChunkState { kScan, kSkip, kCancel, kEnd };
  struct Chunk {
    ChunkState state = ChunkState::kScan;
    std::size_t sectors = 0;
  };

  void Scan(const DefinitionSet& definitions);
  void OpenDevice();
  Chunk ReadChunk(std::uint64_t current, std::size_t sectors);
  void MediumEnded(std::uint64_t at);
  bool StartFile(std::size_t offset, std::size_t data_end, const FileType1& definition);
  CarvedExtent FindExtent(std::size_t offset, std::size_t data_end, const FileType1& definition);
  std::filesystem::path KeptApart(const CarvedFile& file) const;
  std::uint64_t FirstFreeNumber(std::size_t row_index);
  bool InsideProvenFile(std::size_t offset);
  bool InsideClaimed(std::uint64_t medium_offset);
  void ContinuePending(std::size_t data_end);
  std::size_t ProvenStop(std::size_t data_end) const;
  bool WritePending(std::size_t from, std::size_t to);
  // Closes the file being written: reported as found, or, when its destination cut it short, set
  // aside and told.
  void FinishPending(bool cut = false);
  void Report(const CarvedFile& file);
  void RebuildClaimed();
  void TakeProven();
  void SaveFailed();
  std::filesystem::path PassFolder() const;

  CarvingServices services_;
  CarvingRange range_;
  CarvingStyle style_;
  CarvedTypeTable& types_;
  std::filesystem::path mode_folder_;
  ProgressBar progress_;

  std::vector<std::byte> chunk_;
  std::uint64_t chunk_at_ = 0;  // medium byte offset of chunk_[0]
  std::unique_ptr<Source> device_;
  CarvingPass pass_ = CarvingPass::kGeneral;
  bool retry_until_done_ = false;
  std::uint64_t pass_file_number_ = 0;
  std::vector<bool> numbers_seeded_;  // per type row: numbering set past the destination's files
  std::optional<Pending> pending_;

  std::optional<ClusterIndexSetup> index_setup_;
  std::unique_ptr<SignatureIndex> known_types_;
  std::optional<ClusterIndexBuilder> index_builder_;
  std::optional<ClusterIndex> index_;
  std::vector<PassRebuilder*> rebuilders_;
  std::vector<CarvedFile> claimed_;  // the pass's files waiting for their rebuilder
  std::vector<MediumRun> proven_;    // files whose check proved every byte: their clusters are theirs
  std::size_t claimed_at_ = 0;       // the first claimed run that does not end before the pass's position
};

}  // namespace pellora
