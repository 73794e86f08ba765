#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace pellora {

// MD5 and SHA-256 of a file's bytes, taken as they are written, so that a report never reads a
// written file again to learn them.
class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(ContentHash&&) noexcept;
  ContentHash& operator=(ContentHash&&) noexcept;

  void Add(std::span<const std::byte> bytes);
  // The digests of everything added, in lower-case hex. Once asked, the hash takes no more bytes.
  std::string Md5();
  std::string Sha256();

 private:
  void Finish();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pellora
