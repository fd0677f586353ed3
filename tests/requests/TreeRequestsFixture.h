// A small group tree on the reference project for the tree request and
// document tests: named ids that request and answer texts refer to as ${NAME},
// a dump of the stored tree to tell "unchanged" from "changed", and the harness
// that runs a table of refused requests.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "Clustrel/host/Strathel.h"
#include "support/ProjectFixture.h"

class TreeRequestsFixture : public ProjectFixture {
 protected:
  // ROOT, the folder FOLDER ("Plans") in it holding the group GROUP ("Walls"),
  // PART (a construction part), ANNOTATION (no construction element) and
  // NOTHING (an id no element has); tests add their own names with Name().
  void SetUp() override {
    ProjectFixture::SetUp();
    Name("ROOT", m_project.rootFolder);
    Name("FOLDER", AddFolder(m_project.rootFolder, "Plans"));
    Name("GROUP", AddGroup(Id("FOLDER"), "Walls"));
    Name("PART", m_project.assemblies.at(0).parts.at(0));
    Name("ANNOTATION", m_project.annotations.at(0));
    Name("NOTHING", 99999999);
    m_log->Clear();
  }

  KynElementId Name(std::string const& name, KynElementId id) { return m_ids[name] = id; }
  KynElementId Id(std::string const& name) const { return m_ids.at(name); }

  // text with every ${NAME} replaced by the decimal id of that name.
  std::string Substitute(std::string text) const {
    for (auto const& [name, id] : m_ids) {
      std::string const key = "${" + name + "}";
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(id));
    }
    return text;
  }
  Json::Value Request(std::string const& text) const { return Parse(Substitute(text).c_str()); }

  // Compared as compact text: an id written unsigned equals the same number
  // parsed, while 1 and true still differ.
  void ExpectJson(std::string const& expected, Json::Value const& actual) const {
    EXPECT_EQ(Compact(Request(expected)), Compact(actual));
  }

  // Stores a copy of the element with its "UserProps" replaced.
  void SetUserProps(KynElementId id, Json::Value const& userProps) {
    KynElementPtr edit = Db().Elements().GetElement(id)->CopyForEdit();
    edit->GetJsonPropertiesR()["UserProps"] = userProps;
    KynDbStatus status = -1;
    ASSERT_TRUE(Db().Elements().Update(*edit, &status));
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, Db().SaveChanges("user props"));
  }

  // Every stored element and member link, as text: equal dumps, equal trees.
  std::string StoredTree() {
    std::string dump;
    sqlite3* connection = Sqlite().GetConnection();
    for (char const* sql :
         {"SELECT Id, ClassId, ParentId, CodeScope, CodeValue, UserLabel, Priority, JsonProperties FROM Element "
          "ORDER BY Id",
          "SELECT GroupId, MemberId, MemberPriority FROM ElementGroupsMembers ORDER BY GroupId, MemberId"}) {
      sqlite3_stmt* statement = nullptr;
      EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr)) << sql;
      while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
          unsigned char const* text = sqlite3_column_text(statement, column);
          dump += text ? reinterpret_cast<char const*>(text) : "NULL";
          dump += '|';
        }
        dump += '\n';
      }
      sqlite3_finalize(statement);
    }
    return dump;
  }

  // One refused request: its answer, its one error line (empty: none) and a
  // database left exactly as it was, saved and pending alike.
  struct Refusal {
    char const* type;
    std::string request;
    std::string line;
  };
  void ExpectRefusals(std::vector<Refusal> const& refusals) {
    std::string const before = StoredTree();
    size_t const history = Sqlite().ChangeHistory().size();
    for (Refusal const& refusal : refusals) {
      SCOPED_TRACE(std::string(refusal.type) + " " + refusal.request);
      m_log->Clear();
      Answer const answer = Send(refusal.type, Request(refusal.request));
      EXPECT_FALSE(answer.success);
      EXPECT_TRUE(answer.body.isNull());
      std::vector<Utf8String> const expected =
          refusal.line.empty() ? std::vector<Utf8String>{} : std::vector<Utf8String>{Substitute(refusal.line)};
      EXPECT_EQ(expected, ErrorLines());
      EXPECT_FALSE(Sqlite().HasPendingChanges());
    }
    EXPECT_EQ(history, Sqlite().ChangeHistory().size());
    EXPECT_EQ(before, StoredTree());
  }

  // The refusals every request that resolves "id" owes its callers: the request
  // without each required member, requests that are no object, and ids that
  // name no element of the class it needs. full names its target ${TARGET}.
  std::vector<Refusal> BadInputFor(char const* type, std::string const& full, std::vector<char const*> const& required,
                                   std::string const& targetClass) const {
    std::string const refused = "----- [ClxQuery.RequestIsValid] - received unkown message: ";
    std::string const ownTarget = targetClass == "CustomGroup" ? "${GROUP}" : "${FOLDER}";
    std::string const otherClass = targetClass == "CustomGroup" ? "${FOLDER}" : "${GROUP}";
    std::vector<Refusal> refusals;
    for (char const* member : required) {
      Json::Value request = Request(Replace(full, "${TARGET}", ownTarget));
      request.removeMember(member);
      refusals.push_back({type, Compact(request), refused});
    }
    // The refusal line shows the request by the text rule.
    for (char const* notObject : {"null", "[1, 2]", "17", "{}"}) refusals.push_back({type, notObject, refused});
    refusals.push_back({type, "true", refused + "true"});
    refusals.push_back({type, "\"id\"", refused + "id"});

    std::string const miss = "----- [ClxManager.Get" + targetClass + "] - failed to get " + targetClass + " with id: ";
    struct Target {
      std::string json;   // what the request carries
      std::string id;     // what the lookup reads from it
    } const targets[] = {
        {"${PART}", "${PART}"},       {"${ANNOTATION}", "${ANNOTATION}"}, {otherClass, otherClass},
        {"${NOTHING}", "${NOTHING}"}, {"\"${NOTHING}\"", "${NOTHING}"}, {"\"abc\"", "0"},
        {"\"-5\"", "18446744073709551611"},            {"12.5", "0"},                      {"null", "0"},
        {"{\"id\": 1}", "0"},       {"[${GROUP}]", "0"},                {"0", "0"},
    };
    for (Target const& target : targets)
      refusals.push_back({type, Replace(full, "${TARGET}", target.json), miss + target.id});
    return refusals;
  }

  static std::string Replace(std::string text, std::string const& key, std::string const& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
  }
  static std::string Compact(Json::Value const& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
  }

 private:
  std::map<std::string, KynElementId> m_ids;
};
