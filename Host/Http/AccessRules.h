// Who may talk to the server: a request must name the server itself in its Host
// header (the bound address or localhost, with the port), so a page on another
// name that resolves here cannot reach it; a request sent by a page of another
// origin is refused; and every API request carries the token as a Bearer token.
#pragma once

#include <string>
#include <vector>

class AccessRules {
 public:
  AccessRules(std::string bindAddress, int port, std::string token);

  // The Host header names this server.
  bool IsOwnHost(std::string const& host) const;
  // Origin absent (not sent by a browser page) or "http://" + the request's own host.
  bool IsOwnOrigin(std::string const& origin, std::string const& host) const;
  // The Authorization header is "Bearer " + the token; compared in constant time.
  bool HasToken(std::string const& authorization) const;

  // A fresh random token: 32 hex digits from the system's random source.
  static std::string RandomToken();

 private:
  std::vector<std::string> m_hosts;
  std::string m_token;
};
