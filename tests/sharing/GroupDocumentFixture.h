// Two users' projects for the group data document tests: the reference project
// as the host's open project (the exporting side) and a second one built from
// the same options (the importing side), so members have the same ids in both.
// A small group tree with every kind of child group, a text form of a subtree
// that compares across projects, and the change scope line of the sharing files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"
#include "store/MembersFixture.h"
#include "support/StoreState.h"

class GroupDocumentFixture : public MembersFixture {
 protected:
  void SetUp() override {
    MembersFixture::SetUp();
    m_otherPath = m_path + "-other.kyn";
    RemoveFiles(m_otherPath);
    KynDbStatus status = 0;
    m_other = SqliteDb::Create(m_otherPath.c_str(), ReferenceProjectGuid(Options()), &status);
    ASSERT_TRUE(m_other) << "status " << status;
    m_otherProject = BuildReferenceProject(*m_other, Options());
    ASSERT_NE(0u, m_otherProject.rootFolder);
  }
  void TearDown() override {
    m_other.reset();
    RemoveFiles(m_otherPath);
    MembersFixture::TearDown();
  }

  static void RemoveFiles(std::string const& path) {
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  }

  // A group stored through the host with the given "UserProps" (null: none).
  static KynElementId StoreGroup(SqliteDb& db, KynElementId parent, char const* label, KynCode const& code,
                                 int priority, Json::Value const& userProps = Json::Value()) {
    RefCountedPtr<CustomGroup> group;
    if (RefCountedCPtr<CustomGroup> parentGroup = CustomGroup::Get(db, parent))
      group = CustomGroup::Create(*parentGroup, priority, code);
    else if (RefCountedCPtr<CustomGroupFolder> folder = CustomGroupFolder::Get(db, parent))
      group = CustomGroup::Create(*folder, priority, code);
    EXPECT_TRUE(group) << "no parent " << parent;
    if (!group) return 0;
    group->SetUserLabel(label);
    if (!userProps.isNull()) group->GetJsonPropertiesR()["UserProps"] = userProps;
    KynDbStatus status = 0;
    RefCountedCPtr<CustomGroup> stored = group->Insert(&status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, db.SaveChanges("test group"));
    return stored ? stored->GetElementId() : 0;
  }

  static void StoreMember(SqliteDb& db, KynElementId group, KynElementId member, int priority) {
    KynElementCPtr groupElement = db.Elements().GetElement(group);
    KynElementCPtr memberElement = db.Elements().GetElement(member);
    ASSERT_TRUE(groupElement && memberElement);
    ASSERT_EQ(0, ElementGroupsMembers::Insert(*groupElement, *memberElement, priority));
    ASSERT_EQ(0, db.SaveChanges("test member"));
  }

  // The code of a query group below parent.
  static KynCode QueryCode(KynElementId parent, char const* value) {
    return KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(parent), value);
  }

  // Plan {A1 p-1, A0 p7}
  //   Stage (Priority 4) {part of A2 p2}
  //     Detail (Priority -3) {A3 p0}
  //   Material (generated, Priority 5)
  //   Walls (plain query, Priority 6): no members, no child groups
  //   Doors (advanced query, Priority 7)
  void BuildPlan() {
    SqliteDb& db = Sqlite();
    m_plan = StoreGroup(db, m_project.rootFolder, "Plan", KynCode::CreateEmpty(), 0);
    StoreMember(db, m_plan, Top(1).id, -1);
    StoreMember(db, m_plan, Top(0).id, 7);
    m_stage = StoreGroup(db, m_plan, "Stage", KynCode::CreateEmpty(), 4);
    StoreMember(db, m_stage, Top(2).parts.at(0), 2);
    m_detail = StoreGroup(db, m_stage, "Detail", KynCode::CreateEmpty(), -3);
    StoreMember(db, m_detail, Top(3).id, 0);
    m_generated = StoreGroup(db, m_plan, "Material", KynCode::CreateEmpty(), 5, Parse(GeneratedProps()));
    m_query = StoreGroup(db, m_plan, "Walls", QueryCode(m_plan, QueryTextValue()), 6);
    m_advanced = StoreGroup(db, m_plan, "Doors", QueryCode(m_plan, "7c0b4c52-2f4e-4b7e-9d1b-000000000001"), 7,
                            Parse(AdvancedProps()));
    m_log->Clear();
  }
  static char const* GeneratedProps() {
    return R"({"GeneratedClx": {"properties": [{"className": "ConstructionPartInfo", "name": "Material"}],
                                "modificationDate": "2024-01-02T03:04:05.000006Z"}})";
  }
  static char const* QueryTextValue() {
    return R"({"QoClass": "ConstructionPartInfo", "QoProperty": "Material", "Value": "Steel"})";
  }
  static char const* AdvancedProps() {
    return R"({"AdvancedQuery": {"AdvancedQuery": [{"queries": [{"QoClass": "ConstructionPartInfo",
               "QoProperty": "Material", "Operator": "=", "Value": "Oak"}]}]}})";
  }

  // The group below the other project's root folder that a shared item lands in.
  RefCountedCPtr<CustomGroup> NewTarget(char const* dataId = "item-1") {
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*m_other, m_otherProject.rootFolder);
    RefCountedPtr<CustomGroup> target = ClxManager::CreateShareableGroupOnBim(*root, "Shared plan", dataId, false);
    EXPECT_TRUE(target);
    m_log->Clear();
    return target ? CustomGroup::Get(*m_other, target->GetElementId()) : nullptr;
  }

  std::string Export(KynElementId group) {
    Json::Value out;
    EXPECT_EQ(0, ClxManager::ExportCustomGroupToJson(*CustomGroup::Get(Db(), group), out));
    return ClxJson::ReadText(out["GroupData"]);
  }

  static Json::Value ImportInput(std::string const& groupData, char const* dumpId = "dump-1",
                                 char const* dataId = "item-1") {
    Json::Value input(Json::objectValue);
    input["FileData"]["GroupData"] = groupData;
    input["FileData"]["LastDumpId"] = dumpId;
    input["DataId"] = dataId;
    input["ObjectId"] = Json::UInt64(42);
    return input;
  }

  // One line per group of the subtree below id (the group itself excluded):
  // label, priority, type, code value, stored queries and members, then its
  // child groups indented. Equal texts mean equal trees, whichever project.
  static std::string Describe(KynDb& db, KynElementId id, std::string const& indent = "") {
    std::string text;
    for (KynElementId const childId : CustomGroup::Get(db, id)->QueryChildGroups()) {
      RefCountedCPtr<CustomGroup> child = CustomGroup::Get(db, childId);
      Json::Value const& userProps = ClxJson::Member(child->GetJsonProperties(), "UserProps");
      text += indent + child->GetUserLabel() + " p=" + std::to_string(child->GetPropertyValueInt32("Priority")) + " " +
              ClxManager::GetGroupType(*child) + " code=" + child->GetCode().GetValue() +
              " aq=" + ClxJson::ToCompactText(ClxJson::Member(userProps, "AdvancedQuery")) + " gen=" +
              ClxJson::ToCompactText(ClxJson::Member(ClxJson::Member(userProps, "GeneratedClx"), "properties")) +
              " members=" + MemberText(db, childId) + "\n";
      text += Describe(db, childId, indent + "  ");
    }
    return text;
  }

  static std::string MemberText(KynDb& db, KynElementId group) {
    KynElementCPtr element = db.Elements().GetElement(group);
    std::string text;
    for (KynElementId const id : ElementGroupsMembers::QueryMembers(*element))
      text += std::to_string(id) + ":" +
              std::to_string(ElementGroupsMembers::QueryMemberPriority(*element, *db.Elements().GetElement(id))) + " ";
    return text;
  }

  // The change scope line of a sharing source file.
  static std::string SharingScopeLine(char const* file, char const* operation, std::string const& reason) {
    return std::string("----- [") + CLX_SOURCE_DIR + "/Clustrel/sharing/" + file + "::" + operation + "] - " + reason;
  }

  std::string m_otherPath;
  std::unique_ptr<SqliteDb> m_other;
  ReferenceProject m_otherProject;
  KynElementId m_plan = 0, m_stage = 0, m_detail = 0, m_generated = 0, m_query = 0, m_advanced = 0;
};
