// A span of seconds for display, as the progress of a long run shows the time left.
#pragma once

#include <cstdint>
#include <string>

namespace pellora {

// "H:MM:SS", hours unbounded: 3725 -> "1:02:05".
std::string DurationText(std::uint64_t seconds);

}  // namespace pellora
