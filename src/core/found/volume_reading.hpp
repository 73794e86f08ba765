// The steps a found volume's reader takes under the reading's reporter.
#pragma once

#include <string_view>
#include <utility>

#include "common/guard.hpp"
#include "found/found_volumes.hpp"

namespace pellora {

// Runs one engine step under its own guard, so that a failure ends that step only (false); without
// a reporter the failure goes to the caller's guard.
template <typename Fn>
bool GuardedStep(const VolumeReading& reading, std::string_view label, std::string_view area, std::string_view site,
                 Fn&& fn) {
  if (reading.reporter != nullptr) return reading.reporter->Guarded(label, area, site, std::forward<Fn>(fn));
  std::forward<Fn>(fn)();
  return true;
}

}  // namespace pellora
