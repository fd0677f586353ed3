// The server's access rules on their own: which Host headers name the server
// (bound address or loopback names, with the port; without it only on port 80),
// which Origin is its own, and the Bearer token compared whole.
#include <gtest/gtest.h>

#include <set>

#include "Host/Http/AccessRules.h"

namespace {

// Puts plain header strings to AccessRules objects built from a bound address, a port and a token,
// so no server has to run. The tests take the Host check, the Origin check and the token check in
// turn, and the last one looks at freshly drawn tokens. Nothing is shared between them.
TEST(AccessRulesTest, OnlyTheServersOwnNamesPassTheHostCheck) {
  struct Row {
    char const* bind;
    int port;
    char const* host;
    bool own;
  };
  Row const rows[] = {
      {"127.0.0.1", 8080, "127.0.0.1:8080", true},
      {"127.0.0.1", 8080, "localhost:8080", true},
      {"127.0.0.1", 8080, "localhost", false},
      {"127.0.0.1", 8080, "localhost:8081", false},
      {"127.0.0.1", 8080, "evil.example:8080", false},
      {"127.0.0.1", 8080, "127.0.0.1.evil.example:8080", false},
      {"127.0.0.1", 8080, "", false},
      {"127.0.0.1", 80, "localhost", true},
      {"127.0.0.1", 80, "localhost:80", true},
      {"192.168.1.5", 8080, "192.168.1.5:8080", true},
      {"192.168.1.5", 8080, "192.168.1.6:8080", false},
      {"::1", 8080, "[::1]:8080", true},
      {"::1", 8080, "::1:8080", false},
      {"0.0.0.0", 8080, "10.0.0.1:8080", false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.bind) + " " + std::to_string(row.port) + " Host: " + row.host);
    EXPECT_EQ(AccessRules(row.bind, row.port, "t").IsOwnHost(row.host), row.own);
  }
}

TEST(AccessRulesTest, AnOriginMustBeTheRequestsOwnHost) {
  AccessRules const rules("127.0.0.1", 8080, "t");
  EXPECT_TRUE(rules.IsOwnOrigin("", "127.0.0.1:8080")) << "no Origin: not sent by another page";
  EXPECT_TRUE(rules.IsOwnOrigin("http://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_TRUE(rules.IsOwnOrigin("http://localhost:8080", "localhost:8080"));
  EXPECT_FALSE(rules.IsOwnOrigin("http://localhost:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(rules.IsOwnOrigin("https://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(rules.IsOwnOrigin("null", "127.0.0.1:8080"));
  EXPECT_FALSE(rules.IsOwnOrigin("http://evil.example", "127.0.0.1:8080"));
}

TEST(AccessRulesTest, TheTokenIsTakenOnlyWholeAfterBearer) {
  AccessRules const rules("127.0.0.1", 8080, "abc123");
  EXPECT_TRUE(rules.HasToken("Bearer abc123"));
  // Covers a token one character short, one too long, one differing in its last character, the
  // scheme in lower case and a doubled blank.
  for (char const* wrong : {"", "abc123", "Bearer ", "Bearer abc12", "Bearer abc1234", "Bearer abc124", "bearer abc123",
                            "Basic abc123", "Bearer  abc123"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(rules.HasToken(wrong));
  }
  // A plain comparison would find the empty rest of "Bearer " equal to the empty token, so this
  // case needs its own refusal.
  EXPECT_FALSE(AccessRules("127.0.0.1", 8080, "").HasToken("Bearer ")) << "an empty token opens nothing";
}

TEST(AccessRulesTest, FreshTokensAreLongAndDiffer) {
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) {
    std::string const token = AccessRules::RandomToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  // A set drops repeats, so 100 entries mean that no two tokens were equal.
  EXPECT_EQ(tokens.size(), 100u);
}

}  // namespace
