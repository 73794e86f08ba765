#include "storage/ewf_source.hpp"

#include <libewf.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace pellora {

namespace {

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
};

bool IsEwfFile(const std::filesystem::path& file) {
  // "EVF" 09 0D 0A FF 00 (EWF-E01) or "LVF" (logical evidence, not a disk: refused later).
  static constexpr unsigned char kSignature[] = {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00};
  std::ifstream in(file, std::ios::binary);
  char head[sizeof kSignature] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

std::unique_ptr<EwfSource> EwfSource::Open(const std::filesystem::path& first, std::string* why) {
  const auto fail = [&](std::string reason) -> std::unique_ptr<EwfSource> {
    if (why != nullptr) *why = "The E01 image \"" + first.string() + "\" cannot be read: " + reason + ".";
    return nullptr;
  };
  libewf_error_t* error = nullptr;
  char** names = nullptr;
  int count = 0;
  const std::string name = first.string();
  if (libewf_glob(name.c_str(), name.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1)
    return fail(TakeError(error));
  auto source = std::unique_ptr<EwfSource>(new EwfSource());
  source->handle_ = std::make_unique<Handle>();
  int opened = libewf_handle_initialize(&source->handle_->handle, &error);
  if (opened == 1) opened = libewf_handle_open(source->handle_->handle, names, count, LIBEWF_OPEN_READ, &error);
  libewf_glob_free(names, count, nullptr);
  if (opened != 1) return fail(TakeError(error));
  size64_t size = 0;
  if (libewf_handle_get_media_size(source->handle_->handle, &size, &error) != 1) return fail(TakeError(error));
  source->size_ = size;
  return source;
}

EwfSource::~EwfSource() = default;

ReadOutcome EwfSource::ReadDirect(std::uint64_t offset, std::span<std::byte> out) {
  libewf_error_t* error = nullptr;
  const ssize_t read =
      libewf_handle_read_random(handle_->handle, out.data(), out.size(), static_cast<off64_t>(offset), &error);
  if (read < 0) {
    libewf_error_free(&error);
    return {.ok = false, .bytes = 0, .error = EIO};
  }
  return {.ok = true, .bytes = static_cast<std::size_t>(read), .error = 0};
}

const std::vector<std::byte>* EwfSource::Block(std::uint64_t start) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->start != start) continue;
    cache_.splice(cache_.begin(), cache_, it);
    return &cache_.front().bytes;
  }
  Cached block{start, std::vector<std::byte>(static_cast<std::size_t>(std::min(kBlockBytes, size_ - start)))};
  const ReadOutcome read = ReadDirect(start, block.bytes);
  if (!read.ok) return nullptr;  // not kept: the next read tries the drive again
  block.bytes.resize(read.bytes);
  cache_.push_front(std::move(block));
  if (cache_.size() > kCachedBlocks) cache_.pop_back();
  return &cache_.front().bytes;
}

ReadOutcome EwfSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= size_ || out.empty()) return {.ok = true, .bytes = 0, .error = 0};
  const std::lock_guard lock(mutex_);
  if (out.size() >= kBlockBytes) return ReadDirect(offset, out);
  ReadOutcome outcome{.ok = true, .bytes = 0, .error = 0};
  while (outcome.bytes < out.size() && offset + outcome.bytes < size_) {
    const std::uint64_t at = offset + outcome.bytes;
    const std::uint64_t start = at / kBlockBytes * kBlockBytes;
    const std::vector<std::byte>* block = Block(start);
    if (block == nullptr) {
      // An unreadable block: what lies in it is read on its own, so one bad chunk fails alone.
      const ReadOutcome direct = ReadDirect(at, out.subspan(outcome.bytes));
      return {.ok = direct.ok, .bytes = outcome.bytes + direct.bytes, .error = direct.error};
    }
    const std::uint64_t inside = at - start;
    if (inside >= block->size()) break;
    const auto take =
        static_cast<std::size_t>(std::min<std::uint64_t>(block->size() - inside, out.size() - outcome.bytes));
    std::memcpy(out.data() + outcome.bytes, block->data() + inside, take);
    outcome.bytes += take;
  }
  return outcome;
}

}  // namespace pellora
