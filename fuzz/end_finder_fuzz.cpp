// Hostile files for the end finders: every finder ends, answers no end past the limit, and gives
// the same answer whether the file's first bytes are handed over or read from the medium, whether
// the medium is read in blocks or the whole file lies in memory, and whether it tells the file's
// kind as well.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "carving/end_finder.hpp"
#include "storage/source.hpp"

namespace {

pellora::FileEnd Find(const pellora::EndFinder* finder, pellora::FileBytes& bytes) {
  return finder != nullptr ? finder->find_end(bytes) : pellora::FindFileEnd(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const pellora::EndFinder> finders = pellora::EndFinders();
  // The first byte picks a finder, or the recognising road when it is past the last.
  const std::size_t pick = data[0];
  const pellora::EndFinder* finder = pick < finders.size() ? &finders[pick] : nullptr;
  // The second how much of the file the head holds.
  const auto file = std::make_shared<const std::vector<std::byte>>(reinterpret_cast<const std::byte*>(data) + 2,
                                                                   reinterpret_cast<const std::byte*>(data) + size);
  const std::span<const std::byte> all(*file);
  const std::size_t head = std::min<std::size_t>(all.size(), data[1] * 4u);
  const std::uint64_t limit = all.size();

  pellora::MemorySource medium(file);
  pellora::FileBytes read(all.first(head), &medium, 0, limit);
  const pellora::FileEnd from_medium = Find(finder, read);
  if (from_medium && (*from_medium > limit || (*from_medium == 0 && finder == nullptr))) std::abort();

  pellora::FileBytes held(all, nullptr, 0, limit);
  if (Find(finder, held) != from_medium) std::abort();

  // The walk that tells a file's kind finds the same end.
  if (finder != nullptr && finder->find_end_and_type != nullptr) {
    pellora::FileBytes again(all.first(head), &medium, 0, limit);
    if (finder->find_end_and_type(again).end != from_medium) std::abort();
  }
  return 0;
}
