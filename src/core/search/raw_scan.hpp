#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string_view>

#include "storage/source.hpp"

namespace pellora {

class ProgressBar;
class Ui;

inline constexpr std::uint64_t kRawScanChunkSectors = 1024;  // 512 KiB per read

// The status line of the two steps of a Deep Search that follow the scan of its range.
inline constexpr std::string_view kPhase1Text = "Analyzing The Data For File Systems Phase 1 \\ 2   ...";
inline constexpr std::string_view kPhase2Text = "Analyzing The Data For File Systems Phase 2 \\ 2   ...";

// Reads the sectors [start, end) of a device in chunks of 1024 sectors (the last one shorter) and
// visits every sector, in order, with its absolute number. Unreadable sectors are read past and
// visited as zeros. Shows the sector of each chunk and advances the bar after it; a stop request
// ends the scan between chunks. Returns false (after telling the person) when the medium ended or
// went away before `end`: the range was not searched whole.
using SectorVisitor = std::function<void(std::uint64_t sector, std::span<const std::byte> bytes)>;
bool ScanSectors(Source& device, std::uint64_t start, std::uint64_t end, Ui& ui, ProgressBar& progress,
                 std::stop_token stop, const SectorVisitor& visit);

}  // namespace pellora
