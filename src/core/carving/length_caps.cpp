#include "carving/length_caps.hpp"

#include <array>

#include "common/text.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct Cap {
  std::string_view type;
  std::uint64_t bytes;
};

// Each cap is above the largest file of the type a person is likely to have, with room to spare;
// a real file past it keeps its first part, which is what its sectors can give without an end.
constexpr std::array kCaps = {
    // A JPEG is cut where its decode breaks; this bounds one the decoder cannot read at all. The
    // finest JPEG of a 100-megapixel camera is about 60 MiB.
    Cap{"JPG", 64 * kMiB},
    // Office 97-2003 files (DOC, XLS, PPT, MSG) end where their FAT says; one whose FAT is lost is
    // rarely a presentation with films: most are under a few MiB.
    Cap{"DOC", 64 * kMiB},
    // Text formats: a 32 MiB letter or web page is a book with pictures in it.
    Cap{"RTF", 32 * kMiB}, Cap{"XML", 32 * kMiB}, Cap{"HTML", 16 * kMiB}, Cap{"PS", 64 * kMiB},
    Cap{"TORRENT", 4 * kMiB},  // a list of pieces' hashes: 4 MiB covers a terabyte in 1 MiB pieces
    Cap{"MID", 4 * kMiB},      // notes, not sound
    Cap{"AMR", 16 * kMiB},     // speech at 12.2 kbit/s: 16 MiB is three hours
    Cap{"KDBX", 16 * kMiB},    // a password file with attachments
    // Photo containers without an end finder: the largest raws and layered images of cameras and
    // phones stay under these.
    Cap{"X3F", 128 * kMiB}, Cap{"MRW", 64 * kMiB}, Cap{"JP2", 64 * kMiB}, Cap{"JXL", 64 * kMiB}, Cap{"PSD", 512 * kMiB},
    // Databases and mailboxes do grow large; a lost end should not turn into gigabytes of noise.
    Cap{"MDB", 1024 * kMiB}, Cap{"ACCDB", 1024 * kMiB}, Cap{"PST", 4096 * kMiB},
    // Archives and videos without an end finder keep their definition's maximum: gigabytes are
    // what such files plausibly are.
};

}  // namespace

std::uint64_t PlausibleLength(std::string_view type_name) {
  for (const Cap& cap : kCaps)
    if (EqualsIgnoreCase(cap.type, type_name)) return cap.bytes;
  return UINT64_MAX;
}

}  // namespace pellora
