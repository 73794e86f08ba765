// Reads of a drive on a thread of their own, so that a read the drive never answers cannot hold the run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "storage/source.hpp"

namespace pellora {

// The caller waits a limited time for each read, and no longer than until a stop. A read that
// outlives the wait stays with its thread, which is let go: it owns its buffer and the source, so
// when the drive answers at last (or the program ends) nothing it touches has gone away. The next
// read starts on a new thread.
class TimedReader {
 public:
  TimedReader(std::shared_ptr<Source> source, std::size_t max_read_bytes);
  ~TimedReader();
  TimedReader(const TimedReader&) = delete;
  TimedReader& operator=(const TimedReader&) = delete;

  struct Result {
    ReadOutcome outcome;
    bool timed_out = false;            // the drive did not answer in time
    bool stopped = false;              // a stop came first
    std::span<const std::byte> bytes;  // what was read, valid until the next read
  };
  // length is at most max_read_bytes.
  Result Read(std::uint64_t offset, std::size_t length, std::chrono::milliseconds limit, std::stop_token stop = {});
  // Reads given up on that the drive has not answered yet.
  int Stuck() const { return stuck_->load(); }

 private:
  struct Worker;
  std::shared_ptr<Source> source_;
  std::size_t capacity_;
  std::shared_ptr<std::atomic<int>> stuck_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<Worker> worker_;
};

}  // namespace pellora
