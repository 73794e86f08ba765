#include "carving/end_finder.hpp"

#include <array>
#include <cstring>

namespace pellora {

namespace {

// Families whose first bytes could also pass a looser family's test come first (a TIFF-based raw
// before the generic checks, ISO media before the transport stream's single sync byte).
constexpr std::array kFinders = {
    EndFinder{LooksLikeJpeg, FindJpegEnd},
    EndFinder{LooksLikePng, FindPngEnd},
    EndFinder{LooksLikeGif, FindGifEnd},
    EndFinder{LooksLikeRaf, FindRafEnd},
    EndFinder{LooksLikeTiff, FindTiffEnd, EndProof::kLength, FindTiffEndAndType},
    EndFinder{LooksLikeRiff, FindRiffEnd},
    EndFinder{LooksLikeIsoMedia, FindIsoMediaEnd},
    EndFinder{LooksLikeMatroska, FindMatroskaEnd},
    EndFinder{LooksLikeMp3, FindMp3End},
    EndFinder{LooksLikeFlac, FindFlacEnd},
    EndFinder{LooksLikeOgg, FindOggEnd, EndProof::kEveryByte, FindOggEndAndType},  // a CRC on every page
    EndFinder{LooksLikePdf, FindPdfEnd},
    EndFinder{LooksLikeZip, FindZipEnd, EndProof::kLength, FindZipEndAndType},
    EndFinder{LooksLikeSevenZip, FindSevenZipEnd},
    EndFinder{LooksLikeRar, FindRarEnd},
    EndFinder{LooksLikeSqlite, FindSqliteEnd},
    EndFinder{LooksLikeGzip, FindGzipEnd, EndProof::kEveryByte},  // inflated whole, CRC and length
    EndFinder{LooksLikeBmp, FindBmpEnd},
    EndFinder{LooksLikeTransportStream, FindTransportStreamEnd},
    EndFinder{LooksLikeOle2, FindOle2End},
};

}  // namespace

std::span<const EndFinder> EndFinders() { return kFinders; }

const EndFinder* EndFinderFor(std::span<const std::byte> head) {
  for (const EndFinder& finder : kFinders)
    if (finder.recognises(head)) return &finder;
  return nullptr;
}

FileEnd FindFileEnd(FileBytes& bytes) {
  const auto proven = ProveFileEnd(bytes);
  if (!proven) return std::nullopt;
  return proven->length;
}

std::optional<ProvenEnd> ProveFileEnd(FileBytes& bytes) { return ProveFormat(bytes).end; }

ProvenFormat ProveFormat(FileBytes& bytes) {
  const std::span<const std::byte> first = bytes.Upto(0, 512);
  // Copied: the finder's reads may move the window `first` points into.
  std::array<std::byte, 512> head{};
  if (!first.empty()) std::memcpy(head.data(), first.data(), first.size());
  const EndFinder* finder = EndFinderFor(std::span<const std::byte>(head.data(), first.size()));
  if (finder == nullptr) return {};
  const FormatEnd found =
      finder->find_end_and_type != nullptr ? finder->find_end_and_type(bytes) : FormatEnd{finder->find_end(bytes), {}};
  ProvenFormat proven{std::nullopt, found.type};
  // A file ends after its first byte and within what it may hold, whatever a finder says.
  if (found.end && *found.end != 0 && *found.end <= bytes.Limit()) proven.end = ProvenEnd{*found.end, finder->proof};
  return proven;
}

bool StartsWith(std::span<const std::byte> head, std::string_view text, std::size_t at) {
  return at <= head.size() && text.size() <= head.size() - at &&
         std::memcmp(head.data() + at, text.data(), text.size()) == 0;
}

std::uint64_t AfterId3v1(FileBytes& bytes, std::uint64_t end) {
  return bytes.Equals(end, "TAG") && bytes.Contains(end, 128) ? end + 128 : end;
}

}  // namespace pellora
