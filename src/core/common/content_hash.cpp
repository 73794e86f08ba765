/*
 * Feeds every added span to an MD5 and a SHA-256 context at once, and turns both into lower-case
 * hex the first time either digest is asked for. Finish runs only once and stores both texts;
 * after that Add ignores its input, so later calls to Md5 or Sha256 return the same stored
 * strings.
 */
#include "common/content_hash.hpp"

#include <openssl/evp.h>

#include <array>

namespace pellora {

struct ContentHash::State {
  // Owns one OpenSSL digest context; copying is deleted so that no two objects free the same
  // context.
  struct Digest {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    explicit Digest(const EVP_MD* type) { EVP_DigestInit_ex(context, type, nullptr); }
    ~Digest() { EVP_MD_CTX_free(context); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    // The digest in lower-case hex.
    std::string Final() {
      static constexpr char kDigits[] = "0123456789abcdef";
      std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
      unsigned int length = 0;
      EVP_DigestFinal_ex(context, digest.data(), &length);
      std::string text;
      // Each byte becomes two hex digits, high nibble first: 0xA7 gives "a7", so a SHA-256 of 32
      // bytes yields 64 characters.
      for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kDigits[digest[i] >> 4]);
        text.push_back(kDigits[digest[i] & 0x0F]);
      }
      return text;
    }
  };

  Digest md5{EVP_md5()};
  Digest sha256{EVP_sha256()};
  bool finished = false;
  std::string md5_hex;
  std::string sha256_hex;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) {}
ContentHash::~ContentHash() = default;
ContentHash::ContentHash(ContentHash&&) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&&) noexcept = default;

void ContentHash::Add(std::span<const std::byte> bytes) {
  if (state_->finished || bytes.empty()) return;
  EVP_DigestUpdate(state_->md5.context, bytes.data(), bytes.size());
  EVP_DigestUpdate(state_->sha256.context, bytes.data(), bytes.size());
}

void ContentHash::Finish() {
  if (state_->finished) return;
  state_->finished = true;
  state_->md5_hex = state_->md5.Final();
  state_->sha256_hex = state_->sha256.Final();
}

std::string ContentHash::Md5() {
  Finish();
  return state_->md5_hex;
}

std::string ContentHash::Sha256() {
  Finish();
  return state_->sha256_hex;
}

}  // namespace pellora
