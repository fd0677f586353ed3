// The change scope on a real project database with injected save faults.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/dispatch/TwlCommonException.h"
#include "Clustrel/host/Strathel.h"
#include "support/ProjectFixture.h"

namespace {

// Checks how a change scope ends the pending changes of a real database: saved by Commit, or
// abandoned after a failed save, after Fail, or when the scope is left with neither. Most database
// tests insert a folder without saving it, run a scope in an inner block or try block so that its
// destructor has finished, and only then read the database, the change history and the captured
// error lines. Save attempts are compared as differences, since the counter keeps running. The
// tests at the end need no database and check how exceptions are wrapped and logged.
class ChangeScopeTest : public ProjectFixture {
 protected:
  // A new, unsaved folder below the root: the change a scope saves or abandons.
  KynElementId InsertPendingFolder(char const* label) {
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(Db(), m_project.rootFolder);
    RefCountedPtr<CustomGroupFolder> folder = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty());
    folder->SetUserLabel(label);
    // Starts at a value other than 0, so an Insert that never sets the status fails the check
    // below.
    KynDbStatus status = -1;
    RefCountedCPtr<CustomGroupFolder> stored = folder->Insert(&status);
    EXPECT_EQ(0, status);
    return stored ? stored->GetElementId() : 0;
  }
  // An unsaved element can be found as well, so true alone does not prove a save; that takes a
  // lookup after Reopen.
  bool Exists(KynElementId id) { return Db().Elements().GetElement(id).IsValid(); }
  // The path is that of this test source, so the scope is expected to name the file that created
  // it, not its own. RenameThing with code 42 ends in "::RenameThing] - Database save changes
  // failed with code: 42".
  std::string SaveFailedLine(char const* operation, int code) {
    return std::string("----- [") + __FILE__ + "::" + operation +
           "] - Database save changes failed with code: " + std::to_string(code);
  }
};

TEST_F(ChangeScopeTest, SaveRetriedUntilItSucceeds) {
  KynElementId const id = InsertPendingFolder("kept");
  // Two failures leave the third attempt to succeed, which gives the difference of 3 checked
  // below.
  Sqlite().FailWrites({.failures = 2, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  int const attemptsBefore = Sqlite().SaveAttempts();
  RefCountedCPtr<CustomGroupFolder> slot;
  {
    Finalizer::Finalizer scope("CreateThing", Db());
    // The folder is fetched before Commit runs, while it is still unsaved; slot receives it once
    // the save has succeeded.
    EXPECT_TRUE(scope.Commit("Thing Added", slot, CustomGroupFolder::Get(Db(), id)));
  }
  EXPECT_EQ(3, Sqlite().SaveAttempts() - attemptsBefore);
  EXPECT_TRUE(ErrorLines().empty());
  ASSERT_TRUE(slot);
  EXPECT_EQ(id, slot->GetElementId());
  EXPECT_EQ("Thing Added", Sqlite().ChangeHistory().back().description);
  // Reads from a newly opened database, so a folder that was merely pending would not be found.
  Reopen();
  EXPECT_TRUE(Exists(id));
}

TEST_F(ChangeScopeTest, SaveThatNeverSucceedsIsLoggedOnceAndAbandoned) {
  KynElementId const id = InsertPendingFolder("pending");
  // Far more failures than the scope has attempts, so the scope gives up first: one save and ten
  // retries make the 11 below.
  Sqlite().FailWrites({.failures = 1000, .code = 42, .only = WriteSite::Save});
  int const attemptsBefore = Sqlite().SaveAttempts();
  RefCountedCPtr<CustomGroupFolder> old = CustomGroupFolder::Get(Db(), m_project.rootFolder);
  // Starts out equal to old, so the comparison after the failed Commit shows that slot was left
  // alone.
  RefCountedCPtr<CustomGroupFolder> slot = old;
  {
    Finalizer::Finalizer scope("RenameThing", Db());
    EXPECT_FALSE(scope.Commit("Thing Renamed", slot, CustomGroupFolder::Get(Db(), id)));
  }
  EXPECT_EQ(11, Sqlite().SaveAttempts() - attemptsBefore);
  EXPECT_EQ(std::vector<Utf8String>{SaveFailedLine("RenameThing", 42)}, ErrorLines());
  EXPECT_EQ(old, slot);
  // Left pending, the next save of another operation would write it.
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_FALSE(Exists(id));
  // Only 11 of the 1000 faults are used up, so the rest would still hit later saves.
  Sqlite().ClearFaults();
}

TEST_F(ChangeScopeTest, FailLogsTheReasonAndAbandons) {
  size_t const history = Sqlite().ChangeHistory().size();
  KynElementId const id = InsertPendingFolder("dropped");
  {
    Finalizer::Finalizer scope("DeleteThing", Db());
    scope.Fail("Failed to delete thing");
    EXPECT_FALSE(scope.Commit("must not be saved"));   // one-shot: nothing after Fail
  }
  EXPECT_EQ(std::vector<Utf8String>{std::string("----- [") + __FILE__ + "::DeleteThing] - Failed to delete thing"},
            ErrorLines());
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(history, Sqlite().ChangeHistory().size());
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

TEST_F(ChangeScopeTest, ExceptionAbandonsAndReachesTheCaller) {
  KynElementId id = 0;
  try {
    Finalizer::Finalizer scope("AddThing", Db());
    // Inserted while the scope is open, whereas the other tests insert before it; the scope
    // abandons the folder either way.
    id = InsertPendingFolder("thrown away");
    throw std::runtime_error("boom");
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ("boom", e.what());
  }
  EXPECT_EQ(std::vector<Utf8String>{std::string("----- [") + __FILE__ + "::AddThing] - exception"}, ErrorLines());
  EXPECT_FALSE(Exists(id));
}

TEST_F(ChangeScopeTest, CommitAfterCommitSavesOnce) {
  InsertPendingFolder("once");
  size_t const history = Sqlite().ChangeHistory().size();
  {
    Finalizer::Finalizer scope("AddThing", Db());
    EXPECT_TRUE(scope.Commit("first"));
    // False means here that this call saved nothing, not that a save failed: no error line is
    // written.
    EXPECT_FALSE(scope.Commit("second"));
    scope.Fail("ignored");
  }
  ASSERT_EQ(history + 1, Sqlite().ChangeHistory().size());
  EXPECT_EQ("first", Sqlite().ChangeHistory().back().description);
  EXPECT_TRUE(ErrorLines().empty());
}

// Forwards to the real database but throws from AbandonChanges.
class ThrowingAbandonDb : public KynDb {
 public:
  // Keeps a reference only, so the real database must outlive this wrapper.
  explicit ThrowingAbandonDb(KynDb& real) : m_real(real) {}
  KynDbStatus SaveChanges(char const* d) override { return m_real.SaveChanges(d); }
  KynDbStatus AbandonChanges() override { throw std::logic_error("abandon refused"); }
  bool IsReadonly() const override { return m_real.IsReadonly(); }
  NvGuid QueryProjectGuid() const override { return m_real.QueryProjectGuid(); }
  Utf8String GetPath() const override { return m_real.GetPath(); }
  KynElements& Elements() override { return m_real.Elements(); }
  KynElements const& Elements() const override { return m_real.Elements(); }
  KynModels& Models() override { return m_real.Models(); }
  QoSchemaManager const& Schemas() const override { return m_real.Schemas(); }

 private:
  KynDb& m_real;
};

TEST_F(ChangeScopeTest, ExceptionWhileAbandoningIsLoggedAndSwallowed) {
  ThrowingAbandonDb db(Db());
  // The scope ends without Commit, Fail or a thrown exception and still logs the exception line.
  // Its destructor has to catch what AbandonChanges throws, since by default an exception leaving
  // a destructor ends the process.
  EXPECT_NO_THROW({ Finalizer::Finalizer scope("AddThing", db); });
  std::vector<Utf8String> const lines = ErrorLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string("----- [") + __FILE__ + "::AddThing] - exception", lines[0]);
  EXPECT_EQ(0u, lines[1].find("<Nested exception>"));
  EXPECT_NE(std::string::npos, lines[1].find("~Finalizer"));
  // Stops at the parenthesis because the line number behind it changes with edits to that source.
  EXPECT_NE(std::string::npos, lines[1].find("Finalizer.cpp("));
  EXPECT_NE(std::string::npos, lines[1].find("\n  <Unexpected exception>"));
}

TEST(TwlCommonException, WhatCombinesTheNestedException) {
  HostLogging::Capture capture;
  {
    Finalizer::TwlCommonException plain("M");
    EXPECT_STREQ("M", plain.what());
  }
  EXPECT_EQ(std::vector<Utf8String>{"M"}, capture.Texts());   // destruction logs the message

  std::exception_ptr wrapped;
  try {
    throw std::runtime_error("T");
  } catch (...) {
    wrapped = Finalizer::NestCurrentException(" ctx");
  }
  try {
    std::rethrow_exception(wrapped);
  } catch (Finalizer::TwlCommonException const& e) {
    EXPECT_STREQ("<Nested exception> ctx\n  T", e.what());
  }

  try {
    // An int has no what(), so the text shows catch(...) in its place.
    throw 7;
  } catch (...) {
    wrapped = Finalizer::WrapCurrentException(" int");
  }
  try {
    std::rethrow_exception(wrapped);
  } catch (Finalizer::TwlCommonException const& e) {
    EXPECT_STREQ("<Nested exception> int\n  catch(...)", e.what());
  }
}

TEST(TwlCommonException, WrappingAddsContextToOurOwnException) {
  HostLogging::Capture capture;
  std::exception_ptr handle;
  try {
    throw Finalizer::TwlCommonException("own");
  } catch (...) {
    handle = Finalizer::WrapCurrentException(" +context");
  }
  try {
    std::rethrow_exception(handle);
  } catch (Finalizer::TwlCommonException const& e) {
    EXPECT_STREQ("own +context", e.what());
  }
  // Dropping the last reference destroys the exception, and the destruction logs the message, so
  // this must come before the check.
  handle = nullptr;
  EXPECT_EQ(std::vector<Utf8String>{"own +context"}, capture.Texts());

  capture.Clear();
  Finalizer::WrapCurrentException(" none");   // no exception being handled
  EXPECT_EQ(std::vector<Utf8String>{"FATAL: std::current_exception() not found none"}, capture.Texts());
}

}  // namespace
