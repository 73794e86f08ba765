#include "carving/signature_search.hpp"

#include <algorithm>

#include "carving/jpeg_rebuilder.hpp"
#include "carving/video_rebuilder.hpp"

namespace pellora {

namespace {

// A type whose signature is a photo's opening (FF D8 at the start of its sector). Only a search
// that looks for one can meet a photo to rebuild: the others are spared the look at every sector
// that rebuilding photos takes.
bool OpensPhotos(const DefinitionSet& set) {
  return std::any_of(set.records.begin(), set.records.end(), [](const FileType1& record) {
    return record.position == 1 && record.signatureLength >= 2 && record.signature[0] == 0xFF &&
           record.signature[1] == 0xD8;
  });
}

}  // namespace

DefinitionLoad RunSignaturePasses(CarvingServices services, const CarvingRange& range,
                                  const std::filesystem::path& mode_folder, const SignatureSearchKind& kind,
                                  const TypeChecklist& checklist, DefinitionSet& general, CarvedTypeTable& types,
                                  const CarvingOptions& options, std::optional<ClusterIndexSetup> index_setup) {
  CarvingStyle style;
  style.numbering = CarvingStyle::Numbering::kPerType;
  style.status_text = {"(Searching files based on:  General " + kind.mode_word + " Recovery Procedure)",
                       "(Searching files based on:  Thorough " + kind.mode_word + " Scanning Algorithm)"};
  style.scan_label = "Searching for data files ...";
  style.options = options;
  CarvingEngine engine(services, range, std::move(style), types, mode_folder);
  VideoRebuilder videos(options.reference_videos);
  JpegRebuilder photos;
  // A rebuilt file ends where its format says: files kept in whole sectors are not rebuilt. Videos
  // go first: the clusters they take are no photo's.
  if ((options.rebuild_videos || options.rebuild_photos) && options.cut_at_format_end && index_setup) {
    engine.KeepClusterIndex(std::move(*index_setup));
    if (options.rebuild_videos) engine.AddRebuilder(videos);
    if (options.rebuild_photos) {
      DefinitionSet advance;
      LoadSelectedDefinitions(checklist, kind.advance_file, advance);
      if (OpensPhotos(general) || OpensPhotos(advance)) engine.AddRebuilder(photos);
    }
  }
  engine.RunPass(CarvingPass::kGeneral, general);

  DefinitionSet& carving = general;  // one carving pair, refilled for the second pass
  carving.Clear();
  DefinitionLoad load{.opened = true, .error = {}, .rejections = {}};
  if (services.stop.Requested()) return load;
  load = LoadSelectedDefinitions(checklist, kind.advance_file, carving);
  if (load.opened && !carving.Empty()) engine.RunPass(CarvingPass::kThorough, carving);
  return load;
}

}  // namespace pellora
