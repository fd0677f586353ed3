// The server's access rules.
#include "Host/Http/AccessRules.h"

#include <sys/random.h>

#include <cstdint>

// Decides from a request's headers whether it may be served. The constructor builds the accepted
// Host values once, so the later checks are plain comparisons, exact in case and port, and change
// no state, which lets several threads run them at once. IsOwnOrigin compares against the host it
// is handed, so its answer means something only after IsOwnHost has accepted that host.
AccessRules::AccessRules(std::string bindAddress, int port, std::string token) : m_token(std::move(token)) {
  std::string const suffix = ":" + std::to_string(port);
  // An IPv6 address appears in brackets in a Host header.
  if (bindAddress.find(':') != std::string::npos) bindAddress = "[" + bindAddress + "]";
  for (std::string const& name : {bindAddress, std::string("localhost"), std::string("127.0.0.1")}) {
    m_hosts.push_back(name + suffix);
    if (port == 80) m_hosts.push_back(name);   // browsers leave the default port out
  }
}

bool AccessRules::IsOwnHost(std::string const& host) const {
  for (std::string const& own : m_hosts)
    if (host == own) return true;
  return false;
}

bool AccessRules::IsOwnOrigin(std::string const& origin, std::string const& host) const {
  return origin.empty() || origin == "http://" + host;
}

bool AccessRules::HasToken(std::string const& authorization) const {
  std::string const prefix = "Bearer ";
  // An empty token accepts no request. Equal lengths are required first because the loop below
  // indexes both strings with the same i.
  if (m_token.empty() || authorization.size() != prefix.size() + m_token.size()) return false;
  if (authorization.compare(0, prefix.size(), prefix) != 0) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < m_token.size(); ++i)
    difference |= static_cast<unsigned char>(authorization[prefix.size() + i] ^ m_token[i]);
  return difference == 0;
}

std::string AccessRules::RandomToken() {
  uint8_t bytes[16];
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, or -1 when a signal interrupts it; the loop then
  // asks again for the rest.
  while (filled < sizeof bytes) {
    ssize_t const got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  static char const digits[] = "0123456789abcdef";
  std::string token;
  for (uint8_t byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}
