// Hostile exFAT directory bytes: the entry-set parser at every slot, the name hash and the up-case
// table's decoder must never crash, and a set they take must lie inside the bytes and hold a name
// of at most 255 units.

#include <cstdint>
#include <cstdlib>

#include "exfat/entry_set.hpp"
#include "exfat/upcase_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  const pellora::UpcaseTable upcase = pellora::UpcaseTable::Decode(input);
  pellora::ExfatEntrySet set;
  for (std::size_t at = 0; at + pellora::kExfatEntrySize <= size; at += pellora::kExfatEntrySize) {
    if (pellora::ParseEntrySet(input, at, set) != pellora::EntrySetParse::kSet) continue;
    if (at + set.EntryCount() * pellora::kExfatEntrySize > size) std::abort();
    if (set.name_units.size() > pellora::kExfatMaxNameUnits || set.valid_data_length > set.data_length) std::abort();
    (void)pellora::ExfatNameHash(set.name_units, upcase);
    (void)set.modified.Text();
    (void)set.created.FileTime();
  }
  return 0;
}
