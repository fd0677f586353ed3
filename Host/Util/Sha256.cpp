// SHA-256 through OpenSSL's EVP digest functions.
#include "Host/Util/Sha256.h"

#include <openssl/evp.h>

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
  // A null context from a failed allocation never reaches OpenSSL; m_ok then stays false, which
  // turns Add into a no-op and HexDigest into an empty text.
  m_ok = m_context && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_context); }

void Sha256::Add(std::string_view piece) {
  if (m_ok) m_ok = EVP_DigestUpdate(m_context, piece.data(), piece.size()) == 1;
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!m_ok || EVP_DigestFinal_ex(m_context, digest, &length) != 1) return {};
  // Further Add calls are ignored and a second HexDigest gives an empty text.
  m_ok = false;   // a context is final once read
  static char const Hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0xa3 becomes "a3".
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 0xf];
  }
  return text;
}

std::string Sha256::Of(std::string_view bytes) {
  Sha256 hash;
  hash.Add(bytes);
  return hash.HexDigest();
}
