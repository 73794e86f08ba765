/*
 * Writes and reads the tagged sections that may follow a recovery log's tables. The writer emits a
 * section only when its source is given and non-empty, always in the same order: continuations,
 * $MFT fragments, exFAT volumes. The reader takes tags in any order until no bytes are left or a
 * tag is unknown or unreadable; a repeated tag is read again, so continuations are set again,
 * fragments are added and the exFAT volumes are replaced.
 */
#include "found/log_trailer.hpp"

#include <string_view>

#include "found/exfat_log_section.hpp"

namespace pellora {

namespace {

constexpr std::string_view kContinuationTag = "ZYDWIN7SR2015 continued directories";
constexpr std::string_view kMftFragmentsTag = "ZYDWIN7SR2015 mft fragments";
constexpr std::string_view kExfatTag = "ZYDWIN7SR2015 exfat volumes";
// The fewest bytes a folder takes (u64 Cluster0Start, u32 first cluster, u32 count, no clusters),
// so the folder count can be held against the bytes left.
constexpr std::size_t kTrailingFolderBytes = 8 + 4 + 4;
constexpr std::size_t kFragmentBytes = 8 + 8;

void ReadContinuations(LogValueReader& in, DirectoryContinuations& continuations) {
  const std::uint64_t folders = in.Count(in.U64(), kTrailingFolderBytes, "folders");
  for (std::uint64_t folder = 0; folder < folders; ++folder) {
    const std::uint64_t cluster0_start = in.U64();
    const std::uint32_t self = in.U32();
    // Each cluster takes four bytes, which is what the cluster count is held against.
    const std::uint64_t count = in.Count(in.U32(), 4, "clusters");
    std::vector<std::uint32_t> clusters(static_cast<std::size_t>(count));
    for (std::uint32_t& cluster : clusters) cluster = in.U32();
    // Keyed by Cluster0Start and first cluster, the same pair the writer stores as key.first and
    // key.second.
    continuations.Set(cluster0_start, self, std::move(clusters));
  }
}

void ReadMftFragments(LogValueReader& in, MftFragments& fragments) {
  const std::uint64_t count = in.Count(in.U64(), kFragmentBytes, "fragments");
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t start = in.U64();
    const std::uint64_t sectors = in.U64();
    fragments.Add({start, sectors});
  }
}

}  // namespace

void WriteTrailingSections(LogValueWriter& out, const TrailingSections& sections) {
  if (sections.continuations != nullptr && !sections.continuations->Empty()) {
    out.Text(kContinuationTag);
    out.U64(sections.continuations->Size());
    for (const auto& [key, clusters] : sections.continuations->All()) {
      out.U64(key.first);
      // The first cluster and the cluster count are both stored as u32, matching the u32 reads
      // above.
      out.U32(static_cast<std::uint32_t>(key.second));
      out.U32(static_cast<std::uint32_t>(clusters.size()));
      for (const std::uint32_t cluster : clusters) out.U32(cluster);
    }
  }
  if (sections.mft_fragments != nullptr && !sections.mft_fragments->Empty()) {
    out.Text(kMftFragmentsTag);
    out.U64(sections.mft_fragments->Size());
    for (const MftFragment& fragment : sections.mft_fragments->List()) {
      out.U64(fragment.start);
      out.U64(fragment.sectors);
    }
  }
  if (sections.exfat != nullptr && !sections.exfat->empty()) {
    out.Text(kExfatTag);
    WriteExfatVolumes(out, *sections.exfat);
  }
}

void ReadTrailingSections(LogValueReader& in, DirectoryContinuations& continuations, MftFragments& mft_fragments,
                          std::vector<ExfatFoundPartition>& exfat) {
  while (in.Remaining() > 0) {
    // Whatever else follows the tables was never written by any version: it stays unread.
    std::string tag;
    // A trailing text that cannot be read ends the reading quietly and keeps the sections already
    // read.
    try {
      tag = in.Text();
    } catch (const LogFormatError&) {
      return;
    }
    if (tag == kContinuationTag) {
      ReadContinuations(in, continuations);
    } else if (tag == kMftFragmentsTag) {
      ReadMftFragments(in, mft_fragments);
    } else if (tag == kExfatTag) {
      // exFAT volumes replace whatever an earlier exFAT section gave, rather than adding to it.
      exfat = ReadExfatVolumes(in);
    } else {
      return;
    }
  }
}

}  // namespace pellora
