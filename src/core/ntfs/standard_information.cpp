/*
 * Reads the last-write time of a file's data from the resident $STANDARD_INFORMATION attribute of
 * a FILE record, giving 0 when that attribute is missing or too short.
 */
#include "ntfs/standard_information.hpp"

#include "common/byte_reader.hpp"
#include "ntfs/attribute_walk.hpp"

namespace pellora {

std::uint64_t DataWrittenTime(std::span<const std::byte> record, std::stop_token cancel) {
  constexpr std::size_t kWrittenAt = 0x08;
  AttributeWalk walk(record, cancel);
  while (const auto attribute = walk.Next()) {
    if (attribute->type != kStandardInformationAttribute || attribute->non_resident) continue;
    const auto value = attribute->ResidentValue();
    // Only the first resident $STANDARD_INFORMATION is used; a short one gives 0, and no later one
    // is tried.
    if (!value || !Fits(*value, kWrittenAt, 8)) return 0;
    return Le64(*value, kWrittenAt);
  }
  return 0;
}

}  // namespace pellora
