// What the session answers about the model a project keeps: "Host.Elements"
// gives each imported element its GlobalId, "Host.ModelIndex" lists them all as
// parallel lists for the page's map from GlobalId to element, and a project
// without a model (the reference project) says so and lists none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "ifc/IfcModelTexts.h"
#include "support/HostFixture.h"

namespace {

using StepTexts::TempFile;

class HostModelIndexTest : public HostFixture {
 protected:
  void SetUp() override { HostLogging::EnableStderr(false); }
  void TearDown() override {
    // The session ends while logging to stderr is still switched off.
    m_session.reset();
    HostLogging::EnableStderr(true);
  }

  void OpenImported() {
    m_model.Write(IfcModelTexts::SmallModel());
    Json::Value description;
    HostStatus const created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description);
    ASSERT_TRUE(created.IsOk()) << created.Message();
    Open();
  }
  void OpenReference() {
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(m_project.c_str(), NvGuid::Create());
    ASSERT_TRUE(db);
    ReferenceProjectOptions options;
    options.assemblies = 2;
    options.partsPerAssembly = 2;
    ASSERT_NE(BuildReferenceProject(*db, options).rootFolder, 0u);
    // The builder's connection is closed before the session opens the same file.
    db.reset();
    Open();
  }
  void Open() {
    m_session = std::make_unique<HostSession>(m_out, HostSessionOptions());
    HostStatus const opened = m_session->OpenProject(m_project.Path(), true);
    ASSERT_TRUE(opened.IsOk()) << opened.Message();
  }

  Json::Value Send(std::string const& type, Json::Value const& request = Json::Value()) {
    Json::Value message(Json::objectValue);
    message["type"] = type;
    // A null request is left out of the message altogether, not sent as null.
    if (!request.isNull()) message["request"] = request;
    Json::Value const answer = m_session->Answer(message);
    EXPECT_EQ(answer["status"].asString(), "success") << answer;
    return answer["body"];
  }

  TempFile m_model{"index-model.ifc"};
  TempFile m_project{"index-model.kyn"};
  // Declared before m_session and so destroyed after it, because the session is constructed on
  // this stream.
  std::ostringstream m_out;
  std::unique_ptr<HostSession> m_session;
};

TEST_F(HostModelIndexTest, TheIndexListsEachImportedElementWithTheGlobalIdTheElementsCarry) {
  OpenImported();
  Json::Value withProperties(Json::objectValue);
  // The properties are requested so that an element's own GlobalId property can be compared with
  // the globalId member.
  withProperties["properties"] = true;
  Json::Value const elements = Send("Host.Elements", withProperties)["elements"];
  std::map<uint64_t, std::string> globalIdOf;
  for (Json::Value const& element : elements) {
    // An element need not come from the model, so one without a GlobalId is passed over here. The
    // list of products below catches any that should have had one.
    if (!element.isMember("globalId")) continue;
    ASSERT_TRUE(element["globalId"].isString()) << element;
    globalIdOf[element["id"].asUInt64()] = element["globalId"].asString();
    // Where the element's aspect names a GlobalId, it is the same.
    if (element["properties"].isMember("GlobalId")) {
      EXPECT_EQ(element["properties"]["GlobalId"], element["globalId"]) << element;
    }
  }
  // Every product that became an element, each once: not the project and site
  // (no elements), the opening (skipped) or the fastener outside any assembly.
  std::multiset<std::string> carried;
  // A multiset keeps repeats: if two elements both carried 0wall, the comparison would fail, where
  // a plain set would hide it.
  for (auto const& [id, text] : globalIdOf) carried.insert(text);
  std::multiset<std::string> const products = {"0bldg", "0st1",  "0st2",  "0wall",  "0stair", "0flight", "0rail",
                                               "0asm",  "0plate", "0bolt", "0chair", "0space", "0note",   "0door",
                                               "0slab", "0beam", "0sub",  "0member", "0col",  "0foot"};
  EXPECT_EQ(carried, products);

  Json::Value const index = Send("Host.ModelIndex");
  EXPECT_EQ(index["hasModel"], true);
  ASSERT_TRUE(index["ids"].isArray());
  // An id and its GlobalId belong together by position, so the lists must be equally long before
  // they are read side by side.
  ASSERT_EQ(index["ids"].size(), index["globalIds"].size());
  std::map<uint64_t, std::string> indexed;
  uint64_t previous = 0;
  for (Json::ArrayIndex i = 0; i < index["ids"].size(); ++i) {
    uint64_t const id = index["ids"][i].asUInt64();
    // Starting from 0 and demanding a strictly larger id each time rules out a zero id and repeats
    // as well as a wrong order: 5, 9, 9 fails at the third.
    EXPECT_GT(id, previous) << "ascending";
    previous = id;
    indexed[id] = index["globalIds"][i].asString();
  }
  // Equal maps mean that no element is missing from the index, none is extra, and each has the
  // same GlobalId in both answers.
  EXPECT_EQ(indexed, globalIdOf);
}

TEST_F(HostModelIndexTest, AProjectWithoutAModelSaysSoAndListsNoGlobalIds) {
  OpenReference();
  Json::Value const index = Send("Host.ModelIndex");
  EXPECT_EQ(index["hasModel"], false);
  // The comparison is with an empty array, so a null or a missing member would not pass.
  EXPECT_EQ(index["ids"], Json::Value(Json::arrayValue));
  EXPECT_EQ(index["globalIds"], Json::Value(Json::arrayValue));
  Json::Value const elements = Send("Host.Elements")["elements"];
  // Without this the loop below would pass on an empty list.
  ASSERT_GT(elements.size(), 5u);
  for (Json::Value const& element : elements) EXPECT_FALSE(element.isMember("globalId")) << element;
}

TEST_F(HostModelIndexTest, WithoutAProjectTheIndexIsRefused) {
  m_session = std::make_unique<HostSession>(m_out, HostSessionOptions());
  Json::Value message(Json::objectValue);
  message["type"] = "Host.ModelIndex";
  // The session is asked directly, because Send would report the expected error as a failure.
  Json::Value const answer = m_session->Answer(message);
  EXPECT_EQ(answer["status"].asString(), "error");
  EXPECT_EQ(answer["body"]["error"].asString(), "no project is open");
}

}  // namespace
