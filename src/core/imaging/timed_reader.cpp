#include "imaging/timed_reader.hpp"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/page_aligned_buffer.hpp"

namespace pellora {

// What a reading thread and the caller share; the thread keeps it alive after the caller gave up.
struct TimedReaderShared {
  std::shared_ptr<Source> source;
  std::shared_ptr<std::atomic<int>> stuck;
  PageAlignedBytes buffer;
  std::mutex mutex;
  std::condition_variable_any changed;
  bool requested = false;
  bool done = false;
  bool quit = false;
  bool abandoned = false;  // the caller gave up on the read under way
  std::uint64_t offset = 0;
  std::size_t length = 0;
  ReadOutcome outcome;
};

struct TimedReader::Worker {
  std::shared_ptr<TimedReaderShared> shared;
  std::thread thread;
};

TimedReader::TimedReader(std::shared_ptr<Source> source, std::size_t max_read_bytes)
    : source_(std::move(source)), capacity_(max_read_bytes) {}

TimedReader::~TimedReader() {
  if (!worker_) return;
  {
    const std::lock_guard lock(worker_->shared->mutex);
    worker_->shared->quit = true;
  }
  worker_->shared->changed.notify_all();
  worker_->thread.join();  // not reading: a read given up on took its thread with it
}

TimedReader::Result TimedReader::Read(std::uint64_t offset, std::size_t length, std::chrono::milliseconds limit,
                                      std::stop_token stop) {
  if (length > capacity_) throw std::invalid_argument("TimedReader: a read longer than its buffer");
  if (!worker_) {
    auto shared = std::make_shared<TimedReaderShared>();
    shared->source = source_;
    shared->stuck = stuck_;
    shared->buffer = PageAlignedBuffer(capacity_);
    worker_ = std::make_unique<Worker>();
    worker_->shared = shared;
    worker_->thread = std::thread([shared] {
      std::unique_lock lock(shared->mutex);
      for (;;) {
        shared->changed.wait(lock, [&] { return shared->requested || shared->quit; });
        if (!shared->requested) return;
        const std::uint64_t at = shared->offset;
        const std::span<std::byte> out(shared->buffer.get(), shared->length);
        lock.unlock();
        const ReadOutcome outcome = shared->source->ReadAt(at, out);
        lock.lock();
        if (shared->abandoned) {
          --*shared->stuck;  // answered at last; nobody waits for it any more
          return;
        }
        shared->outcome = outcome;
        shared->requested = false;
        shared->done = true;
        shared->changed.notify_all();
      }
    });
  }
  TimedReaderShared& shared = *worker_->shared;
  std::unique_lock lock(shared.mutex);
  shared.offset = offset;
  shared.length = length;
  shared.done = false;
  shared.requested = true;
  shared.changed.notify_all();
  const bool answered = shared.changed.wait_for(lock, stop, limit, [&] { return shared.done; });
  if (!answered) {
    // The read stays with its thread; the next one gets a thread of its own.
    shared.abandoned = true;
    ++*stuck_;
    lock.unlock();
    worker_->thread.detach();
    worker_.reset();
    const bool stopped = stop.stop_requested();
    return {.outcome = {.ok = false, .bytes = 0, .error = stopped ? ECANCELED : ETIMEDOUT},
            .timed_out = !stopped,
            .stopped = stopped,
            .bytes = {}};
  }
  const ReadOutcome outcome = shared.outcome;
  return {.outcome = outcome, .bytes = std::span<const std::byte>(shared.buffer.get(), outcome.bytes)};
}

}  // namespace pellora
