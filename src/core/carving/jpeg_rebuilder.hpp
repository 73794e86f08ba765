// Photos whose decode breaks inside their run, rebuilt once the pass has read the range: the pieces
// that carry each on are sought among the clusters no other file holds, and a photo that decodes
// cleanly to its end across them is written anew under its name. One that cannot be completed
// stays as carved: cut after its last clean MCU row, damaged.
#pragma once

#include <optional>

#include "carving/carving_engine.hpp"
#include "rebuild/jpeg_rebuild.hpp"

namespace pellora {

class JpegRebuilder;

// Every carving search that meets photos rebuilds them: with options.rebuild_photos and an index
// setup, the engine keeps a cluster index of the range and hands `photos` the ones whose decode
// breaks. A file kept in whole sectors is not rebuilt, since a rebuilt photo ends at its EOI.
void RebuildPhotosIn(CarvingEngine& engine, JpegRebuilder& photos, const CarvingOptions& options,
                     std::optional<ClusterIndexSetup> index_setup);

class JpegRebuilder final : public PassRebuilder {
 public:
  explicit JpegRebuilder(PieceSearchBudget budget = {}) : budget_(budget) {}

  bool Claims(const FileType1&, std::span<const std::byte>) override { return false; }
  bool ClaimsFinished(const CarvedFile& file) override;
  void SeeChunk(std::uint64_t offset, std::span<const std::byte> bytes) override;
  void SeeRange(std::uint64_t begin, std::uint64_t end) override;
  bool Rebuild(ClusterIndex& index, Source& medium, std::span<CarvedFile> files, RunStop& stop) override;

  // Photos completed, and looked for, so far.
  std::uint64_t Rebuilt() const { return rebuilt_; }
  std::uint64_t Sought() const { return sought_; }

 private:
  PieceSearchBudget budget_;
  ScanDataMap map_;
  std::uint64_t rebuilt_ = 0;
  std::uint64_t sought_ = 0;
};

}  // namespace pellora
