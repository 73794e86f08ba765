/*
 * Keeps an ordered table of carved file types, each row holding a folder name and per-verdict
 * counters, and adds those counters up into a summary line. A photo table lists each definition
 * type once, general set before advance, and matches names by prefix. A checklist table holds the
 * checked extensions upper-cased and matches names exactly. RowFor finds a row or adds one, so a
 * type met while carving always gets a row. ResetFolders puts every folder name back to its type
 * name.
 */
#include "carving/carved_type_table.hpp"

#include "model/verdict.hpp"

#include "common/text.hpp"
#include "model/verdict.hpp"

namespace pellora {

CarvedTypeTable CarvedTypeTable::ForPhoto(const PhotoDefinitions& photo) {
  CarvedTypeTable table(TypeRowMatch::kPrefix);
  for (const DefinitionSet* set : {&photo.general, &photo.advance})
    for (const FileType1& record : set->records)
      if (table.Find(record.TypeName()) == nullptr) table.Append(record.TypeName());
  return table;
}

CarvedTypeTable CarvedTypeTable::ForChecklist(const TypeChecklist& checklist) {
  CarvedTypeTable table(TypeRowMatch::kExact);
  for (const ChecklistRow& row : checklist.Rows())
    if (row.checked) table.Append(ToUpperAscii(row.extension));
  return table;
}

CarvedTypeRow* CarvedTypeTable::Find(std::string_view type_name) {
  for (CarvedTypeRow& row : rows_) {
    // With prefix matching, a row named "JPG" answers a query for "jp". Exact matching needs the
    // whole name to match, ignoring case. The first matching row wins.
    const bool same = match_ == TypeRowMatch::kPrefix ? StartsWithIgnoreCase(row.type_name, type_name)
                                                      : EqualsIgnoreCase(row.type_name, type_name);
    if (same) return &row;
  }
  return nullptr;
}

std::size_t CarvedTypeTable::RowFor(std::string_view type_name) {
  // The index comes from the pointer's distance into the contiguous rows_.
  if (const CarvedTypeRow* row = Find(type_name)) return static_cast<std::size_t>(row - rows_.data());
  // Appending may reallocate rows_, which invalidates any row pointer taken before this call.
  Append(std::string(type_name));
  return rows_.size() - 1;
}

void CarvedTypeTable::ResetFolders() {
  for (CarvedTypeRow& row : rows_) {
    row.folder_count = 0;
    // Folder names go back to their type names and the folder counts go back to zero.
    row.folder_name = row.type_name;
  }
}

void CarvedTypeTable::Append(std::string type_name) {
  CarvedTypeRow row;
  row.folder_name = type_name;
  row.type_name = std::move(type_name);
  rows_.push_back(std::move(row));
}

std::array<std::uint64_t, 3> VerdictTotals(const CarvedTypeTable& types) {
  std::array<std::uint64_t, 3> totals{};
  for (const CarvedTypeRow& row : types.Rows())
    for (std::size_t kind = 0; kind < totals.size(); ++kind) totals[kind] += row.verdicts[kind];
  return totals;
}

std::string VerdictSummary(const CarvedTypeTable& types) {
  const std::array<std::uint64_t, 3> totals = VerdictTotals(types);
  const auto count = [&](VerdictKind kind) {
    return std::to_string(totals[static_cast<std::size_t>(kind)]) + " " + std::string(VerdictWord(kind));
  };
  // The counts are listed in a fixed order: whole, then damaged, then unchecked.
  return "Checked: " + count(VerdictKind::kWhole) + ", " + count(VerdictKind::kDamaged) + ", " +
         count(VerdictKind::kUnchecked);
}

}  // namespace pellora
