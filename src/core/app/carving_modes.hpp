// Photo, Video and Signature Search from the second click of "Start" to the end message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "carving/carved_type_table.hpp"
#include "carving/carving_engine.hpp"
#include "carving/signature_search.hpp"
#include "carving/type_checklist.hpp"
#include "common/search_mode.hpp"
#include "storage/unreadable_areas.hpp"

namespace pellora {

inline constexpr std::string_view kDestinationMissingText =
    "Please specify the Destination path where the recovered data will be saved by clicking on 'Browse' button.";
inline constexpr std::string_view kNoTypeTickedText =
    "Please select at least one Extension type to continue recovery process.";
inline constexpr std::string_view kCarvingStartHint =
    "\nTo Stop recovery, click on 'Stop Search' Button or please wait for the process to be completed.";
// The folder under the destination that every carving mode writes into.
inline constexpr std::string_view kCarvingRootFolder = "Pellora";

// The second click of a carving mode's start button: where to write and what to read.
struct CarvingRequest {
  CarvingRange range;
  std::filesystem::path destination;  // the folder the person chose
  bool thorough = false;              // Photo Search: "Also perform Thorough Scanning Algorithm Search"
  CarvingOptions options;             // files per folder; cut at the end of the format or in whole sectors
  bool keep_dates = false;            // Photo Search: photos take the date their EXIF block gives
};

struct CarvingReport {
  bool started = false;  // false when a check refused the start; its message was shown
  bool stopped = false;
  std::filesystem::path mode_folder;  // destination + "Pellora/Photo Search", ...
  CarvedTypeTable types{TypeRowMatch::kExact};
  std::vector<CarvedFileRecord> files;  // every finished file with its verdict, in order
  std::vector<CarvedCut> cut;           // files cut short, not counted among the types' files
  UnreadableSummary unreadable;         // what the search could not read
};

// The end message's words on files cut short: each by the name it was set aside under.
std::string CutFilesText(const std::vector<CarvedCut>& cut);

// A carving search whose checks have passed, ready for its worker: what it reads, where it writes,
// the table it counts into and its passes.
struct CarvingJob {
  CarvingRequest request;
  std::filesystem::path mode_folder;
  CarvedTypeTable types{TypeRowMatch::kExact};
  std::string_view label;  // what a failure of the search is reported as
  std::function<void(CarvingServices services, CarvingJob& job)> passes;
};

// What a pass needs to keep a cluster index of the range: the signatures of every known type (the
// six definition files; one that cannot be read adds nothing) and the file system the range
// begins with, when it is a readable one.
ClusterIndexSetup ClusterIndexSetupFor(Program& app, const CarvingRange& range);

// Photo Search's second click up to its worker, on the caller's thread: the destination checked
// (it exists and is not on the drive searched), the mode's folder made. Nothing, after the message
// that says why, when refused.
std::optional<CarvingJob> PreparePhotoSearch(Program& app, const CarvingRequest& request);

// The mode word and definition files of Video (mode 4) or Signature Search (mode 5).
SignatureSearchKind SignatureKindFor(const DefinitionPaths& paths, SearchMode mode);

// Video or Signature Search's second click up to its worker, on the caller's thread: the
// destination checked, at least one type ticked in checklist, the general definitions of the
// ticked types read (the rejected ones shown) and the checklist frozen: it takes no new rows after
// the first search. Nothing, after the message, when refused.
std::optional<CarvingJob> PrepareSignatureSearch(Program& app, const SignatureSearchKind& kind,
                                                 TypeChecklist& checklist, const CarvingRequest& request);

// A prepared search on its worker: the range check, the passes, the end message; what it carved
// and how it ended. A stop through the token ends it at the next sector.
CarvingReport RunCarving(Program& app, CarvingJob job, std::stop_token stop = {});

// Both on the calling thread.
CarvingReport RunPhotoSearch(Program& app, const CarvingRequest& request, std::stop_token stop = {});
CarvingReport RunSignatureSearch(Program& app, const SignatureSearchKind& kind, TypeChecklist& checklist,
                                 const CarvingRequest& request, std::stop_token stop = {});

}  // namespace pellora
