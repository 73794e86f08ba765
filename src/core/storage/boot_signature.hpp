#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace pellora {

// 0x55 0xAA at offset 510.
bool HasBootSignature(std::span<const std::byte> sector);

// The file system a partition's first sector names, tested in this order: "FAT32" at 82, "FAT16"
// at 54, "NTFS" at 3, "exFAT" (IsExfatBootSector). Empty when none matches (or the sector is short).
std::string_view FileSystemBySignature(std::span<const std::byte> sector);

// "EXFAT   " at 3 with bytes 11..63 zero: where a FAT boot sector keeps its BPB, exFAT keeps
// nothing, which tells its boot sector from a FAT one whose OEM name happens to read "EXFAT".
bool IsExfatBootSector(std::span<const std::byte> sector);

// Where an exFAT volume keeps the copy of its boot region: the volume's file system is still known
// from it when the main boot sector is damaged.
inline constexpr std::uint64_t kExfatBackupBootSector = 12;

// "EFI" at 0: the first sector of a GPT header.
bool HasGptSignature(std::span<const std::byte> sector);

// Whether bytes at offset spell text.
bool BytesEqual(std::span<const std::byte> bytes, std::size_t offset, std::string_view text);

}  // namespace pellora
