#include "storage/ewf_source.hpp"

#include <libewf.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <stop_token>
#include <thread>

namespace pellora {

namespace {

constexpr unsigned kReadAheadThreads = 2;

// The library's own words for what went wrong, freed with it.
std::string TakeError(libewf_error_t*& error) {
  if (error == nullptr) return "unknown error";
  char text[512] = {};
  libewf_error_sprint(error, text, sizeof text);
  libewf_error_free(&error);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.pop_back();
  return message;
}

}  // namespace

struct EwfSource::Handle {
  libewf_handle_t* handle = nullptr;
  ~Handle() {
    if (handle == nullptr) return;
    libewf_handle_close(handle, nullptr);
    libewf_handle_free(&handle, nullptr);
  }

  // Every segment of the image whose first segment is `first`, opened for reading; nullptr with
  // the library's words in *reason when they cannot be.
  static std::unique_ptr<Handle> Open(const std::filesystem::path& first, std::string* reason) {
    libewf_error_t* error = nullptr;
    char** names = nullptr;
    int count = 0;
    const std::string name = first.string();
    if (libewf_glob(name.c_str(), name.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1) {
      *reason = TakeError(error);
      return nullptr;
    }
    auto opened = std::make_unique<Handle>();
    int done = libewf_handle_initialize(&opened->handle, &error);
    if (done == 1) done = libewf_handle_open(opened->handle, names, count, LIBEWF_OPEN_READ, &error);
    libewf_glob_free(names, count, nullptr);
    if (done != 1) {
      *reason = TakeError(error);
      return nullptr;
    }
    return opened;
  }
};

// Reads ahead of a scan on threads of its own, each through a handle of its own (a handle of the
// library serves one caller at a time). What they read is handed out only when every byte was read
// and no handle of theirs has met a chunk that failed its checksum: from the first such chunk on,
// every read goes through the source's own handle again, which is where bad chunks are told apart.
class EwfSource::ReadAhead {
 public:
  // One thread for each handle given.
  explicit ReadAhead(std::vector<std::unique_ptr<Handle>> handles) : handles_(std::move(handles)) {
    for (const auto& handle : handles_)
      threads_.emplace_back([this, reader = handle.get()](std::stop_token stop) { Run(stop, *reader); });
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() {
    for (std::jthread& thread : threads_) thread.request_stop();
    threads_.clear();  // joined before the handles and the slots go
  }

  // Puts the bytes of [offset, offset + out.size()) into out when they were read ahead; false
  // when they were not (the caller reads them itself). What was read ahead before them is dropped.
  bool Take(std::uint64_t offset, std::span<std::byte> out) {
    std::unique_lock lock(mutex_);
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const Slot& slot) { return slot.offset == offset && slot.size == out.size(); });
    if (it == slots_.end() || it->state == State::kWanted) {
      // Not begun (or not asked for): read now by the caller rather than waited for.
      slots_.erase(slots_.begin(), it == slots_.end() ? it : std::next(it));
      return false;
    }
    Slot& slot = *it;
    changed_.wait(lock, [&] { return slot.state == State::kReady; });
    const bool usable = slot.whole && trusted_;
    if (usable) std::memcpy(out.data(), slot.bytes.get(), out.size());
    slots_.erase(slots_.begin(), std::next(it));
    return usable;
  }

  // A scan read `size` bytes ending at `end`: the next reads of that size are asked for, up to the
  // end of the image.
  void After(std::uint64_t end, std::size_t size, std::uint64_t image_size) {
    const std::lock_guard lock(mutex_);
    if (!trusted_) return;
    while (!slots_.empty() && slots_.front().offset < end) slots_.pop_front();
    for (std::uint64_t next = end; next < image_size && slots_.size() < kDepth; next += size) {
      if (std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.offset == next; })) continue;
      slots_.push_back({.offset = next, .size = size, .state = State::kWanted, .whole = false, .bytes = nullptr});
    }
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kDepth = 6;  // reads ahead of the one being worked on
  enum class State { kWanted, kReading, kReady };
  struct Slot {
    std::uint64_t offset = 0;
    std::size_t size = 0;
    State state = State::kWanted;
    bool whole = false;                  // every byte was read
    std::unique_ptr<std::byte[]> bytes;  // size bytes, not cleared first: every one is read or unused
  };

  void Run(std::stop_token stop, Handle& handle) {
    std::unique_lock lock(mutex_);
    while (true) {
      const auto wanted = [&] {
        return std::find_if(slots_.begin(), slots_.end(),
                            [](const Slot& slot) { return slot.state == State::kWanted; });
      };
      if (!changed_.wait(lock, stop, [&] { return wanted() != slots_.end(); })) return;
      auto it = wanted();
      it->state = State::kReading;
      const std::uint64_t offset = it->offset;
      const std::size_t size = it->size;
      auto bytes = std::make_unique_for_overwrite<std::byte[]>(size);
      lock.unlock();
      libewf_error_t* error = nullptr;
      const ssize_t read =
          libewf_handle_read_random(handle.handle, bytes.get(), size, static_cast<off64_t>(offset), &error);
      if (read < 0) libewf_error_free(&error);
      std::uint32_t bad = 0;
      const bool counted = libewf_handle_get_number_of_checksum_errors(handle.handle, &bad, nullptr) == 1;
      lock.lock();
      if (!counted || bad != 0) trusted_ = false;
      // The caller may have dropped the slot meanwhile: then the bytes are not wanted.
      it = std::find_if(slots_.begin(), slots_.end(),
                        [&](const Slot& slot) { return slot.offset == offset && slot.state == State::kReading; });
      if (it != slots_.end()) {
        it->whole = read >= 0 && static_cast<std::size_t>(read) == size;
        it->bytes = std::move(bytes);
        it->state = State::kReady;
      }
      changed_.notify_all();
    }
  }

  std::vector<std::unique_ptr<Handle>> handles_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Slot> slots_;             // by offset, ascending
  bool trusted_ = true;                // false once a handle met a chunk that failed its checksum
  std::vector<std::jthread> threads_;  // last: they start once the members they use are there
};

bool IsEwfFile(const std::filesystem::path& file) {
  // "EVF" 09 0D 0A FF 00 (EWF-E01) or "LVF" (logical evidence, not a disk: refused later).
  static constexpr unsigned char kSignature[] = {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00};
  std::ifstream in(file, std::ios::binary);
  char head[sizeof kSignature] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

std::vector<std::filesystem::path> EwfSegmentFiles(const std::filesystem::path& first) {
  std::vector<std::filesystem::path> segments;
  char** names = nullptr;
  int count = 0;
  const std::string name = first.string();
  if (libewf_glob(name.c_str(), name.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, nullptr) != 1) return segments;
  for (int i = 0; i < count; ++i) segments.emplace_back(names[i]);
  libewf_glob_free(names, count, nullptr);
  return segments;
}

std::unique_ptr<EwfSource> EwfSource::Open(const std::filesystem::path& first, std::string* why) {
  const auto fail = [&](std::string reason) -> std::unique_ptr<EwfSource> {
    if (why != nullptr) *why = "The E01 image \"" + first.string() + "\" cannot be read: " + reason + ".";
    return nullptr;
  };
  std::string reason;
  auto source = std::unique_ptr<EwfSource>(new EwfSource());
  source->handle_ = Handle::Open(first, &reason);
  if (!source->handle_) return fail(reason);
  source->first_ = first;
  libewf_error_t* error = nullptr;
  size64_t size = 0;
  if (libewf_handle_get_media_size(source->handle_->handle, &size, &error) != 1) return fail(TakeError(error));
  source->size_ = size;
  std::uint32_t sector_bytes = 0;
  if (libewf_handle_get_bytes_per_sector(source->handle_->handle, &sector_bytes, nullptr) == 1 && sector_bytes > 0)
    source->sector_bytes_ = sector_bytes;
  // The bytes of a bad chunk are not the card's: zeros rather than what the library made of them.
  libewf_handle_set_read_zero_chunk_on_error(source->handle_->handle, 1, nullptr);
  if (libewf_handle_segment_files_corrupted(source->handle_->handle, nullptr) == 1)
    source->damage_ = "The E01 image \"" + first.string() +
                      "\" is damaged: a segment file is missing or cut short. The sectors it should hold cannot be "
                      "read: searches go on past them, and files that lie in them are saved as damaged.";
  // Reading ahead trusts the library's checksum count to tell bad bytes; a missing segment need
  // not raise it, so a damaged set is read through the one handle that cuts reads before them.
  source->read_ahead_tried_ = !source->damage_.empty();
  return source;
}

EwfSource::~EwfSource() = default;

ReadOutcome EwfSource::ReadDirect(std::uint64_t offset, std::span<std::byte> out) {
  return ClipAtBad(offset, ReadRaw(offset, out));
}

ReadOutcome EwfSource::ReadRaw(std::uint64_t offset, std::span<std::byte> out) {
  libewf_error_t* error = nullptr;
  const ssize_t read =
      libewf_handle_read_random(handle_->handle, out.data(), out.size(), static_cast<off64_t>(offset), &error);
  NoteBadChunks();
  if (read < 0) {
    libewf_error_free(&error);
    return {.ok = false, .bytes = 0, .error = EIO};
  }
  return {.ok = true, .bytes = static_cast<std::size_t>(read), .error = 0};
}

void EwfSource::NoteBadChunks() {
  std::uint32_t count = 0;
  if (libewf_handle_get_number_of_checksum_errors(handle_->handle, &count, nullptr) != 1) return;
  // The library joins a bad chunk to the range of its neighbour, so a range it told before may have
  // grown without the count changing: the ranges are taken again (of a very long list, the newest).
  constexpr std::uint32_t kRangesTakenWhole = 4096;
  const std::uint32_t from = count <= kRangesTakenWhole ? 0 : (bad_seen_ > 0 ? bad_seen_ - 1 : 0);
  bad_seen_ = count;
  for (std::uint32_t index = from; index < count; ++index) {
    std::uint64_t first = 0;
    std::uint64_t sectors = 0;
    if (libewf_handle_get_checksum_error(handle_->handle, index, &first, &sectors, nullptr) != 1) continue;
    if (first > size_ / sector_bytes_ || sectors == 0) continue;
    const std::uint64_t begin = first * sector_bytes_;
    const std::uint64_t end = begin + std::min(sectors, (size_ - begin) / sector_bytes_ + 1) * sector_bytes_;
    // Kept sorted and apart, so that a read looks up the first range that may meet it.
    auto at = std::lower_bound(bad_.begin(), bad_.end(), std::make_pair(begin, std::uint64_t{0}));
    if (at != bad_.begin() && std::prev(at)->second >= begin) --at;
    std::uint64_t low = begin;
    std::uint64_t high = end;
    auto last = at;
    while (last != bad_.end() && last->first <= high) {
      low = std::min(low, last->first);
      high = std::max(high, last->second);
      ++last;
    }
    at = bad_.erase(at, last);
    bad_.insert(at, {low, high});
  }
}

ReadOutcome EwfSource::ClipAtBad(std::uint64_t offset, ReadOutcome outcome) const {
  if (bad_.empty() || outcome.bytes == 0) return outcome;
  const std::uint64_t end = offset + outcome.bytes;
  // The first range that ends after offset.
  auto it = std::upper_bound(
      bad_.begin(), bad_.end(), offset,
      [](std::uint64_t at, const std::pair<std::uint64_t, std::uint64_t>& range) { return at < range.second; });
  if (it == bad_.end() || it->first >= end) return outcome;
  const std::uint64_t good = it->first > offset ? it->first - offset : 0;
  return {.ok = false, .bytes = static_cast<std::size_t>(good), .error = EIO};
}

ReadOutcome EwfSource::ReadLarge(std::uint64_t offset, std::span<std::byte> out) {
  const bool follows = offset == last_large_end_;
  last_large_end_ = offset + out.size();
  if (follows && !read_ahead_ && !read_ahead_tried_) {
    // A scan: handles of their own for the threads that read ahead, two of them so that both
    // cores decompress (without any, reads go on as before).
    read_ahead_tried_ = true;
    std::vector<std::unique_ptr<Handle>> handles;
    std::string reason;
    for (unsigned i = 0; i < std::clamp(std::thread::hardware_concurrency(), 1u, kReadAheadThreads); ++i)
      if (auto handle = Handle::Open(first_, &reason)) handles.push_back(std::move(handle));
    if (!handles.empty()) read_ahead_ = std::make_unique<ReadAhead>(std::move(handles));
  }
  if (!read_ahead_) return ReadDirect(offset, out);
  const std::uint64_t end = offset + out.size();
  const ReadOutcome outcome = read_ahead_->Take(offset, out)
                                  ? ClipAtBad(offset, {.ok = true, .bytes = out.size(), .error = 0})
                                  : ReadDirect(offset, out);
  read_ahead_->After(end, out.size(), size_);
  return outcome;
}

const std::vector<std::byte>* EwfSource::Block(std::uint64_t start) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->start != start) continue;
    cache_.splice(cache_.begin(), cache_, it);
    return &cache_.front().bytes;
  }
  Cached block{start, std::vector<std::byte>(static_cast<std::size_t>(std::min(kBlockBytes, size_ - start)))};
  // Kept whole, bad chunks included: every read from the cache is cut before them.
  const ReadOutcome read = ReadRaw(start, block.bytes);
  if (!read.ok) return nullptr;  // not kept: the next read tries the drive again
  block.bytes.resize(read.bytes);
  cache_.push_front(std::move(block));
  if (cache_.size() > kCachedBlocks) cache_.pop_back();
  return &cache_.front().bytes;
}

ReadOutcome EwfSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= size_ || out.empty()) return {.ok = true, .bytes = 0, .error = 0};
  const std::lock_guard lock(mutex_);
  if (out.size() >= kBlockBytes) return ReadLarge(offset, out);
  ReadOutcome outcome{.ok = true, .bytes = 0, .error = 0};
  while (outcome.bytes < out.size() && offset + outcome.bytes < size_) {
    const std::uint64_t at = offset + outcome.bytes;
    const std::uint64_t start = at / kBlockBytes * kBlockBytes;
    const std::vector<std::byte>* block = Block(start);
    if (block == nullptr) {
      // An unreadable block: what lies in it is read on its own, so one bad chunk fails alone.
      const ReadOutcome direct = ReadDirect(at, out.subspan(outcome.bytes));
      const ReadOutcome whole{.ok = direct.ok, .bytes = outcome.bytes + direct.bytes, .error = direct.error};
      return ClipAtBad(offset, whole);
    }
    const std::uint64_t inside = at - start;
    if (inside >= block->size()) break;
    const auto take =
        static_cast<std::size_t>(std::min<std::uint64_t>(block->size() - inside, out.size() - outcome.bytes));
    std::memcpy(out.data() + outcome.bytes, block->data() + inside, take);
    outcome.bytes += take;
  }
  // A block keeps the bytes of a bad chunk it holds; they are never handed out.
  return ClipAtBad(offset, outcome);
}

}  // namespace pellora
