// Reads of a drive on a thread of their own, so that a read the drive never answers cannot hold the run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "storage/source.hpp"

namespace pellora {

// The caller waits a limited time for each read. A read that outlives it stays on its thread,
// which is let go: it owns its buffer and the source, so when the drive answers at last (or the
// program ends) nothing it touches has gone away. After a read has timed out the reader takes no
// more reads.
class TimedReader {
 public:
  TimedReader(std::shared_ptr<Source> source, std::size_t max_read_bytes);
  ~TimedReader();
  TimedReader(const TimedReader&) = delete;
  TimedReader& operator=(const TimedReader&) = delete;

  struct Result {
    ReadOutcome outcome;
    bool timed_out = false;
    std::span<const std::byte> bytes;  // what was read, valid until the next read
  };
  // length is at most max_read_bytes.
  Result Read(std::uint64_t offset, std::size_t length, std::chrono::milliseconds limit);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool hung_ = false;
};

}  // namespace pellora
