// The end of an SQLite database: page size times page count, when the header vouches for its
// page count.

#include "carving/end_finder.hpp"

namespace pellora {

namespace {

constexpr std::string_view kSqliteMagic = std::string_view("SQLite format 3\0", 16);

}  // namespace

bool LooksLikeSqlite(std::span<const std::byte> head) { return StartsWith(head, kSqliteMagic); }

FileEnd FindSqliteEnd(FileBytes& bytes) {
  if (!bytes.Equals(0, kSqliteMagic)) return std::nullopt;
  const auto page_field = bytes.Be16(16);
  const auto write_version = bytes.U8(18);
  const auto read_version = bytes.U8(19);
  const auto changes = bytes.Be32(24);
  const auto pages = bytes.Be32(28);
  const auto valid_for = bytes.Be32(92);
  if (!page_field || !write_version || !read_version || !changes || !pages || !valid_for) return std::nullopt;
  const std::uint64_t page_size = *page_field == 1 ? 65536 : *page_field;
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return std::nullopt;
  if (*write_version < 1 || *write_version > 2 || *read_version < 1 || *read_version > 2) return std::nullopt;
  // The page count is only kept up to date by writers that also stamp it with the change counter;
  // an older writer's count may be stale.
  if (*pages == 0 || *valid_for != *changes) return std::nullopt;
  const std::uint64_t end = page_size * *pages;
  if (!bytes.Contains(0, end)) return std::nullopt;
  return end;
}

}  // namespace pellora
