// A span of seconds for display, as the progress of a long run shows the time left.
#include "common/duration_text.hpp"

#include <cstdio>

namespace pellora {

std::string DurationText(std::uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace pellora
