// The 32-byte entries of a FAT directory written the way a system writes them, for cutting into clusters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::test {

// A directory's entries in order: "." and "..", then files and folders, each long name split into
// parts of 13 characters stored last part first before its 8.3 entry (with the checksum of that
// entry). Cut into clusters with Cluster(), so that a name may run over a cluster's end.
class DirectoryEntries {
 public:
  struct Item {
    std::u16string long_name;  // empty: the 8.3 name only
    std::string name11;        // the 8.3 name field: 8 + 3 characters, blank-padded
    std::uint32_t cluster = 0;
    std::uint32_t size = 1000;
    bool folder = false;
    bool deleted = false;  // every entry of it begins with 0xE5
  };

  DirectoryEntries& Dots(std::uint32_t self, std::uint32_t parent);
  DirectoryEntries& Add(const Item& item);
  DirectoryEntries& Raw(std::span<const std::byte> entry);  // any 32 bytes

  std::size_t Count() const { return entries_.size(); }
  // Entries first .. first + per_cluster - 1 as a cluster's bytes; what is past the last entry is
  // zeros (the end marker).
  std::vector<std::byte> Cluster(std::size_t first, std::size_t per_cluster) const;

 private:
  std::vector<std::array<std::byte, 32>> entries_;
};

}  // namespace pellora::test
