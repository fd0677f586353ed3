// The two item stores the contract tests run against: the SQLite file in a
// directory and the PostgreSQL server (a throw-away one, support/PgTestServer.h).
// A TestStore is one empty store; For gives one user's client settings for it,
// each data name its own cache directory, as on a machine of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Host/Tamsync/LocalSharingClient.h"
#include "sharinghost/SharingFixture.h"
#include "support/PgTestServer.h"

namespace sharingtest {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(::testing::TestParamInfo<Backend> const& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class TestStore {
 public:
  explicit TestStore(Backend backend) : m_backend(backend) {
    if (backend == Backend::Sqlite) return;
    if (PgTestServer::NoServerBinary()) {
      m_skip = "no PostgreSQL server on this machine: install postgresql, or set CLX_PG_ADMIN_URL";
      return;
    }
    std::string why;
    m_server = PgTestServer::Get(why);
    if (!m_server) {
      m_error = why;
      return;
    }
    m_database = m_server->NewStoreDatabase(m_error);
  }

  // Non-empty: the test is skipped with this reason.
  std::string const& Skip() const { return m_skip; }
  // Non-empty: the store could not be made, which fails the test.
  std::string const& Error() const { return m_error; }
  Backend Kind() const { return m_backend; }
  PgTestServer* Server() const { return m_server; }
  std::string const& Database() const { return m_database; }

  // user's settings; data names the machine (its cache directory), by default the user's own.
  Tamsync::SharingSettings For(Utf8String const& user, Utf8String const& data = "") {
    Tamsync::SharingSettings settings;
    settings.userId = user;
    if (m_backend == Backend::Sqlite) {
      settings.storeDirectory = m_dir.Sub("store");
      return settings;
    }
    if (!m_server) return settings;   // the test is skipped or failed already
    std::string error;
    EXPECT_TRUE(m_server->EnsureUser(user, error)) << error;
    settings.storeDirectory = m_server->UserUrl(user, m_database);
    settings.cacheDirectory = m_dir.Sub(("data-" + (data.empty() ? user : data)).c_str());
    settings.callTimeoutMs = 10000;
    return settings;
  }
  // A URL (or directory) of the store for user, as the host takes it.
  Utf8String Location(Utf8String const& user) { return For(user).storeDirectory; }
  TempDir const& Dir() const { return m_dir; }

 private:
  Backend m_backend;
  TempDir m_dir;
  PgTestServer* m_server = nullptr;
  std::string m_database, m_skip, m_error;
};

// A test of the store contract: one empty store of the backend under test.
class StoreContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!store.Skip().empty()) GTEST_SKIP() << store.Skip();
    ASSERT_EQ("", store.Error());
  }
  TestStore store{GetParam()};
};

}  // namespace sharingtest
