// The drawn-tree test fixture.
#include "support/DrawnTreeFixture.h"

#include "Host/QoPresentation/TreeDump.h"

// Draws a rule set's tree over the fixture's project and builds the JSON nodes a test compares it
// with. The expected side is put together from the leaves up: instance nodes take class id and
// label from the database, so an element must be stored before its node is built, and grouping
// nodes wrap the lists made of them. AddPart supplies further elements to draw and saves them.
Json::Value DrawnTreeFixture::DrawnNodes(RulesDrivenQoPresentationManager& engine, char const* rulesetId,
                                         Json::Value const& settings) {
  Json::Value tree;
  EXPECT_EQ(PresentationEngine::TREE_DUMP_Success, PresentationEngine::DumpTree(engine, &Db(), rulesetId, settings, tree))
      << rulesetId;
  return tree["nodes"];
}

Json::Value InstanceNode(KynDb& db, KynElementId id, Json::Value children) {
  KynElementCPtr const element = db.Elements().GetElement(id);
  // A missing element fails the test without ending it, so the lines below fall back to class id 0
  // and an empty label instead of dereferencing null.
  EXPECT_TRUE(element) << id;
  Json::Value node(Json::objectValue);
  node["key"]["classId"] = Json::UInt64(element ? element->GetClassId() : 0);
  node["key"]["instanceId"] = Json::UInt64(id);
  node["label"] = element ? element->GetUserLabel() : Utf8String();
  node["children"] = std::move(children);
  return node;
}

Json::Value DrawnTreeFixture::Inst(KynElementId id, Json::Value children) {
  return InstanceNode(Db(), id, std::move(children));
}

Json::Value DrawnTreeFixture::Grouping(char const* property, Json::Value value, Json::Value children) {
  Json::Value node(Json::objectValue);
  node["key"]["grouping"] = property;
  // The label must be read before the next line moves value into the key. A null value is labelled
  // "Not specified", while the key keeps the null.
  node["label"] = value.isNull() ? "Not specified" : value.asString();
  node["key"]["value"] = std::move(value);
  node["children"] = std::move(children);
  return node;
}

Json::Value DrawnTreeFixture::List(std::vector<Json::Value> nodes) {
  Json::Value list(Json::arrayValue);
  for (Json::Value& node : nodes) list.append(std::move(node));
  return list;
}

Json::Value DrawnTreeFixture::Leaves(std::vector<KynElementId> const& ids) {
  std::vector<Json::Value> nodes;
  for (KynElementId id : ids) nodes.push_back(Inst(id));
  return List(nodes);
}

KynElementId DrawnTreeFixture::AddPart(char const* label, Json::Value const& aspect) {
  KynElement::Data data;
  data.classId = Sqlite().CoreClasses().part;
  data.modelId = m_project.physicalModel;
  data.userLabel = label;
  KynDbStatus status = 0;
  KynElementId const id = Sqlite().InsertElementData(data, &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, Sqlite().InsertAspect(id, Db().Schemas().GetClassId("voDesignData", "ConstructionPartInfo"), aspect));
  EXPECT_EQ(0, Db().SaveChanges("test part"));
  return id;
}
