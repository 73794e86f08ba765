/*
 * Gives file rows a Verdict whose file_bytes is always the row size. Content is judged only for
 * rows with a check: files that are not empty and are named as JPEG. The app overload delegates to
 * the volumes/results overload, which takes the row's content under the reporter's guard. It then
 * passes the content to the overload that tries guessed-photo placement before a plain JPEG check.
 * CheckRows batches these over a span, and CheckAllRows writes them back into rows.
 */
#include "search/content_verdicts.hpp"

#include <algorithm>

#include "rebuild/jpeg_check.hpp"
#include "save/guessed_photo.hpp"
#include "state/found_results.hpp"

namespace pellora {

// Rows of size 0 never get a check, even when named as JPEG.
bool HasContentCheck(const FileListRow& row) { return !row.IsFolder() && row.size > 0 && NamedAsJpeg(row.name); }

Verdict ContentVerdict(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& row,
                       FoundContent& content, std::stop_token stop) {
  Verdict verdict;
  verdict.file_bytes = row.size;
  if (!HasContentCheck(row)) return verdict;
  // A deleted photo's guessed clusters are checked, and rebuilt where they break, as saving does.
  if (PlaceGuessedPhoto(volumes, sectors, row, content, stop)) return content.extents.verdict;
  // When no check result comes back, the verdict stays unchecked with only file_bytes set.
  if (const std::optional<JpegCheck> check = CheckPhotoContent(volumes, sectors, row.ref.volume, content, stop))
    verdict = JpegVerdict(*check, row.size);
  return verdict;
}

Verdict ContentVerdict(AppState& app, const FileListRow& row, std::stop_token stop) {
  // Without found volumes nothing can be read, so the row stays unchecked.
  if (!app.volumes) {
    Verdict unchecked;
    unchecked.file_bytes = row.size;
    return unchecked;
  }
  return ContentVerdict(*app.volumes, app.results, app.sectors, app.reporter, row, std::move(stop));
}

Verdict ContentVerdict(const FoundVolumes& volumes, const RecoveredResults& results, SectorAccess& sectors,
                       ErrorReporter& reporter, const FileListRow& row, std::stop_token stop) {
  Verdict verdict;
  verdict.file_bytes = row.size;
  if (!HasContentCheck(row)) return verdict;
  // The verdict keeps only file_bytes until the guarded check assigns it.
  reporter.Guarded("Checking recovered file...", "CV", "1A", [&] {
    FoundContent content =
        volumes.Content(results, row, VolumeReading{.sectors = sectors, .reporter = &reporter, .stop = stop});
    verdict = ContentVerdict(volumes, sectors, row, content, stop);
  });
  return verdict;
}

std::vector<RowVerdict> CheckRows(AppState& app, std::span<const FileListRow> rows, std::size_t first, std::size_t most,
                                  std::stop_token stop) {
  std::vector<RowVerdict> checked;
  // Only rows with a check count toward most. For example, first 10 and most 2 over rows 10 to 30,
  // where rows 12 and 15 are JPEGs, stops after row 15. A first past the end yields an empty
  // result.
  for (std::size_t row = first; row < rows.size() && checked.size() < most && !stop.stop_requested(); ++row) {
    if (!HasContentCheck(rows[row])) continue;
    // The stored index is absolute into rows, not relative to first.
    checked.push_back({row, ContentVerdict(app, rows[row], stop)});
  }
  app.sectors.EndRun();
  return checked;
}

void CheckAllRows(AppState& app, std::vector<FileListRow>& rows, std::stop_token stop) {
  // The indices are absolute, so each verdict is written straight back to its row.
  for (RowVerdict& checked : CheckRows(app, rows, 0, rows.size(), std::move(stop)))
    rows[checked.row].verdict = std::move(checked.verdict);
}

}  // namespace pellora
