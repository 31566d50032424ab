// The closing key's own text checks and the request digest: pure functions that the request
// readers use too, kept apart from the key table so they link without the database.
#include <openssl/evp.h>

#include "closing/closing_keys.h"
#include "core/error.h"

namespace zel {

namespace {

constexpr size_t kMostKeyCharacters = 64;

}  // namespace

bool valid_closing_key(const std::string& key) {
  if (key.empty() || key.size() > kMostKeyCharacters) return false;
  for (const char c : key) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string request_digest(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw Error("cannot compute the digest of the closing request");
  }
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

}  // namespace zel
