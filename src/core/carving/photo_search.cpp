/*
 * Runs Photo Search over one range: a carving engine is styled for the photo passes, a JPEG
 * rebuilder is attached to it, then the General pass runs and, if thorough and not stopped, the
 * Thorough pass.
 */
#include "carving/photo_search.hpp"

#include "carving/jpeg_rebuilder.hpp"

namespace pellora {

void RunPhotoPasses(CarvingServices services, const CarvingRange& range, const std::filesystem::path& mode_folder,
                    const PhotoDefinitions& photo, bool thorough, CarvedTypeTable& types, const CarvingOptions& options,
                    bool keep_dates, std::optional<ClusterIndexSetup> index_setup) {
  CarvingStyle style;
  style.numbering = CarvingStyle::Numbering::kPerPass;
  // Each pair holds the General pass's entry first and the Thorough pass's second.
  style.name_prefix = {"GNDR", "THDR"};
  style.status_text = {"(Currently performing Search based on:  General Recovery Procedure)",
                       "(Currently performing Search based on:  Thorough Scanning Algorithm)"};
  style.scan_label = "Searching for Photos...";
  style.options = options;
  style.exif_dates = keep_dates;
  CarvingEngine engine(services, range, std::move(style), types, mode_folder);
  JpegRebuilder photos;
  // Called before either RunPass, so both passes can rebuild photos.
  RebuildPhotosIn(engine, photos, options, std::move(index_setup));
  engine.RunPass(CarvingPass::kGeneral, photo.general);
  // A stop during the General pass skips the Thorough pass.
  if (thorough && !services.stop.Requested()) engine.RunPass(CarvingPass::kThorough, photo.advance);
}

}  // namespace pellora
