// A recovery log is a file anyone can hand over: no bytes may crash the reader, make it read past
// the end, recurse or allocate beyond what the file could describe. The reader asks nobody
// anything, so every log goes straight on from its opening to the drive it names and the tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "recoverylog/log_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  for (const pellora::SearchMode mode : {pellora::SearchMode::kBasic, pellora::SearchMode::kDeep}) {
    pellora::RecoveryLogReader reader(bytes);
    pellora::LoadedLog log;
    try {
      if (!reader.Opening()) return 0;
      (void)reader.DriveName();
      reader.Body(mode, log);
    } catch (const pellora::LogFormatError&) {
      continue;
    }
    const pellora::RecoveredResults& results = log.results;
    // Every record is bound to an item of the tree, and the tree holds no more than the file could.
    if (!results.tree.Empty() && results.tree.Size() != results.nodes.Size() + 1) std::abort();
    for (const pellora::FolderNode& node : results.nodes)
      if (!results.tree.Contains(node.tree_item)) std::abort();
    if (results.tree.Size() > size) std::abort();
  }
  return 0;
}
