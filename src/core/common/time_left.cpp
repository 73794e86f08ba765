#include "common/time_left.hpp"

namespace pellora {

namespace {

// The first seconds of a step read what caches hold and what is quick: their rate says little.
constexpr std::chrono::seconds kSettling{5};
// The share of the step done before its rate is believed, in thousandths.
constexpr std::uint64_t kSettledPerMille = 10;

}  // namespace

void TimeLeftEstimate::Feed(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  if (!since_ || total != total_ || done < done_) {
    total_ = total;
    first_done_ = done;
    done_ = done;
    since_ = now;
    return;
  }
  done_ = done;
}

std::optional<std::chrono::seconds> TimeLeftEstimate::Left(Clock::time_point now) const {
  if (!since_ || total_ == 0 || done_ > total_) return std::nullopt;
  const auto elapsed = now - *since_;
  const std::uint64_t moved = done_ - first_done_;
  if (elapsed < kSettling || moved == 0 || moved < total_ / 1000 * kSettledPerMille) return std::nullopt;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(moved) / seconds;
  const double left = static_cast<double>(total_ - done_) / rate;
  // A step that stalled for a day says nothing useful: past that, no estimate.
  if (left > 24.0 * 3600.0) return std::nullopt;
  return std::chrono::seconds(static_cast<std::int64_t>(left + 0.5));
}

std::string TimeLeftText(std::chrono::seconds left) {
  const std::int64_t minutes = (left.count() + 30) / 60;
  if (minutes < 1) return "Less than a minute left";
  const auto unit = [](std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  if (minutes < 60) return "About " + unit(minutes, "minute", "minutes") + " left";
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  return "About " + unit(hours, "hour", "hours") + (rest > 0 ? " " + unit(rest, "minute", "minutes") : "") + " left";
}

}  // namespace pellora
