// The group data document: the exact text written for a small tree, what the
// reader takes from a document written by hand (and what it ignores), and
// texts that must survive the trip through XML.
#include <gtest/gtest.h>

#include <string>

#include "sharing/GroupDocumentFixture.h"

namespace {

class GroupDataDocumentTest : public GroupDocumentFixture {
 protected:
  // Labels and class ids are read from the database, so the expected texts hold whatever ids the
  // project handed out.
  std::string Label(KynElementId id) { return Db().Elements().GetElement(id)->GetUserLabel(); }
  std::string ClassOf(KynElementId id) { return std::to_string(Db().Elements().GetElement(id)->GetClassId()); }
  std::string GroupClass() { return std::to_string(Sqlite().CoreClasses().group); }

  // Reads text below a fresh target of the other project in a change of its own.
  int Read(std::string const& text, RefCountedCPtr<CustomGroup>& target) {
    target = NewTarget();
    NvXmlStatus status = NvXmlStatus::ReadError;
    RefCountedPtr<NvXmlDom> document = NvXmlDom::CreateAndReadFromString(status, text.data(), text.size());
    EXPECT_EQ(NvXmlStatus::Success, status) << text;
    if (!document) return -1;
    RefCountedPtr<CustomGroup> edit = CustomGroup::GetForEdit(*m_other, target->GetElementId());
    // This goes straight to the content reader instead of through ImportCustomGroupFromJson, so no
    // input object or sharing record is involved. The change is saved whatever the result is, so
    // callers assert the result before they look at the tree.
    int const result = ClxManager::ReadGroupContent(*edit, document, document->GetRootElement());
    m_other->SaveChanges("read");
    return result;
  }
};

TEST_F(GroupDataDocumentTest, TheDocumentOfATreeListsMembersThenChildGroupsWithEveryAttribute) {
  BuildPlan();
  Json::Value out(Json::objectValue);
  out["Kept"] = 1;
  ASSERT_EQ(0, ClxManager::ExportCustomGroupToJson(*Group(m_plan), out));

  KynElementId const a0 = Top(0).id, a1 = Top(1).id, part = Top(2).parts.at(0), a3 = Top(3).id;
  // BuildPlan adds A1 before A0, so finding A0 first in the document shows that the order is by
  // id; that proves something only while A0 has the smaller id.
  ASSERT_LT(a0, a1);
  auto selection = [&](KynElementId id, char const* priority) {
    return "<Selection Name=\"" + Label(id) + "\" Id=\"" + std::to_string(id) + "\" QoClassId=\"" + ClassOf(id) +
           "\" Prioritiy=\"" + priority + "\"/>";
  };
  // Priorities are written as 64-bit patterns: Detail has -3, which becomes 2^64 - 3 =
  // 18446744073709551613. A generated group exports only its property list, not the modification
  // date stored beside it, and an advanced query only the inner "AdvancedQuery" value. Both are
  // written again from parsed JSON, so keys come out sorted and without blanks, "Operator" ahead
  // of "QoClass"; CodeValue is a plain text and keeps its blanks and its key order.
  std::string const expected =
      "<?xml version=\"1.0\"?>"
      "<Root Name=\"Plan\">" +
      selection(a0, "7") + selection(a1, "18446744073709551615") +  // ascending ids, -1 as its bit pattern
      "<Folder Name=\"Stage\" QoClassId=\"" + GroupClass() + "\" Prioritiy=\"4\">" + selection(part, "2") +
      "<Folder Name=\"Detail\" QoClassId=\"" + GroupClass() + "\" Prioritiy=\"18446744073709551613\">" +
      selection(a3, "0") + "</Folder></Folder>" + "<Folder Name=\"Material\" QoClassId=\"" + GroupClass() +
      "\" Prioritiy=\"5\" GeneratedClx=\"[{&quot;className&quot;:&quot;ConstructionPartInfo&quot;,"
      "&quot;name&quot;:&quot;Material&quot;}]\"/>" +
      "<Query Name=\"Walls\" QoClassId=\"" + GroupClass() +
      "\" Prioritiy=\"6\" CodeSpecId=\"1\" CodeValue=\"{&quot;QoClass&quot;: &quot;ConstructionPartInfo&quot;, "
      "&quot;QoProperty&quot;: &quot;Material&quot;, &quot;Value&quot;: &quot;Steel&quot;}\"/>" +
      "<Query Name=\"Doors\" QoClassId=\"" + GroupClass() +
      "\" Prioritiy=\"7\" CodeSpecId=\"1\" CodeValue=\"7c0b4c52-2f4e-4b7e-9d1b-000000000001\" "
      "AdvancedQuery=\"[{&quot;queries&quot;:[{&quot;Operator&quot;:&quot;=&quot;,&quot;QoClass&quot;:"
      "&quot;ConstructionPartInfo&quot;,&quot;QoProperty&quot;:&quot;Material&quot;,&quot;Value&quot;:"
      "&quot;Oak&quot;}]}]\"/>"
      "</Root>";
  EXPECT_EQ(expected, ClxJson::ReadText(out["GroupData"]));
  EXPECT_EQ(1, out["Kept"].asInt()) << "the rest of out is not touched";
  EXPECT_EQ(2u, out.size());
  // The plain query group has no advanced query; that is no error.
  EXPECT_TRUE(ErrorLines().empty());
}

// The bytes another user's reader gets for texts that need escaping, in every
// attribute that carries a text: markup characters, quotes, line ends and other
// control characters as references, "]]>", "&#...;" written as text, non-ASCII
// as it is.
TEST_F(GroupDataDocumentTest, TextsThatNeedEscapingAreWrittenAsPeersReadThem) {
  std::string const odd = "<a> & \"b\" 'c'\t\r\n\x01\x1f ]]> &#65; Pl\xc3\xa4ne";
  // Only what would change in a double-quoted attribute is escaped: > and ' stay as they are. Tab,
  // carriage return and line feed need references because an XML reader turns raw ones in an
  // attribute into spaces. The text &#65; gets its ampersand escaped, or a reader would give A
  // instead.
  std::string const written =
      "&lt;a> &amp; &quot;b&quot; 'c'&#09;&#13;&#10;&#01;&#31; ]]> &amp;#65; Pl\xc3\xa4ne";
  KynElementId const member = Top(0).id;
  {
    KynElementPtr edit = Db().Elements().GetElement(member)->CopyForEdit();
    edit->SetUserLabel(odd.c_str());
    KynDbStatus status = KYNDB_STATUS_Error;
    ASSERT_TRUE(Db().Elements().Update(*edit, &status));
    ASSERT_EQ(0, Sqlite().SaveChanges("odd label"));
  }
  KynElementId const group = StoreGroup(Sqlite(), m_project.rootFolder, odd.c_str(), KynCode::CreateEmpty(), 0);
  StoreMember(Sqlite(), group, member, 1);
  StoreGroup(Sqlite(), group, odd.c_str(), KynCode::CreateEmpty(), 2);
  StoreGroup(Sqlite(), group, "Q", QueryCode(group, odd.c_str()), 3,
             Parse((R"({"AdvancedQuery": {"AdvancedQuery": {"Value": )" + ClxJson::ToCompactText(odd) + "}}}").c_str()));

  std::string const groupClass = GroupClass();
  // The advanced query is escaped twice, first as JSON and then as XML. A quote becomes \" and
  // then \&quot;, while a tab is already the two characters \t after the first step and needs no
  // reference.
  std::string const expected =
      "<?xml version=\"1.0\"?><Root Name=\"" + written + "\"><Selection Name=\"" + written + "\" Id=\"" +
      std::to_string(member) + "\" QoClassId=\"" + ClassOf(member) + "\" Prioritiy=\"1\"/><Folder Name=\"" + written +
      "\" QoClassId=\"" + groupClass + "\" Prioritiy=\"2\"/><Query Name=\"Q\" QoClassId=\"" + groupClass +
      "\" Prioritiy=\"3\" CodeSpecId=\"1\" CodeValue=\"" + written +
      "\" AdvancedQuery=\"{&quot;Value&quot;:&quot;&lt;a> &amp; \\&quot;b\\&quot; 'c'\\t\\r\\n\\u0001\\u001f ]]> "
      "&amp;#65; Pl\xc3\xa4ne&quot;}\"/></Root>";
  EXPECT_EQ(expected, Export(group));
}

TEST_F(GroupDataDocumentTest, AnEmptyGroupIsABareRootAndReadsAsNothing) {
  KynElementId const empty = StoreGroup(Sqlite(), m_project.rootFolder, "Empty", KynCode::CreateEmpty(), 0);
  std::string const text = Export(empty);
  // The root carries just the name: its class id and priority are not written, unlike those of
  // child groups.
  EXPECT_EQ("<?xml version=\"1.0\"?><Root Name=\"Empty\"/>", text);

  RefCountedCPtr<CustomGroup> target;
  ASSERT_EQ(0, Read(text, target));
  EXPECT_EQ("", Describe(*m_other, target->GetElementId()));
  EXPECT_EQ("", MemberText(*m_other, target->GetElementId()));
}

TEST_F(GroupDataDocumentTest, AMemberThatIsNoConstructionElementFailsTheExport) {
  BuildPlan();
  // The annotation sits in Detail, two levels below the exported group. One member that cannot be
  // exported fails the whole export, and no "GroupData" with part of the tree is left in out.
  StoreMember(Sqlite(), m_detail, m_project.annotations.at(0), 0);
  Json::Value out(Json::objectValue);
  EXPECT_EQ(ClxManager::Failure, ClxManager::ExportCustomGroupToJson(*Group(m_plan), out));
  EXPECT_FALSE(out.isMember("GroupData"));
}

TEST_F(GroupDataDocumentTest, TheReaderTakesWhatItKnowsAndSkipsTheRest) {
  // The document element is named Anything and is still read as the root. Id 999999 stands inside
  // the unknown "Group" element; it is not in the project, so reading it would fail, which shows
  // that an unknown element is skipped with its content. a1 also stands in a lower-case
  // "selection", yet comes in only through Stage.
  KynElementId const a0 = Top(0).id, a1 = Top(1).id;
  // Hand-written: single quotes, blanks, comments, attributes in another order,
  // a "Root" name that is ignored, and elements the reader does not know.
  std::string const text =
      "<?xml version='1.0' encoding='UTF-8'?>\n<!-- shared -->\n"
      "<Anything Name='not read'>\n"
      "  <Selection Prioritiy='3' Id='" +
      std::to_string(a0) +
      "'/>\n"
      "  <Group Name='ignored'><Selection Id='999999'/></Group>\n"
      "  <Extra/>\n"
      "  <selection Id='" +
      std::to_string(a1) +
      "'/>\n"  // names are compared exactly
      "  <Folder QoClassId='77' Name='Stage'>\n"
      "    <Selection Id='" +
      std::to_string(a1) +
      "' Name='another label'/>\n"
      "    text between elements\n"
      "  </Folder>\n"
      "  <Query Name='Walls' Prioritiy='abc' CodeValue='q'/>\n"  // an unreadable priority reads as 0
      "  <Query Name='Bare'/>\n"
      "</Anything>\n";
  RefCountedCPtr<CustomGroup> target;
  ASSERT_EQ(0, Read(text, target));
  KynElementId const t = target->GetElementId();
  EXPECT_EQ(std::to_string(a0) + ":3 ", MemberText(*m_other, t));
  // Stage has no priority attribute and gets 0, like the unreadable abc of Walls. Its QoClassId of
  // 77 does not keep it from coming in as an ordinary manual group.
  EXPECT_EQ("Stage p=0 manualClx code= aq=null gen=null members=" + std::to_string(a1) +
                ":0 \n"
                "Walls p=0 queryClx code=q aq=null gen=null members=\n"
                "Bare p=0 queryClx code= aq=null gen=null members=\n",
            Describe(*m_other, t));
  // Query groups are scoped by their parent in this project.
  RefCountedCPtr<CustomGroup> walls =
      CustomGroup::Get(*m_other, CustomGroup::Get(*m_other, t)->QueryChildGroups().at(1));
  EXPECT_EQ(ClxManager::FormatScopeId(t), walls->GetCode().GetScope());
  EXPECT_EQ(0u, walls->GetCode().GetCodeSpecId()) << "a missing spec id reads as 0";
}

TEST_F(GroupDataDocumentTest, LabelsAndQueriesSurviveTheTripThroughXml) {
  struct Case {
    char const* what;
    std::string label;
  };
  Case const cases[] = {
      {"markup characters", "<Plan> & \"Stage\" 'A'"},
      {"control characters and line ends", "tab\there\r\nnext\x01line"},
      {"non-ASCII", "Pl\xc3\xa4ne \xe2\x80\x94 \xf0\x9f\x8f\x97"},
      {"a closing sequence", "]]> --> ?>"},
      {"a long text", std::string(1 << 20, 'x')},
      {"an empty text", ""},
  };
  // Each text travels three ways at once: as a child group's label, as a code value and inside an
  // advanced query's JSON.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    KynElementId const source = StoreGroup(Sqlite(), m_project.rootFolder, "Source", KynCode::CreateEmpty(), 0);
    KynElementId const child = StoreGroup(Sqlite(), source, c.label.c_str(), KynCode::CreateEmpty(), 1);
    StoreMember(Sqlite(), child, Top(0).id, 1);
    StoreGroup(
        Sqlite(), source, "Query", QueryCode(source, c.label.c_str()), 2,
        Parse((R"({"AdvancedQuery": {"AdvancedQuery": {"Value": )" + ClxJson::ToCompactText(c.label) + "}}}").c_str()));
    RefCountedCPtr<CustomGroup> target;
    ASSERT_EQ(0, Read(Export(source), target));
    // The trees are compared by Describe and not as documents, which works across projects because
    // both are built from the same options and give the members the same ids.
    EXPECT_EQ(Describe(Db(), source), Describe(*m_other, target->GetElementId()));
  }
}

}  // namespace
