// The exFAT flavour of the Deep worker.
#pragma once

#include <stop_token>

#include "search/deep_search.hpp"

namespace pellora {

class ErrorReporter;
class SectorAccess;
class Ui;

// The raw scan for exFAT boot sectors, FAT starts and directory entry sets; the volumes the boot
// sectors describe (Phase 1) and those inferred from the directories alone (Phase 2); then each
// volume's tree, its root's and its lost folders', into result.exfat (placed in result.results).
void DeepSearchExfat(const DeepSearchRequest& request, SectorAccess& sectors, Ui& ui, ErrorReporter& reporter,
                     std::stop_token stop, DeepSearchResult& result);

}  // namespace pellora
