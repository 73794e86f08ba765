#pragma once
// The $STANDARD_INFORMATION attribute of a FILE record: the times a file's content was last written.

#include <cstdint>
#include <span>
#include <stop_token>

namespace pellora {

inline constexpr std::uint32_t kStandardInformationAttribute = 0x10;

// The FILETIME at which the file's data was last written (the u64 at 0x08 of the resident
// $STANDARD_INFORMATION value); 0 when the record has none whole.
std::uint64_t DataWrittenTime(std::span<const std::byte> record, std::stop_token cancel = {});

}  // namespace pellora
