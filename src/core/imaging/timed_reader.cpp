/*
 * Runs each read of a Source on one worker thread and lets the caller wait only up to a limit.
 * Caller and worker meet through Shared under one mutex and condition variable. Read posts offset
 * and length and sets requested, and the worker reads into the page-aligned buffer, stores the
 * outcome and sets done. After one timeout the reader is marked hung, and every later Read fails
 * at once with ETIMEDOUT.
 */
#include "imaging/timed_reader.hpp"

#include "common/page_aligned_buffer.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>

namespace pellora {

struct TimedReader::Shared {
  std::shared_ptr<Source> source;
  // Page-aligned: the kernel copies from its cache into such a buffer much faster.
  PageAlignedBytes buffer;
  std::size_t capacity = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
  bool done = false;
  bool quit = false;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  ReadOutcome outcome;
};

TimedReader::TimedReader(std::shared_ptr<Source> source, std::size_t max_read_bytes)
    : shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->buffer = PageAlignedBuffer(max_read_bytes);
  shared_->capacity = max_read_bytes;
  // The worker holds its own shared_ptr to Shared, so the source and buffer stay alive after the
  // thread is detached.
  thread_ = std::thread([shared = shared_] {
    std::unique_lock lock(shared->mutex);
    for (;;) {
      shared->changed.wait(lock, [&] { return shared->requested || shared->quit; });
      // Quit ends the worker only when no read is pending; a request posted before quit is served
      // first.
      if (!shared->requested) return;
      const std::uint64_t offset = shared->offset;
      const std::span<std::byte> out(shared->buffer.get(), shared->length);
      // The lock is released during the read so that Read's wait_for can time out while the drive
      // hangs.
      lock.unlock();
      const ReadOutcome outcome = shared->source->ReadAt(offset, out);
      lock.lock();
      shared->outcome = outcome;
      shared->requested = false;
      shared->done = true;
      shared->changed.notify_all();
    }
  });
}

TimedReader::~TimedReader() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->changed.notify_all();
  if (hung_) {
    thread_.detach();  // it ends by itself once the drive answers
  } else {
    thread_.join();
  }
}

TimedReader::Result TimedReader::Read(std::uint64_t offset, std::size_t length, std::chrono::milliseconds limit) {
  if (hung_) return {.outcome = {.ok = false, .bytes = 0, .error = ETIMEDOUT}, .timed_out = true, .bytes = {}};
  if (length > shared_->capacity) throw std::invalid_argument("TimedReader: a read longer than its buffer");
  std::unique_lock lock(shared_->mutex);
  shared_->offset = offset;
  shared_->length = length;
  shared_->done = false;
  shared_->requested = true;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_for(lock, limit, [&] { return shared_->done; })) {
    hung_ = true;
    return {.outcome = {.ok = false, .bytes = 0, .error = ETIMEDOUT}, .timed_out = true, .bytes = {}};
  }
  const ReadOutcome outcome = shared_->outcome;
  // bytes views the shared buffer, which the next Read overwrites.
  return {.outcome = outcome, .bytes = std::span<const std::byte>(shared_->buffer.get(), outcome.bytes)};
}

}  // namespace pellora
