#include "storage/unreadable_areas.hpp"

#include <cstdio>

#include "common/guard.hpp"

namespace pellora {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::size_t kMaxLoggedAreas = 1000;

std::string Megabytes(std::uint64_t bytes) {
  const double value = static_cast<double>(bytes) / (1024.0 * 1024.0);
  char text[32];
  // Whole MB from ten on; below, two significant digits, so one sector still shows (0.00049 MB).
  std::snprintf(text, sizeof text, value >= 10 ? "%.0f" : "%.2g", value);
  return text;
}

}  // namespace

std::uint64_t UnreadableSummary::Bytes() const {
  std::uint64_t sectors = 0;
  for (const UnreadableArea& area : areas) sectors += area.end - area.first;
  return sectors * kSector;
}

std::string UnreadableSummary::Text() const {
  return Empty() ? std::string() : UnreadableText(Bytes(), areas.size()) + ".";
}

std::string UnreadableText(std::uint64_t bytes, std::size_t areas) {
  return Megabytes(bytes) + " MB could not be read (" + std::to_string(areas) + (areas == 1 ? " area)" : " areas)");
}

void UnreadableAreas::Unreadable(std::uint64_t first, std::uint64_t end) {
  if (end <= first) return;
  const std::lock_guard lock(mutex_);
  // Joins the areas it meets or touches.
  auto it = areas_.upper_bound(first);
  if (it != areas_.begin() && std::prev(it)->second >= first) --it;
  while (it != areas_.end() && it->first <= end) {
    first = std::min(first, it->first);
    end = std::max(end, it->second);
    it = areas_.erase(it);
  }
  areas_.emplace(first, end);
  any_.store(true, std::memory_order_release);
}

void UnreadableAreas::Readable(std::uint64_t first, std::uint64_t end) {
  if (end <= first || !any_.load(std::memory_order_acquire)) return;
  const std::lock_guard lock(mutex_);
  auto it = areas_.upper_bound(first);
  if (it != areas_.begin() && std::prev(it)->second > first) --it;
  while (it != areas_.end() && it->first < end) {
    const std::uint64_t area_first = it->first;
    const std::uint64_t area_end = it->second;
    it = areas_.erase(it);
    if (area_first < first) areas_.emplace(area_first, first);
    if (area_end > end) it = areas_.emplace(end, area_end).first;
  }
  if (areas_.empty()) any_.store(false, std::memory_order_release);
}

void UnreadableAreas::Clear() {
  const std::lock_guard lock(mutex_);
  areas_.clear();
  any_.store(false, std::memory_order_release);
}

UnreadableSummary UnreadableAreas::Summary(std::string device_path) const {
  UnreadableSummary summary{.device_path = std::move(device_path), .areas = {}};
  const std::lock_guard lock(mutex_);
  summary.areas.reserve(areas_.size());
  for (const auto& [first, end] : areas_) summary.areas.push_back({first, end});
  return summary;
}

void UnreadableAreas::Note(std::uint64_t offset, std::size_t asked, const ReadOutcome& outcome) {
  if (asked == 0) return;
  const std::uint64_t got_end = offset + outcome.bytes;
  const std::uint64_t asked_end = (offset + asked + kSector - 1) / kSector;
  if (outcome.ok && outcome.bytes == asked) {
    // Everything asked was given: every sector it touched was read (the end of a file may ask for
    // part of its last sector).
    Readable(offset / kSector, asked_end);
    return;
  }
  // Whole sectors only: a sector half read is not read.
  Readable((offset + kSector - 1) / kSector, got_end / kSector);
  if (!outcome.ok) Unreadable(got_end / kSector, asked_end);
}

namespace {

thread_local UnreadableAreas* current_tally = nullptr;

}  // namespace

UnreadableTally::UnreadableTally(UnreadableAreas& areas) : previous_(current_tally) { current_tally = &areas; }

UnreadableTally::~UnreadableTally() { current_tally = previous_; }

UnreadableAreas* UnreadableTally::Current() { return current_tally; }

ReadOutcome TalliedSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  const ReadOutcome outcome = inner_->ReadAt(offset, out);
  if (UnreadableAreas* areas = UnreadableTally::Current()) areas->Note(offset, out.size(), outcome);
  return outcome;
}

void RecordUnreadable(ErrorReporter& reporter, std::string_view context_label, std::string_view area,
                      std::string_view site, const UnreadableSummary& unreadable) {
  std::size_t logged = 0;
  for (const UnreadableArea& stretch : unreadable.areas) {
    if (logged == kMaxLoggedAreas) {
      const UnreadableSummary rest{
          .device_path = unreadable.device_path,
          .areas = {unreadable.areas.begin() + static_cast<std::ptrdiff_t>(logged), unreadable.areas.end()}};
      reporter.Record(context_label, area, site,
                      "and " + std::to_string(rest.areas.size()) + " more areas of " + unreadable.device_path + ": " +
                          UnreadableText(rest.Bytes(), rest.areas.size()));
      return;
    }
    reporter.Record(context_label, area, site,
                    "sectors " + std::to_string(stretch.first) + " to " + std::to_string(stretch.end - 1) + " of " +
                        unreadable.device_path + " could not be read (" +
                        Megabytes((stretch.end - stretch.first) * kSector) + " MB)");
    ++logged;
  }
}

}  // namespace pellora
