// Trees of groups: the library's group-tree rule set in both shapes and its
// search variant, and the host's own "CustomGroup" rule set, over one small
// structure of folders, groups, a hidden group, an advanced query group and
// members. Each whole tree is compared with one built from the project.
#include "Clustrel/host/Strathel.h"
#include "Host/QoPresentation/Expression.h"
#include "Host/QoPresentation/TreeDump.h"
#include "presentation/LibraryRuleSets.h"
#include "presentation/PresentationFixture.h"

namespace {

// Builds one equality query in the JSON shape that the rule-set writer reads. The logical word
// joins the query to the one before it: "Or" makes QuerySets begin a new set, while "And" keeps it
// in the current one.
Json::Value PartQuery(char const* property, Json::Value value, char const* logical) {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = "Equal";
  query["Value"] = std::move(value);
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

// Site (a group in the root folder)
//   Alpha (priority 1): member part 3
//   Beta (priority 5): child group Gamma
//   Hidden (priority 3): members parts 1 and 2
//   Steel-or-North (priority 2): advanced query group "guid-q"
//   members: assembly 5 and its first part
class GroupTreeTest : public PresentationFixture {
 protected:
  // The base set-up runs first because it provides m_project. Groups are made parents first and in
  // an order that differs from their priorities (1, 5, 3, 2), so a tree in creation order can't
  // pass for a sorted one.
  void SetUp() override {
    PresentationFixture::SetUp();
    m_parts = AllParts();
    // The entry at index 3 must own at least one part and one nested assembly, because the first
    // of each is read below without a check.
    ReferenceAssembly const& fifth = m_project.assemblies[3];
    m_assembly = fifth.id;
    m_assemblyPart = fifth.parts[0];
    m_nestedPrefab = fifth.assemblies[0].id;

    m_site = AddGroup(m_project.rootFolder, "Site");
    m_alpha = AddGroup(m_site, "Alpha", KynCode::CreateEmpty(), 1);
    m_beta = AddGroup(m_site, "Beta", KynCode::CreateEmpty(), 5);
    m_hidden = AddGroup(m_site, "Hidden", KynCode::CreateEmpty(), 3);
    // "guid-q" becomes the group's code value. The templates tell a query group from a plain one
    // by that value, and priority 2 places it between Beta (5) and Alpha (1).
    m_query = AddQueryGroup(m_site, "Steel or North", "guid-q", 2);
    m_gamma = AddGroup(m_beta, "Gamma");
    AddMember(m_hidden, m_parts[0], 1);
    AddMember(m_hidden, m_parts[1], 1);
    AddMember(m_alpha, m_parts[2], 1);
    AddMember(m_site, m_assembly, 1);
    AddMember(m_site, m_assemblyPart, 1);

    // These three queries make two sets: Steel and L1 together, then North alone, because its "Or"
    // opens a new set. The connective of the first query plays no part in the cut.
    m_queries = Json::Value(Json::arrayValue);
    m_queries.append(PartQuery("Material", "Steel", "And"));
    m_queries.append(PartQuery("Level", "L1", "And"));
    m_queries.append(PartQuery("Zone", "North", "Or"));
  }

  // Keeps the order of m_parts, which the expected trees rely on since lists are compared position
  // by position.
  std::vector<KynElementId> PartsWhere(std::function<bool(KynElementId)> const& test) {
    std::vector<KynElementId> found;
    for (KynElementId part : m_parts)
      if (test(part)) found.push_back(part);
    return found;
  }
  // Compares as JSON values, so a value of another type counts as unequal instead of being
  // converted.
  bool Is(KynElementId part, char const* property, char const* value) { return AspectValue(part, property) == value; }

  // What the query group shows: its query sets' results grouped by their properties.
  Json::Value QueryResults() {
    // Each query of a set adds one grouping level, so the first set nests Level inside Material.
    // The sets are evaluated apart: a steel part on L1 that also lies in North is listed under
    // both branches.
    std::vector<KynElementId> const steelOnL1 =
        PartsWhere([&](KynElementId p) { return Is(p, "Material", "Steel") && Is(p, "Level", "L1"); });
    std::vector<KynElementId> const north = PartsWhere([&](KynElementId p) { return Is(p, "Zone", "North"); });
    // EXPECT is used because ASSERT needs a function returning void. An empty result here would
    // leave the grouping nodes with nothing to prove.
    EXPECT_FALSE(steelOnL1.empty());
    EXPECT_FALSE(north.empty());
    return List({Grouping("Material", "Steel", List({Grouping("Level", "L1", Leaves(steelOnL1))})),
                 Grouping("Zone", "North", Leaves(north))});
  }

  std::vector<KynElementId> m_parts;
  // Ids stay 0 until SetUp has inserted the elements.
  KynElementId m_site = 0, m_alpha = 0, m_beta = 0, m_hidden = 0, m_query = 0, m_gamma = 0;
  KynElementId m_assembly = 0, m_assemblyPart = 0, m_nestedPrefab = 0;
  Json::Value m_queries;
};

// The text is stored under the same id that GroupTreeRuleSetText writes into it, the prefix
// followed by the group's id. The "guid-q" in the pair must equal the code value given to the
// query group, or that group gets no rule for its results.
TEST_F(GroupTreeTest, QueryGroupsBelowShowTheirResultsUnderSortedGroups) {
  Utf8String const id = "AdvancedQueryClx" + std::to_string(m_site);
  m_texts->texts[id] = LibraryRuleSets::QueriesBelowRuleSetText(m_site, {{"guid-q", m_queries}}, false);

  // The located group is the hidden root; groups come first, larger priority
  // first; the hidden group's members stand in its place; an assembly member
  // opens onto its owned assemblies.
  Json::Value const expected =
      List({Inst(m_beta, List({Inst(m_gamma)})), Inst(m_query, QueryResults()), Inst(m_alpha, List({Inst(m_parts[2])})),
            Inst(m_parts[0]), Inst(m_parts[1]), Inst(m_assembly, List({Inst(m_nestedPrefab)})), Inst(m_assemblyPart)});
  EXPECT_EQ(expected, Dump(id.c_str()));
}

TEST_F(GroupTreeTest, SearchVariantKeepsOnlyMembersWhoseLabelMatches) {
  // The search text carries its own prefix, so both variants can exist for one group without
  // replacing each other.
  Utf8String const id = "AdvancedQueryClxSearch" + std::to_string(m_site);
  m_texts->texts[id] = LibraryRuleSets::QueriesBelowRuleSetText(m_site, {{"guid-q", m_queries}}, true);
  // One pattern serves both sides: MatchesLike applies it to the expected elements, and the rule
  // set receives it below as a setting.
  char const* const pattern = "Part 1.%";
  auto matches = [&](KynElementId element) {
    return PresentationEngine::MatchesLike(Db().Elements().GetElement(element)->GetUserLabel(), pattern);
  };

  // Every group node is hidden, so the matching members of the whole subtree
  // form one flat list: Alpha's, Beta's (none), Hidden's, the query's, Site's own.
  std::vector<KynElementId> expected;
  // Hidden groups contribute in creation order here, so Alpha's part comes before Hidden's two
  // although Hidden has the higher priority.
  for (KynElementId member : {m_parts[2], m_parts[0], m_parts[1]})
    if (matches(member)) expected.push_back(member);
  // Nothing removes duplicates: a matching part that is both a group's member and a query result
  // is expected once for each.
  for (KynElementId part :
       PartsWhere([&](KynElementId p) { return Is(p, "Material", "Steel") && Is(p, "Level", "L1") && matches(p); }))
    expected.push_back(part);
  for (KynElementId part : PartsWhere([&](KynElementId p) { return Is(p, "Zone", "North") && matches(p); }))
    expected.push_back(part);
  // The assembly is a leaf in this variant, because the search template has no child rule for
  // assemblies.
  for (KynElementId member : {m_assembly, m_assemblyPart})
    if (matches(member)) expected.push_back(member);
  // The bounds keep the comparison meaningful: the pattern has to let several elements through,
  // yet the list must stay shorter than the list of all parts.
  ASSERT_GE(expected.size(), 3u);
  ASSERT_LT(expected.size(), m_parts.size());

  // The key must be "itemLabel", the name that the filters pass to GetSettingValue.
  Json::Value settings(Json::objectValue);
  settings["itemLabel"] = pattern;
  EXPECT_EQ(Leaves(expected), Dump(id.c_str(), settings));
  // Without the setting no label matches.
  EXPECT_EQ(Json::Value(Json::arrayValue), Dump(id.c_str()));
}

TEST_F(GroupTreeTest, OwnQueryShowsItsResultsAsRootsAndAssembliesOpen) {
  // Assemblies (of the system aspect) in the zone of the first assembly.
  KynElementId const first = m_project.assemblies[0].id;
  // Kept as a JSON value because it is used three times: as the query's value, in the aspect
  // comparison and as the grouping node's value.
  Json::Value const zone = AspectValue(first, "Zone");
  Json::Value query(Json::objectValue);
  // With "AllClasses" the query names no single class. The candidates are listed under the
  // property instead, and QueryGroupingRules writes one grouping rule for each of them.
  query["QoClass"]["QoClassName"] = "AllClasses";
  query["QoProperty"]["QoPropertyName"] = "Zone";
  // append returns a reference to the new array element, so the class name lands in the object
  // just added.
  query["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] =
      "SystemComponentAssemblyInfo";
  query["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] = "ConstructionPartInfo";
  query["Operator"] = "Equal";
  query["Value"] = zone;
  Json::Value queries(Json::arrayValue);
  queries.append(query);
  KynElementId const own = AddQueryGroup(m_site, "Zone of the first", "guid-own");
  Utf8String const id = "AdvancedQueryClx" + std::to_string(own);
  m_texts->texts[id] = LibraryRuleSets::OwnQueryRuleSetText(own, queries);

  // Two different kinds of class: systemInfo is the class of an aspect and decides which
  // assemblies match, while plainAssembly is the class of the element and decides which of them
  // open.
  KynClassId const systemInfo = ClassId("voDesignData", "SystemComponentAssemblyInfo");
  KynClassId const plainAssembly = ClassId("ConstructionPlanning", "ConstructionAssembly");
  std::vector<Json::Value> assemblies;
  for (KynElementId assembly : AllAssemblies()) {
    // The zone must come from the system aspect. An assembly with the same zone in an aspect of
    // another class is left out.
    bool inZone = false;
    for (auto const& [classId, properties] : Sqlite().GetAspects(assembly))
      inZone = inZone || (classId == systemInfo && properties["Zone"] == zone);
    if (!inZone) continue;
    std::vector<Json::Value> children;
    // Mirrors AssemblyChildren, whose rules name the class "ConstructionAssembly" and list owned
    // assemblies before parts. The children are written without children of their own, so this
    // fits a project whose nested assemblies don't open in turn.
    if (Db().Elements().GetElement(assembly)->GetClassId() == plainAssembly) {
      for (KynElementId child : Db().Elements().QueryChildren(assembly, plainAssembly)) children.push_back(Inst(child));
      for (KynElementId part :
           Db().Elements().QueryChildren(assembly, ClassId("ConstructionPlanning", "ConstructionPart")))
        children.push_back(Inst(part));
    }
    assemblies.push_back(Inst(assembly, List(children)));
  }
  ASSERT_FALSE(assemblies.empty());
  EXPECT_EQ(List({Grouping("Zone", zone, List(assemblies))}), Dump(id.c_str()));
}

TEST_F(GroupTreeTest, HostCustomGroupRuleSetDrawsFoldersGroupsAndMembers) {
  KynElementId const folder = AddFolder(m_project.rootFolder, "Plans");
  KynElementId const inFolder = AddGroup(folder, "Filed");
  // Made after Site but expected before it, on account of its priority of 4.
  KynElementId const later = AddGroup(m_project.rootFolder, "Later", KynCode::CreateEmpty(), 4);
  // The prefab now stands in two places, under this group and under the assembly that owns it, and
  // is expected open in both.
  AddMember(inFolder, m_nestedPrefab, 1);

  // Folders first, then groups by priority; the query group is a plain node
  // here; assemblies open onto their owned assemblies and parts, prefabs too.
  std::vector<KynElementId> const prefabParts = m_project.assemblies[3].assemblies[0].parts;
  Json::Value prefab = Inst(m_nestedPrefab, Leaves(prefabParts));
  std::vector<Json::Value> assemblyChildren = {Inst(m_nestedPrefab, Leaves(prefabParts))};
  for (KynElementId part : m_project.assemblies[3].parts) assemblyChildren.push_back(Inst(part));
  // The assembly's first part also appears twice, once below its assembly and once as a direct
  // member of Site.
  Json::Value const site =
      Inst(m_site,
           List({Inst(m_beta, List({Inst(m_gamma)})), Inst(m_query), Inst(m_alpha, List({Inst(m_parts[2])})),
                 Inst(m_parts[0]), Inst(m_parts[1]), Inst(m_assembly, List(assemblyChildren)), Inst(m_assemblyPart)}));
  Json::Value const expected = List({Inst(folder, List({Inst(inFolder, List({prefab}))})), Inst(later), site});
  EXPECT_EQ(expected, Dump("CustomGroup"));
}

}  // namespace

namespace {

// Reuses the structure of GroupTreeTest but asks the engine for roots, children and parents one
// step at a time instead of dumping a whole tree.
class NavigationTest : public GroupTreeTest {
 protected:
  void SetUp() override {
    // Must come first: the rule set below is written from m_site and m_queries.
    GroupTreeTest::SetUp();
    m_id = "AdvancedQueryClx" + std::to_string(m_site);
    m_texts->texts[m_id] = LibraryRuleSets::QueriesBelowRuleSetText(m_site, {{"guid-q", m_queries}}, false);
  }
  NavNodesList Roots(PageOptions const& page = PageOptions()) {
    return m_engine->GetRootNodes(Db(), page, Options(m_id.c_str())).get();
  }
  // Without an id the node is looked up in this fixture's own rule set. Another id asks about the
  // node in a tree it was not drawn for.
  NavNodesList Children(NavNode const& node, char const* id = nullptr) {
    return m_engine->GetChildren(Db(), node, PageOptions(), Options(id ? id : m_id.c_str())).get();
  }
  NavNodeCPtr Parent(NavNode const& node, char const* id = nullptr) {
    return m_engine->GetParent(Db(), node, Options(id ? id : m_id.c_str())).get();
  }

  Utf8String m_id;
};

// The seven roots are, by index: Beta, the query group, Alpha, the hidden group's two parts, the
// assembly and its part. The tests below pick nodes by these positions.
TEST_F(NavigationTest, ParentsLeadUpThroughGroupingNodesAndSkipHiddenOnes) {
  NavNodesList const roots = Roots();
  ASSERT_EQ(7u, roots.size());
  NavNodeCPtr const query = roots[1];
  ASSERT_EQ(m_query, query->GetKey().GetInstanceId());
  NavNodeCPtr const material = Children(*query).at(0);
  NavNodeCPtr const level = Children(*material).at(0);
  NavNodeCPtr const part = Children(*level).at(0);
  ASSERT_TRUE(part->IsInstanceNode());

  // These compare pointers, so the parent has to be the very node that was handed out on the way
  // down, not an equal copy.
  EXPECT_EQ(level.get(), Parent(*part).get());
  EXPECT_EQ(material.get(), Parent(*level).get());
  EXPECT_EQ(query.get(), Parent(*material).get());
  // The located group and the hidden group are not in the tree.
  EXPECT_FALSE(Parent(*query));
  EXPECT_FALSE(Parent(*roots[3])) << "a member of the hidden group stands at the top";
}

TEST_F(NavigationTest, KeysLabelsAndDescentMarks) {
  NavNodesList const roots = Roots();
  ASSERT_EQ(7u, roots.size());
  NavNodeCPtr const beta = roots[0], part = roots[3], assembly = roots[5];
  EXPECT_TRUE(beta->IsInstanceNode());
  EXPECT_EQ(ClassId("ConstructionPlanning", "CustomGroup"), beta->GetKey().GetClassId());
  EXPECT_EQ("Beta", beta->GetLabel());
  EXPECT_EQ("ConstructionPlanning:CustomGroup", beta->GetClassName());
  EXPECT_EQ("QoClassImage://ConstructionPlanning:CustomGroup", beta->GetImageId());
  // The query group has a code value and so takes the second image override of the template. Beta
  // has none and takes the first.
  EXPECT_EQ("QoInstanceImage://ConstructionPlanning:AdvancedQueryCustomGroup", roots[1]->GetImageId());
  EXPECT_TRUE(beta->IsMarkedForDescent());
  EXPECT_TRUE(roots[1]->IsMarkedForDescent()) << "a query group holds its results";
  EXPECT_FALSE(part->IsMarkedForDescent());
  // The assembly is unmarked although it opens onto its nested prefab, so a missing mark doesn't
  // mean that a node has no children.
  EXPECT_FALSE(assembly->IsMarkedForDescent());

  NavNodeCPtr const material = Children(*roots[1]).at(0);
  EXPECT_FALSE(material->IsInstanceNode());
  EXPECT_FALSE(material->IsMarkedForDescent());
  EXPECT_EQ("Material", material->GetKey().GetGroupingName());
  EXPECT_EQ(Json::Value("Steel"), material->GetKey().GetGroupingValue());
  // A grouping node stands for no element, which shows as instance id 0. Its grouping name and
  // value identify it instead.
  EXPECT_EQ(0u, material->GetKey().GetInstanceId());
  EXPECT_EQ("QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder", material->GetImageId());
}

// The first number is how many nodes to skip, the second how many to return, with 0 for no limit.
// Of seven roots, {1, 2} gives indexes 1 and 2, {5, 0} the last two, and {7, 3} starts past the
// end and gives none.
TEST_F(NavigationTest, PagesSliceTheList) {
  NavNodesList const all = Roots();
  NavNodesList const page = Roots(PageOptions{1, 2});
  ASSERT_EQ(2u, page.size());
  EXPECT_EQ(all[1]->GetKey().GetInstanceId(), page[0]->GetKey().GetInstanceId());
  EXPECT_EQ(all[2]->GetKey().GetInstanceId(), page[1]->GetKey().GetInstanceId());
  EXPECT_EQ(2u, Roots(PageOptions{5, 0}).size());
  EXPECT_TRUE(Roots(PageOptions{7, 3}).empty());
}

TEST_F(NavigationTest, AnswersNothingForAnotherTreeOrAnUnknownRuleSet) {
  NavNodesList const roots = Roots();
  ASSERT_FALSE(roots.empty());
  // Beta exists in the "CustomGroup" tree as well, but this node was drawn from another rule set,
  // so it has no children there.
  EXPECT_TRUE(Children(*roots[0], "CustomGroup").empty());
  EXPECT_FALSE(Parent(*Children(*roots[0]).at(0), "CustomGroup"));
  EXPECT_TRUE(m_engine->GetRootNodes(Db(), PageOptions(), Options("NoSuchRuleSet")).get().empty());
  EXPECT_TRUE(m_engine->GetRootNodes(Db(), PageOptions(), Json::Value("not an object")).get().empty());
  Json::Value tree;
  EXPECT_EQ(PresentationEngine::TREE_DUMP_NoRuleSet,
            PresentationEngine::DumpTree(*m_engine, &Db(), "NoSuchRuleSet", {}, tree));
  // The output still holds an empty array of nodes after a failure, so a caller can read it
  // whatever the status.
  EXPECT_EQ(Json::Value(Json::arrayValue), tree["nodes"]);
  EXPECT_EQ(PresentationEngine::TREE_DUMP_NoProject,
            PresentationEngine::DumpTree(*m_engine, nullptr, m_id.c_str(), {}, tree));
}

TEST_F(NavigationTest, EveryDrawingReadsTheDatabaseAndTheRuleSetAnew) {
  ASSERT_EQ("Alpha", Roots().at(2)->GetLabel());
  RefCountedPtr<CustomGroup> alpha = CustomGroup::GetForEdit(Db(), m_alpha);
  alpha->SetUserLabel("Alpha renamed");
  KynDbStatus status = 0;
  ASSERT_TRUE(alpha->Update(&status));
  // Gamma had no members until now. The part is found below by descending from Beta to Gamma and
  // on to its first child.
  AddMember(m_gamma, m_parts[5], 1);
  NavNodesList const roots = Roots();
  EXPECT_EQ("Alpha renamed", roots.at(2)->GetLabel());
  EXPECT_EQ(m_parts[5], Children(*Children(*roots.at(0)).at(0)).at(0)->GetKey().GetInstanceId());

  // Read just before the text is replaced, because the drawings above have already raised the
  // counter.
  int const located = m_texts->located;
  m_texts->texts[m_id] = LibraryRuleSets::QueriesBelowRuleSetText(m_site, {}, false);
  NavNodesList const later = Roots();
  // Checked before the children are asked for, so the difference counts the drawing of the roots
  // alone.
  EXPECT_EQ(located + 1, m_texts->located);
  EXPECT_TRUE(Children(*later.at(1)).empty()) << "the query group's rule is gone";
}

}  // namespace
