// Small reads of a medium through the cached blocks: what a walk that goes on from block to block
// reads in one go must be the medium's bytes, and a sector that cannot be read must fail only the
// block it lies in.
#include "rebuild/medium_bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/faulty_source.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

constexpr std::size_t kBlock = MediumBytes::kBlockBytes;

TEST(MediumBytes, ReadsOnwardInOneGoAndKeepsFailuresToTheirBlock) {
  constexpr std::size_t kBlocks = 40;
  constexpr std::size_t kBadBlock = 21;
  // Whole blocks and a piece of one: the medium ends inside a block.
  const auto medium = std::make_shared<const std::vector<std::byte>>(test::PatternBytes(kBlocks * kBlock + 100));
  auto plan = std::make_shared<test::FaultPlan>();
  const std::uint64_t bad_sector = (kBadBlock * kBlock + 1024) / 512;
  plan->bad_sectors.push_back({bad_sector, bad_sector + 1});
  test::FaultySource source(medium, plan);
  MediumBytes bytes(source);

  const auto expect_bytes = [&](std::uint64_t offset, std::size_t length) {
    const std::span<const std::byte> got = bytes.Get(offset, length);
    const bool readable = offset / kBlock != kBadBlock && (offset + length - 1) / kBlock != kBadBlock &&
                          offset + length <= medium->size();
    if (!readable) {
      EXPECT_TRUE(got.empty()) << "at " << offset;
      return;
    }
    ASSERT_EQ(got.size(), length) << "at " << offset;
    EXPECT_EQ(std::memcmp(got.data(), medium->data() + offset, length), 0) << "at " << offset;
  };
  // A walk from the start to past the end, a piece of every block and pieces across borders.
  for (std::uint64_t offset = 0; offset < medium->size() + kBlock; offset += 1000) expect_bytes(offset, 700);
  const std::size_t reads_onward = plan->reads.load();
  EXPECT_LT(reads_onward, kBlocks / 2);
  // Then back and forth over what was read and what was not.
  const std::uint64_t scattered[] = {
      kBlock * 39 + 50, 5, kBlock * 20 + 4000, kBlock * 22, kBlock * 3 - 2, kBlock * 40 + 60, kBlock * 12 + 9};
  for (const std::uint64_t offset : scattered) expect_bytes(offset, 40);
}

}  // namespace
}  // namespace pellora
