// The base of every fixture that reaches the host: a fresh host application per
// test, made before the fixture's own members and ended after them, so no test
// sees a selection, UI state, scene, screen, hub handler, sharing module or
// registered locater that another test left behind.
#pragma once

#include <gtest/gtest.h>

#include "Host/Application/HostApplication.h"
#include "Host/Tamsync/LocalSharingClient.h"

class HostFixture : public ::testing::Test {
 protected:
  // The library is handed this application's visibility adapter, as a host
  // starting it does: no request may meet the adapter of an application that
  // has ended.
  HostFixture();

  HostApplication& Application() { return m_application; }

 private:
  HostApplication m_application;
};

// The current application's sharing client, the SQLite store's kind that tests
// configure and inject faults into.
Tamsync::LocalSharingClient& CurrentSharingClient();
