/*
 * Replaces the state's found results and volumes, or empties them, and builds the reading context
 * for one call. InstallFound also makes the volumes' device the current one when volumes are
 * given.
 */
#include "state/found_results.hpp"

namespace pellora {

void ClearFound(AppState& app) {
  app.results = {};
  app.volumes.reset();
}

void InstallFound(AppState& app, RecoveredResults&& results, std::unique_ptr<FoundVolumes> volumes) {
  app.results = std::move(results);
  app.volumes = std::move(volumes);
  if (app.volumes) app.current_device_path = app.volumes->DevicePath();
}

VolumeReading ReadingOf(AppState& app, std::stop_token stop) {
  return {.sectors = app.sectors, .reporter = &app.reporter, .stop = std::move(stop)};
}

}  // namespace pellora
