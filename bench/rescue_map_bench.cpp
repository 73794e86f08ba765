// The rescue map as imaging uses it: loading a map file, a progress report, a change of the map.
// usage: bench-rescue-map MAPFILE
// Prints the time and peak memory of loading the map, the cost of one progress report (a copy of
// the map's picture and the running totals) against a copy of the whole map (what a report cost
// when it carried the map), and the cost of one change of a block's status.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>

#include "storage/map_text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pellora;
  if (argc != 2) {
    std::cerr << "usage: bench-rescue-map MAPFILE\n";
    return 2;
  }
  auto started = Clock::now();
  MapFileRead read = ReadMapFile(argv[1]);
  const double load = Seconds(started);
  if (!read.map) {
    std::cerr << read.error << '\n';
    return 1;
  }
  RescueMap& map = *read.map;
  std::printf("load: %zu blocks in %.2f s, peak %.0f MiB\n", map.BlockCount(), load, PeakKib() / 1024.0);

  map.KeepPicture(2048);
  // A report now: the totals and a copy of the picture.
  constexpr int kReports = 1000;
  std::uint64_t sink = 0;
  started = Clock::now();
  for (int i = 0; i < kReports; ++i) {
    const auto picture = std::make_shared<const MapPicture>(*map.Picture());
    sink += picture->Cells() + map.Bytes(BlockStatus::kFinished) + map.Bytes(BlockStatus::kBadSector);
  }
  const double report = Seconds(started) / kReports;
  // A report as it was: a copy of the whole map.
  started = Clock::now();
  constexpr int kCopies = 3;
  for (int i = 0; i < kCopies; ++i) {
    const auto copy = std::make_shared<const RescueMap>(map);
    sink += copy->BlockCount();
  }
  const double copy = Seconds(started) / kCopies;
  std::printf("report: %.1f us (a copy of the whole map: %.1f ms; ratio %.0f)\n", report * 1e6, copy * 1e3,
              copy / report);

  // Changes as a pass makes them: a sector of a random block read.
  std::mt19937_64 random(27);
  constexpr int kChanges = 200000;
  const std::uint64_t sectors = map.Extent() / 512;
  started = Clock::now();
  for (int i = 0; i < kChanges; ++i) {
    const std::uint64_t at = random() % sectors * 512;
    map.Set(at, 512, i % 2 == 0 ? BlockStatus::kFinished : BlockStatus::kBadSector);
  }
  std::printf("change: %.2f us per change of a sector's status (%zu blocks)\n", Seconds(started) / kChanges * 1e6,
              map.BlockCount());
  return sink == 0 ? 1 : 0;
}
