/*
 * Keeps the extension checklist and uses it to filter definition files. Rows live in a vector that
 * Find scans by case-insensitive extension. FillTypeChecklist passes the general file and then the
 * advance file through LoadDefinitionFile. Its callback adds one ticked row per type not yet
 * listed, at a running insertion index. LoadSelectedDefinitions later runs the same loader with a
 * callback that adds to the carving set only the entries whose row is ticked.
 */
#include "carving/type_checklist.hpp"

#include <algorithm>
#include <utility>

#include "common/text.hpp"

namespace pellora {

// A linear scan in which the first matching row wins; with a checklist built by AddChecklistRows
// no two rows share a name.
const ChecklistRow* TypeChecklist::Find(std::string_view type_name) const {
  for (const ChecklistRow& row : rows_)
    if (EqualsIgnoreCase(row.extension, type_name)) return &row;
  return nullptr;
}

ChecklistRow* TypeChecklist::Find(std::string_view type_name) {
  // The non-const overload reuses the const lookup; the const_cast only removes the const that
  // std::as_const added for this call.
  return const_cast<ChecklistRow*>(std::as_const(*this).Find(type_name));
}

void TypeChecklist::SetAll(bool checked) {
  for (ChecklistRow& row : rows_) row.checked = checked;
}

void TypeChecklist::SortByExtension() {
  // stable_sort keeps rows with equal extensions in their existing order. The comparison is plain
  // byte order, so unlike Find it tells case apart.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const ChecklistRow& a, const ChecklistRow& b) { return a.extension < b.extension; });
}

void TypeChecklist::Insert(std::size_t index, ChecklistRow row) {
  // An index past the end is clamped: with 5 rows, index 9 appends the row at position 5.
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows_.size())), std::move(row));
}

namespace {

// Type name as the checklist reads it: after the last colon, one character (the dot) dropped, then
// trimmed.
std::string ChecklistTypeName(std::string_view line1) {
  // Example: "X:.mp4 " keeps ".mp4 ", drops its first character to get "mp4 ", and trims that to
  // "mp4". A line without a colon is used whole.
  const std::size_t colon = line1.rfind(':');
  std::string_view value = colon == std::string_view::npos ? line1 : line1.substr(colon + 1);
  if (!value.empty()) value.remove_prefix(1);
  return std::string(Trim(value));
}

}  // namespace

void AddChecklistRows(const std::vector<std::string>& lines, std::size_t& next_row, TypeChecklist& checklist) {
  ForEachDefinitionEntry(lines, [&](std::size_t, std::size_t, const auto& entry_lines) {
    const std::string type_name = ChecklistTypeName(entry_lines[0]);
    // Find ignores case, so "mp4" matches a stored "MP4". A type listed in both files gets only
    // the row from the file read first.
    if (checklist.Find(type_name) != nullptr) return;
    // The post-increment keeps new types in file order from first_row on. The description is taken
    // from the entry's sixth line.
    checklist.Insert(next_row++, {ToUpperAscii(type_name), std::string(LineValue(entry_lines[5])), true});
  });
}

DefinitionLoad FillTypeChecklist(const std::filesystem::path& general_file, const std::filesystem::path& advance_file,
                                 std::size_t first_row, TypeChecklist& checklist) {
  // Shared by both files, so the advance file's new rows follow the general file's.
  std::size_t next_row = first_row;
  DefinitionLoad load;
  for (const std::filesystem::path& file : {general_file, advance_file}) {
    // The callback reports no rejections and only collects rows. Each file overwrites load, and
    // when a file fails to open the loop stops and returns that file's result.
    load = LoadDefinitionFile(file, [&](const std::vector<std::string>& lines) {
      if (!checklist.Frozen()) AddChecklistRows(lines, next_row, checklist);
      return std::vector<std::string>{};
    });
    if (!load.opened) break;
  }
  return load;
}

std::vector<std::string> AddSelectedDefinitions(const TypeChecklist& checklist, const std::vector<std::string>& lines,
                                                const std::filesystem::path& file, DefinitionSet& carving) {
  std::vector<std::string> rejections;
  ForEachDefinitionEntry(lines, [&](std::size_t entry, std::size_t first, const auto& entry_lines) {
    // The value's first character is dropped, as in ChecklistTypeName, but no Trim is applied
    // here.
    const std::string line1 = ToUpperAscii(entry_lines[0]);
    const std::string_view value = LineValue(line1);
    const std::string_view type_name = value.empty() ? value : value.substr(1);
    const ChecklistRow* row = checklist.Find(type_name);
    // Types with no row and unticked rows are skipped without a rejection.
    if (row == nullptr || !row->checked) return;
    const FileType1 record = ParseDefinitionEntry(line1, entry_lines[1], entry_lines[2], entry_lines[3]);
    // A non-empty string is a rejection, and the entry is then left out of the carving set.
    if (std::string rejection = CheckDefinitionEntry(file, entry, first, record); !rejection.empty()) {
      rejections.push_back(std::move(rejection));
      return;
    }
    carving.Add(record);
  });
  return rejections;
}

DefinitionLoad LoadSelectedDefinitions(const TypeChecklist& checklist, const std::filesystem::path& file,
                                       DefinitionSet& carving) {
  return LoadDefinitionFile(file, [&](const std::vector<std::string>& lines) {
    return AddSelectedDefinitions(checklist, lines, file, carving);
  });
}

}  // namespace pellora
