// "Host.CountQuery" in a session: the count the query editor shows before
// saving is what the query group saved with that query collects, and counting
// leaves the project as it was. "Host.QueryText": which query groups are plain
// ones, and the text a plain one is edited from.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "Clustrel/host/Strathel.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/SessionProjectFixture.h"

namespace {

class HostCountQueryTest : public SessionProjectFixture {
 protected:
  void SetUp() override { OpenReferenceProject("clx-count", ReferenceProjectOptions(), "Plans"); }

  // The answer to one request (notifications left out).
  Json::Value Send(char const* type, Json::Value const& request) {
    Json::Value message(Json::objectValue);
    message["type"] = type;
    message["request"] = request;
    Json::Value answer;
    for (Json::Value const& value : Lines(JsonLine::Write(message)))
      if (!value.isMember("notification")) answer = value;
    return answer;
  }

  // Material = each of the values, joined by Or.
  static Json::Value MaterialQuery(std::vector<char const*> const& materials) {
    Json::Value query(Json::arrayValue);
    for (char const* material : materials) {
      Json::Value condition;
      condition["QoClass"]["QoClassName"] = "ConstructionPartInfo";
      condition["QoProperty"]["QoPropertyName"] = "Material";
      condition["Operator"] = "Equal";
      condition["Value"] = material;
      Json::Value set;
      set["queries"].append(condition);
      query.append(set);
    }
    return query;
  }

  IdSet<KynElementId> Children() const { return m_session->Project()->Elements().QueryChildren(m_group, 0); }

  Json::Value Count(Json::Value const& query, uint64_t group) {
    Json::Value request;
    request["id"] = Json::UInt64(group);
    request["query"] = query;
    return Send("Host.CountQuery", request);
  }

  // Saves a query group with the query and answers how many elements it collects.
  Json::ArrayIndex SavedCount(Json::Value const& query, char const* label) {
    Json::Value add;
    add["id"] = Json::UInt64(m_group);
    add["displayLabel"] = label;
    add["label"] = query;
    EXPECT_EQ("success", Send("Clx.Query.AddAdvancedQuery", add)["status"].asString());
    uint64_t saved = 0;
    for (KynElementId const child : Children())
      if (m_session->Project()->Elements().GetElement(child)->GetUserLabel() == label) saved = child;
    EXPECT_NE(saved, 0u) << label;
    Json::Value members;
    members["ObjectId"] = std::to_string(saved);
    return Send("Clx.Query.GetCustomGroupElements", members)["body"]["data"].size();
  }
};

TEST_F(HostCountQueryTest, CountBeforeSavingIsWhatTheSavedGroupCollects) {
  struct Case {
    char const* label;
    std::vector<char const*> materials;
  };
  // Each is counted before the one before it is saved, so a rule set drawn for
  // a count and left behind would show in the next saved group.
  std::vector<Case> const cases = {
      {"steel", {"Steel"}}, {"timber", {"Timber"}}, {"steel or concrete", {"Steel", "Concrete"}}, {"none", {"Glass"}}};
  std::vector<uint64_t> counts;
  for (Case const& row : cases) {
    Json::Value const answer = Count(MaterialQuery(row.materials), m_group);
    ASSERT_EQ("success", answer["status"].asString()) << JsonLine::Write(answer);
    counts.push_back(answer["body"]["count"].asUInt64());
  }
  EXPECT_GT(counts[0], 0u);
  EXPECT_NE(counts[0], counts[1]);
  EXPECT_EQ(counts[3], 0u);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(counts[i], SavedCount(MaterialQuery(cases[i].materials), cases[i].label));
    if (i + 1 < cases.size()) {
      EXPECT_EQ(counts[i + 1], Count(MaterialQuery(cases[i + 1].materials), m_group)["body"]["count"].asUInt64());
    }
  }
}

TEST_F(HostCountQueryTest, CountingWritesNothing) {
  int64_t const saves = m_session->Project()->SavedChanges();
  ASSERT_EQ("success", Count(MaterialQuery({"Steel"}), m_group)["status"].asString());
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(saves, m_session->Project()->SavedChanges());
  // The group the count drew is not left in the open change for the next save.
  EXPECT_EQ(0u, SavedCount(MaterialQuery({"Glass"}), "after"));
  EXPECT_EQ(1u, Children().size());
}

TEST_F(HostCountQueryTest, RefusesWhatCannotBeCounted) {
  struct Case {
    char const* what;
    Json::Value query;
    uint64_t group;
  };
  Json::Value unknownClass = MaterialQuery({"Steel"});
  unknownClass[0]["queries"][0]["QoClass"]["QoClassName"] = "NoSuchClass";
  std::vector<Case> const cases = {
      {"no group of that id", MaterialQuery({"Steel"}), 999999},
      {"a class the project lacks", unknownClass, m_group},
      {"no query", Json::Value(Json::arrayValue), m_group},
  };
  for (Case const& row : cases) {
    SCOPED_TRACE(row.what);
    Json::Value const answer = Count(row.query, row.group);
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_FALSE(answer["body"]["error"].asString().empty());
  }
}

TEST_F(HostCountQueryTest, QueryTextTellsAPlainQueryGroupAndGivesItsOwnText) {
  Json::Value const steel = MaterialQuery({"Steel"});
  std::string const text = JsonLine::Write(steel[0]["queries"][0]);
  Json::Value plain;
  plain["id"] = Json::UInt64(m_group);
  plain["displayLabel"] = "plain";
  plain["label"] = text;
  ASSERT_EQ("success", Send("Clx.Query.AddElementsByQuery", plain)["status"].asString());
  SavedCount(steel, "advanced");
  std::map<std::string, uint64_t> byLabel;
  for (KynElementId const child : Children())
    byLabel[m_session->Project()->Elements().GetElement(child)->GetUserLabel().c_str()] = child;
  ASSERT_EQ(2u, byLabel.size());
  auto queryText = [&](uint64_t id) {
    Json::Value request;
    request["id"] = Json::UInt64(id);
    return Send("Host.QueryText", request);
  };
  Json::Value const plainAnswer = queryText(byLabel["plain"]);
  ASSERT_EQ("success", plainAnswer["status"].asString()) << JsonLine::Write(plainAnswer);
  EXPECT_TRUE(plainAnswer["body"]["plain"].asBool());
  EXPECT_EQ(text, plainAnswer["body"]["text"].asString());
  Json::Value const advancedAnswer = queryText(byLabel["advanced"]);
  ASSERT_EQ("success", advancedAnswer["status"].asString()) << JsonLine::Write(advancedAnswer);
  EXPECT_FALSE(advancedAnswer["body"]["plain"].asBool());
  EXPECT_FALSE(advancedAnswer["body"].isMember("text"));

  struct Case {
    char const* what;
    uint64_t id;
  };
  for (Case const& row : std::vector<Case>{{"a manual group", m_group}, {"no group", 999999}}) {
    SCOPED_TRACE(row.what);
    Json::Value const refused = queryText(row.id);
    EXPECT_EQ("error", refused["status"].asString());
    EXPECT_FALSE(refused["body"]["error"].asString().empty());
  }
}

}  // namespace
