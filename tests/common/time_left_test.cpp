/*
 * Tests TimeLeftEstimate, which is fed progress as done, total and a moment, and is asked for the
 * time left at a moment; it also tests TimeLeftText, which puts a duration into words. The
 * estimate stays empty while too little time has passed or nothing has moved. It starts over when
 * done falls back or total changes. It grows when time passes with no new progress.
 */
#include "common/time_left.hpp"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using std::chrono::seconds;
using Clock = TimeLeftEstimate::Clock;

TEST(TimeLeft, SaysNothingUntilTheRateHasSettled) {
  const Clock::time_point start{};
  TimeLeftEstimate estimate;
  EXPECT_FALSE(estimate.Left(start));
  estimate.Feed(0, 1000, start);
  estimate.Feed(400, 1000, start + seconds(2));
  EXPECT_FALSE(estimate.Left(start + seconds(2))) << "too early";
  // 500 of 1,000 in 10 s: 10 s to go.
  estimate.Feed(500, 1000, start + seconds(10));
  ASSERT_TRUE(estimate.Left(start + seconds(10)));
  EXPECT_EQ(*estimate.Left(start + seconds(10)), seconds(10));
  // Nothing moved for a while: the rate falls and the time left grows.
  EXPECT_EQ(*estimate.Left(start + seconds(20)), seconds(20));
}

TEST(TimeLeft, ANewStepStartsOver) {
  const Clock::time_point start{};
  TimeLeftEstimate estimate;
  estimate.Feed(0, 1000, start);
  estimate.Feed(900, 1000, start + seconds(9));
  ASSERT_TRUE(estimate.Left(start + seconds(9)));
  for (const auto& [done, total] : {std::pair<std::uint64_t, std::uint64_t>{10, 1000}, {950, 5000}}) {
    // Each case feeds a copy, so the first case's restart cannot affect the second.
    TimeLeftEstimate step = estimate;
    step.Feed(done, total, start + seconds(10));
    EXPECT_FALSE(step.Left(start + seconds(11))) << done << " of " << total;
  }
}

TEST(TimeLeft, ARunThatDoesNotMoveGetsNoEstimate) {
  const Clock::time_point start{};
  TimeLeftEstimate estimate;
  estimate.Feed(100, 1000, start);
  // Done stays at 100 for 60 s, so there is no rate to divide the remaining 900 by.
  estimate.Feed(100, 1000, start + seconds(60));
  EXPECT_FALSE(estimate.Left(start + seconds(60)));
  // Less than one part in a hundred done: not yet believed.
  estimate.Feed(105, 1000, start + seconds(70));
  EXPECT_FALSE(estimate.Left(start + seconds(70)));
}

TEST(TimeLeft, Text) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "Less than a minute left"},
      {29, "Less than a minute left"},
      {30, "About 1 minute left"},
      {150, "About 3 minutes left"},
      {3600, "About 1 hour left"},
      {3600 + 20 * 60, "About 1 hour 20 minutes left"},
      {2 * 3600 + 60, "About 2 hours 1 minute left"},
  };
  // Times round to the nearest minute: 29 s stays under a minute, 30 s becomes 1 minute, and 150 s
  // (2.5 minutes) becomes 3.
  for (const auto& [left, text] : cases) EXPECT_EQ(TimeLeftText(seconds(left)), text) << left;
}

}  // namespace
}  // namespace pellora
