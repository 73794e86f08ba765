/*
 * Writes and reads an optional section that lists, for each folder keyed by its Cluster0Start and
 * first cluster, the further clusters it goes on in. The section is written only when there is
 * something to list. Reading stops quietly when no bytes are left or the next text is not the tag,
 * so logs without the section load unchanged.
 */
#include "recoverylog/continuation_section.hpp"

#include <string_view>

namespace pellora {

namespace {

constexpr std::string_view kContinuationTag = "ZYDWIN7SR2015 continued directories";
constexpr std::size_t kFolderBytes = 8 + 4 + 4;

}  // namespace

void WriteContinuationSection(LogValueWriter& out, const DirectoryContinuations& continuations) {
  if (continuations.Empty()) return;
  out.Text(kContinuationTag);
  out.U64(continuations.Size());
  for (const auto& [key, clusters] : continuations.All()) {
    out.U64(key.first);
    out.U32(static_cast<std::uint32_t>(key.second));
    out.U32(static_cast<std::uint32_t>(clusters.size()));
    for (const std::uint32_t cluster : clusters) out.U32(cluster);
  }
}

void ReadContinuationSection(LogValueReader& in, DirectoryContinuations& continuations) {
  // Checking for an empty remainder before reading the tag keeps a log that ends after its tables
  // from counting as corrupt.
  if (in.Remaining() == 0) return;
  // Whatever else follows the tables was never read by any version: it stays unread.
  try {
    if (in.Text() != kContinuationTag) return;
  } catch (const LogFormatError&) {
    return;
  }
  const std::uint64_t folders = in.Count(in.U64(), kFolderBytes, "folders");
  for (std::uint64_t folder = 0; folder < folders; ++folder) {
    const std::uint64_t cluster0_start = in.U64();
    const std::uint32_t self = in.U32();
    // Each cluster takes 4 bytes, so the cluster count is judged against the bytes left before the
    // vector is sized.
    const std::uint64_t count = in.Count(in.U32(), 4, "clusters");
    std::vector<std::uint32_t> clusters(static_cast<std::size_t>(count));
    for (std::uint32_t& cluster : clusters) cluster = in.U32();
    continuations.Set(cluster0_start, self, std::move(clusters));
  }
}

}  // namespace pellora
