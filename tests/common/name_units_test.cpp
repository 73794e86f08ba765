/*
 * Tests how UTF-16 name units become UTF-8 text. A NUL ends a name only when nothing but NULs or
 * 0xFFFF padding follows it; otherwise the NUL stays inside the name, as exFAT's counted names may
 * hold one.
 */
#include "common/name_units.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora {
namespace {

TEST(NameUnits, ANameEndsAtANulThatOnlyPaddingFollows) {
  constexpr std::uint16_t kPad = 0xFFFF;
  const struct {
    const char* what;
    std::vector<std::uint16_t> units;
    std::string name;
  } cases[] = {
      {"a FAT long name: NUL, then 0xFFFF", {'a', '.', 't', 0, kPad, kPad}, "a.t"},
      {"one that fills its entries", {'a', 'b', 'c'}, "abc"},
      {"padded with NULs", {'a', 'b', 0, 0, 0}, "ab"},
      {"a NUL inside keeps what follows", {'a', 0, 'b', '.', 't', 0, kPad}, std::string("a\0b.t", 5)},
      {"an exFAT name of a counted length", {'a', 0, 'b'}, std::string("a\0b", 3)},
      {"nothing", {}, ""},
      {"only padding", {0, kPad, kPad}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NameUnitsToUtf8(c.units), c.name) << c.what;
  // FAT reads a long name part by part and stops at the part where the name ends.
  EXPECT_EQ(NameEnd(std::vector<std::uint16_t>{'a', 'b', 0}), 2u);
  // NameEnd gives the index of the ending NUL, and nothing when a unit other than padding, here
  // 'b', follows that NUL.
  EXPECT_EQ(NameEnd(std::vector<std::uint16_t>{'a', 0, 'b'}), std::nullopt);
}

}  // namespace
}  // namespace pellora
