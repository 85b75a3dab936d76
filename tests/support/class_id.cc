// The class-identifier rule through OpenSSL's one-shot digest.
#include "class_id.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace testsupport {

// Hashes the id in one call and overwrites six bits of the result, so equal ids give equal
// identifiers.
std::array<uint8_t, 16> generateDeterministicUID(std::string_view id) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(id.data(), id.size(), digest, &size, EVP_md5(), nullptr) != 1 || size != 16) {
    throw std::runtime_error("class id: MD5 digest unavailable");
  }
  std::array<uint8_t, 16> cid;
  for (size_t i = 0; i < cid.size(); ++i) cid[i] = digest[i];
  // The low four bits survive: 0xA7 becomes 0x47.
  cid[6] = static_cast<uint8_t>((cid[6] & 0x0F) | 0x40);
  // The low six bits survive: 0xFF becomes 0xBF.
  cid[8] = static_cast<uint8_t>((cid[8] & 0x3F) | 0x80);
  return cid;
}

}  // namespace testsupport
