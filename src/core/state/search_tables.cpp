/*
 * Moves a search's working tables out of the state and back. Taking copies the device path and the
 * partition values but moves the fragments, results and exFAT results; handing back restores
 * everything except the device path.
 */
#include "state/search_tables.hpp"

namespace pellora {

SearchTables TakeSearchTables(AppState& app) {
  SearchTables tables;
  tables.device_path = app.current_device_path;
  tables.partition_params = app.partition_params;
  tables.working_params = app.working_params;
  tables.mft_fragments = std::move(app.mft_fragments);
  tables.results = std::move(app.results);
  tables.exfat = std::move(app.exfat);
  // Moved-from members are reset explicitly, so the state holds defined empty values while the
  // search runs.
  app.mft_fragments = {};
  app.results = {};
  app.exfat = {};
  return tables;
}

void HandBackSearchTables(AppState& app, SearchTables&& tables) {
  app.partition_params = std::move(tables.partition_params);
  app.working_params = std::move(tables.working_params);
  app.mft_fragments = std::move(tables.mft_fragments);
  app.results = std::move(tables.results);
  app.exfat = std::move(tables.exfat);
}

}  // namespace pellora
