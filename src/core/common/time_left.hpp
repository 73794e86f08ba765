// How long a run has left, from how far it has come and how fast it went: said only once the rate
// is steady enough to mean something.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pellora {

class TimeLeftEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // done of total at now. A new total, or done going back, starts over: a run of several steps
  // (each with its own bar) is estimated step by step.
  void Feed(std::uint64_t done, std::uint64_t total, Clock::time_point now);
  void Reset() { *this = TimeLeftEstimate(); }
  // Nothing until the run has gone on a while and done a share of its work, or when it is not moving.
  std::optional<std::chrono::seconds> Left(Clock::time_point now) const;

 private:
  std::uint64_t total_ = 0;
  std::uint64_t first_done_ = 0;
  std::uint64_t done_ = 0;
  std::optional<Clock::time_point> since_;
};

// "About 3 minutes left", "About 1 hour 20 minutes left", "Less than a minute left".
std::string TimeLeftText(std::chrono::seconds left);

}  // namespace pellora
