// The JPEG check on the photos of a carving benchmark image: how fast it decodes them, and what it
// says of them. usage: bench-jpeg-check IMAGE MANIFEST   (the manifest's "offset length jpg" lines)

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rebuild/jpeg_check.hpp"

// The manifest's jpg lines pick the photos, and all of them are read into memory first. The timed
// span then covers only CheckJpeg, and reports the clean count with throughput by CPU time and by
// wall time.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench-jpeg-check IMAGE MANIFEST\n";
    return 2;
  }
  std::ifstream image(argv[1], std::ios::binary);
  std::ifstream manifest(argv[2]);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> photos;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string kind;
    // Lines that do not parse as an offset, a length and a kind, and lines of other kinds, are
    // skipped.
    if (fields >> offset >> length >> kind && kind == "jpg") photos.emplace_back(offset, length);
  }
  std::vector<std::vector<std::byte>> files;
  std::uint64_t total = 0;
  for (const auto& [offset, length] : photos) {
    std::vector<std::byte> bytes(length);
    image.seekg(static_cast<std::streamoff>(offset));
    image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    total += length;
    files.push_back(std::move(bytes));
  }
  std::uint64_t clean = 0;
  const auto wall = std::chrono::steady_clock::now();
  // std::clock gives the CPU time of this process, which leaves out time spent waiting while other
  // work holds the machine.
  const std::clock_t cpu = std::clock();
  for (const auto& file : files)
    if (pellora::CheckJpeg(file).outcome == pellora::JpegOutcome::kClean) ++clean;
  const double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::cout << files.size() << " photos, " << total / 1048576.0 << " MiB: " << clean << " clean; "
            << total / 1048576.0 / cpu_seconds << " MiB/s of CPU time (" << cpu_seconds << " s), "
            << total / 1048576.0 / wall_seconds << " MiB/s wall\n";
  return 0;
}
