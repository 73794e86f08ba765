// Map files come from disk, from us or from ddrescue, maybe damaged: no text may crash the reader,
// and what it accepts must be a map whose blocks cover it without gap and read back the same,
// whole or in pieces.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "storage/map_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = pellora::ParseMapText(text);
  const auto* map = std::get_if<pellora::RescueMap>(&parsed);
  if (map == nullptr) return 0;
  std::uint64_t end = 0;
  for (const pellora::MapBlock& block : map->Blocks()) {
    if (block.pos != end || block.size == 0) std::abort();
    end = block.End();
  }
  if (end != map->Extent()) std::abort();
  auto again = pellora::ParseMapText(pellora::FormatMapText(*map, {}));
  const auto* round = std::get_if<pellora::RescueMap>(&again);
  if (round == nullptr || !(*round == *map)) std::abort();
  // Read in pieces cut anywhere (as a map file is read), the same map.
  pellora::MapTextReader pieces;
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  pieces.Feed(text.substr(0, cut));
  pieces.Feed(text.substr(cut));
  auto pieced = pieces.Finish();
  const auto* same = std::get_if<pellora::RescueMap>(&pieced);
  if (same == nullptr || !(*same == *map)) std::abort();
  // The running totals agree with the blocks.
  std::uint64_t finished = 0;
  for (const pellora::MapBlock& block : map->Blocks())
    if (block.status == pellora::BlockStatus::kFinished) finished += block.size;
  if (finished != map->Bytes(pellora::BlockStatus::kFinished)) std::abort();
  (void)pellora::MapBar(*map, 64);
  return 0;
}
