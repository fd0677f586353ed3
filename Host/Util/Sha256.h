// SHA-256 of bytes given piece by piece (OpenSSL), as lower-case hex: the
// content hash a project keeps for its model file and serves as its ETag.
#pragma once

#include <string>
#include <string_view>

struct evp_md_ctx_st;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256 const&) = delete;
  Sha256& operator=(Sha256 const&) = delete;

  void Add(std::string_view piece);
  // The 64 hex digits of what was added; empty when OpenSSL failed.
  std::string HexDigest();

  static std::string Of(std::string_view bytes);

 private:
  evp_md_ctx_st* m_context;
  bool m_ok;
};
