#pragma once

// Where a carved file ends, when its own structure says so. Each format family has a finder that
// follows the structure from the file's first byte and answers "ends at byte N" (the file's length)
// or "unknown" (std::nullopt) when the structure cannot be followed to its end within the limit:
// a damaged or truncated file, a size that overflows, a loop of offsets, a walk that does not end.
// Unknown is always safe: the carving search then falls back to its sector rule.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "carving/file_bytes.hpp"

namespace pellora {

using FileEnd = std::optional<std::uint64_t>;

// What reaching a file's end proves about the bytes before it.
enum class EndProof : std::uint8_t {
  kLength,     // where it ends only: its content may hold bytes of another file unnoticed
  kEveryByte,  // every byte on the way was checked (CRCs, a sync every packet, a full inflate)
};

// What a finder's walk proves of a file: where it ends and, in a family that holds several kinds
// of file (the raws of a TIFF, the documents of a ZIP, Ogg sound or video), which kind it is: the
// type name a definition file would give it ("DNG", "DOCX", "OGG"). The kind rests on what the
// walk read and checked before it stopped, so a file whose end stays unknown may still have one.
struct FormatEnd {
  FileEnd end;
  std::string_view type;  // empty: the family tells no more than the file's first bytes did
};

// One format family: how its files begin, and how to find their end.
struct EndFinder {
  bool (*recognises)(std::span<const std::byte> head);  // head holds the file's first 512 bytes
  FileEnd (*find_end)(FileBytes& bytes);
  EndProof proof = EndProof::kLength;
  // The same walk, telling the file's kind as well; null in families of one kind.
  FormatEnd (*find_end_and_type)(FileBytes& bytes) = nullptr;
};

struct ProvenEnd {
  std::uint64_t length = 0;
  EndProof proof = EndProof::kLength;
};

// A file's end with what the walk to it proved, and its kind where the walk proved that.
struct ProvenFormat {
  std::optional<ProvenEnd> end;
  std::string_view type;
};

// Every family, in the order they are asked.
std::span<const EndFinder> EndFinders();

// The finder of the first family that recognises the file, or null.
const EndFinder* EndFinderFor(std::span<const std::byte> head);

// The length of the file that begins at bytes' first byte, when its structure proves it.
FileEnd FindFileEnd(FileBytes& bytes);
// The same, with what the walk to it proved.
std::optional<ProvenEnd> ProveFileEnd(FileBytes& bytes);
// The same, with the file's kind where its structure proves it.
ProvenFormat ProveFormat(FileBytes& bytes);

// The families (one source file each).
bool LooksLikeJpeg(std::span<const std::byte> head);
FileEnd FindJpegEnd(FileBytes& bytes);
bool LooksLikePng(std::span<const std::byte> head);
FileEnd FindPngEnd(FileBytes& bytes);
bool LooksLikeGif(std::span<const std::byte> head);
FileEnd FindGifEnd(FileBytes& bytes);
bool LooksLikeBmp(std::span<const std::byte> head);
FileEnd FindBmpEnd(FileBytes& bytes);
bool LooksLikeRiff(std::span<const std::byte> head);
FileEnd FindRiffEnd(FileBytes& bytes);
bool LooksLikeTiff(std::span<const std::byte> head);
FileEnd FindTiffEnd(FileBytes& bytes);
FormatEnd FindTiffEndAndType(FileBytes& bytes);
bool LooksLikeRaf(std::span<const std::byte> head);
FileEnd FindRafEnd(FileBytes& bytes);
bool LooksLikeIsoMedia(std::span<const std::byte> head);
FileEnd FindIsoMediaEnd(FileBytes& bytes);
bool LooksLikeMatroska(std::span<const std::byte> head);
FileEnd FindMatroskaEnd(FileBytes& bytes);
bool LooksLikeTransportStream(std::span<const std::byte> head);
FileEnd FindTransportStreamEnd(FileBytes& bytes);
bool LooksLikeMp3(std::span<const std::byte> head);
FileEnd FindMp3End(FileBytes& bytes);
bool LooksLikeFlac(std::span<const std::byte> head);
FileEnd FindFlacEnd(FileBytes& bytes);
bool LooksLikeOgg(std::span<const std::byte> head);
FileEnd FindOggEnd(FileBytes& bytes);
FormatEnd FindOggEndAndType(FileBytes& bytes);
bool LooksLikePdf(std::span<const std::byte> head);
FileEnd FindPdfEnd(FileBytes& bytes);
bool LooksLikeZip(std::span<const std::byte> head);
FileEnd FindZipEnd(FileBytes& bytes);
FormatEnd FindZipEndAndType(FileBytes& bytes);
bool LooksLikeSevenZip(std::span<const std::byte> head);
FileEnd FindSevenZipEnd(FileBytes& bytes);
bool LooksLikeRar(std::span<const std::byte> head);
FileEnd FindRarEnd(FileBytes& bytes);
bool LooksLikeSqlite(std::span<const std::byte> head);
FileEnd FindSqliteEnd(FileBytes& bytes);
bool LooksLikeGzip(std::span<const std::byte> head);
FileEnd FindGzipEnd(FileBytes& bytes);
bool LooksLikeOle2(std::span<const std::byte> head);
FileEnd FindOle2End(FileBytes& bytes);

// A 128-byte ID3 version 1 tag ("TAG") at end extends an audio file past its frames.
std::uint64_t AfterId3v1(FileBytes& bytes, std::uint64_t end);

// Helpers the families share.
bool StartsWith(std::span<const std::byte> head, std::string_view text, std::size_t at = 0);

}  // namespace pellora
