// The reference project: its shape, its aspects, and that the same options
// give the same project.
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "Host/Sample/ProjectWriter.h"
#include "Host/Sample/ReferenceProject.h"
#include "host/PlatformTestSupport.h"

namespace {

// The project holds ids that mean something only together with its database, so the two travel as
// one. The database is in memory and is gone once db is released.
struct Built {
  std::unique_ptr<SqliteDb> db;
  ReferenceProject project;
};

// If the database can't be created, db stays null and the project keeps its default values, so
// callers check db before they use either.
Built Build(ReferenceProjectOptions const& options) {
  Built built;
  built.db = SqliteDb::Create(":memory:", ReferenceProjectGuid(options));
  if (built.db) built.project = BuildReferenceProject(*built.db, options);
  return built;
}

// Every element row and aspect as text, in id order.
std::string Dump(SqliteDb& db) {
  // The left join keeps elements without an aspect, which show 0 and empty text in the last two
  // columns. Ids are part of the text, so two dumps match only if the rows also got the same ids.
  std::string dump;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db.GetConnection(),
                     "SELECT e.Id, e.ClassId, e.ModelId, e.ParentId, e.CodeValue, e.UserLabel, "
                     "COALESCE(a.ClassId, 0), COALESCE(a.Properties, '') "
                     "FROM Element e LEFT JOIN Aspect a ON a.ElementId = e.Id ORDER BY e.Id",
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(s, c));
      // A null column comes back as a null pointer and is written as empty text. The bar after
      // each column keeps 1 and 23 apart from 12 and 3.
      dump += text ? text : "";
      dump += '|';
    }
    dump += '\n';
  }
  // SQLite will not fully close a connection that still has an open statement, so the statement
  // ends here, before the database goes.
  sqlite3_finalize(s);
  return dump;
}

// Lists each top assembly followed by those nested directly in it, so it goes two levels deep. The
// pointers lead into the project passed in, which must outlive the list and stay unchanged while
// it is used.
std::vector<ReferenceAssembly const*> AllAssemblies(ReferenceProject const& project) {
  std::vector<ReferenceAssembly const*> all;
  for (ReferenceAssembly const& top : project.assemblies) {
    all.push_back(&top);
    for (ReferenceAssembly const& nested : top.assemblies) all.push_back(&nested);
  }
  return all;
}

TEST(ReferenceProject, HasTheRootFolderModelsAndSavedChange) {
  Built built = Build(ReferenceProjectOptions{});
  ASSERT_TRUE(built.db);
  SqliteDb& db = *built.db;
  ReferenceProject const& project = built.project;
  ASSERT_NE(project.rootFolder, 0u);

  // The root folder is looked up by its code and not by its id, which shows that a later reader
  // can find it without the project's list of ids.
  RefCountedCPtr<CustomGroupFolder> root =
      CustomGroupFolder::Get(db, KynCode(KynCode::CreateEmpty().GetCodeSpecId(), "0x1", "OrvDefault"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetElementId(), project.rootFolder);
  EXPECT_EQ(root->GetModelId(), project.groupModel);
  KynCode const partition =
      InformationPartitionElement::CreateCode(*Subject::Get(db, 1), "GroupInformationPartitionModel");
  EXPECT_EQ(db.Models().QuerySubModelId(partition), project.groupModel);
  EXPECT_TRUE(CustomGroupModel::Get(db, project.groupModel));

  // Nothing is pending and the history has a single entry, so the whole project was written as one
  // change.
  EXPECT_FALSE(db.HasPendingChanges());
  ASSERT_EQ(db.ChangeHistory().size(), 1u);
  EXPECT_EQ(db.ChangeHistory()[0].description, "Reference project");
  EXPECT_EQ(db.IntegrityCheck(), "ok");
}

TEST(ReferenceProject, AssembliesNestPartsBelongAndEachCarriesOneDesignAspect) {
  ReferenceProjectOptions options;
  // The six count nested assemblies too, so there are fewer than six at the top. Loose parts and
  // annotations keep their defaults, which the end of this test expects to be 3 and 2.
  options.assemblies = 6;
  options.partsPerAssembly = 3;
  Built built = Build(options);
  ASSERT_TRUE(built.db);
  SqliteDb& db = *built.db;
  ReferenceProject const& project = built.project;

  auto const all = AllAssemblies(project);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_LT(project.assemblies.size(), all.size()) << "some assemblies are nested";
  // These sets gather values across the loop and are checked after it. One assembly can't show
  // both classes, and a single part can't show that levels vary.
  std::set<Utf8String> classes;
  std::set<Utf8String> aspectClasses;
  std::set<Utf8String> levels;
  for (ReferenceAssembly const* assembly : all) {
    SCOPED_TRACE(assembly->id);
    RefCountedCPtr<ConstructionAssembly> element = ConstructionAssembly::Get(db, assembly->id);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->GetElementClass()->GetName(), assembly->className);
    EXPECT_EQ(element->GetModelId(), project.physicalModel);
    classes.insert(assembly->className);
    EXPECT_EQ(assembly->parts.size(), 3u);
    auto aspects = db.GetAspects(assembly->id);
    // This must stop the test on a wrong count, because the lines below read the first aspect
    // without looking again.
    ASSERT_EQ(aspects.size(), 1u);
    aspectClasses.insert(db.Schemas().GetClass(aspects[0].first)->GetName());
    for (char const* name : {"Name", "Level", "Zone", "Status"}) EXPECT_TRUE(aspects[0].second.isMember(name)) << name;

    // The children of an assembly are its own parts and the assemblies nested in it, with nothing
    // else. The expected ids are sorted because the query is held to ascending id order.
    std::vector<KynElementId> expectedChildren = assembly->parts;
    for (ReferenceAssembly const& nested : assembly->assemblies) {
      EXPECT_EQ(ConstructionAssembly::Get(db, nested.id)->GetParentId(), assembly->id);
      expectedChildren.push_back(nested.id);
    }
    auto children = db.Elements().QueryChildren(assembly->id, 0);
    std::vector<KynElementId> sortedExpected(expectedChildren);
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(std::vector<KynElementId>(children.begin(), children.end()), sortedExpected);

    for (KynElementId part : assembly->parts) {
      ASSERT_TRUE(ConstructionPart::Get(db, part));
      auto partAspects = db.GetAspects(part);
      ASSERT_EQ(partAspects.size(), 1u);
      EXPECT_EQ(db.Schemas().GetClass(partAspects[0].first)->GetName(), "ConstructionPartInfo");
      for (char const* name : {"Name", "Level", "Zone", "Status", "Material", "Weight", "Height"})
        EXPECT_TRUE(partAspects[0].second.isMember(name)) << name;
      EXPECT_TRUE(partAspects[0].second["Weight"].isNumeric());
      levels.insert(partAspects[0].second["Level"].asString());
    }
  }
  EXPECT_EQ(classes, (std::set<Utf8String>{"ConstructionAssembly", "PrefabAssembly"}));
  EXPECT_EQ(aspectClasses, (std::set<Utf8String>{"SystemComponentAssemblyInfo", "ConstructionComponentAssemblyInfo"}));
  // Six assemblies of three parts give 18 parts, whose levels must take two or three distinct
  // values between them.
  EXPECT_GT(levels.size(), 1u) << "values vary";
  EXPECT_LE(levels.size(), 3u) << "few distinct values";

  ASSERT_EQ(project.looseParts.size(), 3u);
  for (KynElementId loose : project.looseParts) {
    ASSERT_TRUE(ConstructionPart::Get(db, loose));
    EXPECT_EQ(ConstructionPart::Get(db, loose)->GetParentId(), 0u);
  }
  ASSERT_EQ(project.annotations.size(), 2u);
  for (KynElementId note : project.annotations) {
    ASSERT_TRUE(db.Elements().GetElement(note));
    // The annotation exists, as the line above shows, yet the typed lookup gives null because it
    // is not a physical construction element.
    EXPECT_FALSE(ConstructionPhysicalElement::Get(db, note));
  }
}

TEST(ReferenceProject, SameOptionsGiveTheSameProjectAndTheSeedChangesValues) {
  ReferenceProjectOptions options;
  // With this option the project GUID is zero, as checked below, so it can't differ between two
  // builds.
  options.sampleGuid = true;
  Built first = Build(options);
  Built second = Build(options);
  ASSERT_TRUE(first.db && second.db);
  // The JSON compares ids and nesting, and the dump compares the stored values as well. The new
  // seed below must leave the first equal and change the second.
  EXPECT_EQ(first.project.ToJson(), second.project.ToJson());
  EXPECT_EQ(Dump(*first.db), Dump(*second.db));
  EXPECT_TRUE(first.db->QueryProjectGuid().IsZero());

  options.seed = 2;
  Built reseeded = Build(options);
  ASSERT_TRUE(reseeded.db);
  EXPECT_EQ(reseeded.project.ToJson(), first.project.ToJson()) << "the seed draws values, not the shape";
  EXPECT_NE(Dump(*reseeded.db), Dump(*first.db));

  options.sampleGuid = false;
  EXPECT_FALSE(ReferenceProjectGuid(options).IsZero());
}

TEST(ReferenceProject, JsonListsTheIdsOfTheProject) {
  ReferenceProjectOptions options;
  options.assemblies = 3;
  options.partsPerAssembly = 2;
  options.looseParts = 1;
  options.annotations = 1;
  Built built = Build(options);
  ASSERT_TRUE(built.db);
  Json::Value const json = built.project.ToJson();
  EXPECT_EQ(json["rootFolder"].asUInt64(), built.project.rootFolder);
  // Three assemblies give two at the top, and the second of them holds the third. The nested one
  // is then reached by the same path in the JSON and in the project, and the two ids must agree.
  ASSERT_EQ(json["assemblies"].size(), 2u);   // the third is nested in the second
  Json::Value const& second = json["assemblies"][1];
  EXPECT_EQ(second["class"].asString(), "PrefabAssembly");
  ASSERT_EQ(second["assemblies"].size(), 1u);
  EXPECT_EQ(second["assemblies"][0]["parts"].size(), 2u);
  EXPECT_EQ(second["assemblies"][0]["id"].asUInt64(), built.project.assemblies[1].assemblies[0].id);
  EXPECT_EQ(json["looseParts"].size(), 1u);
  EXPECT_EQ(json["annotations"].size(), 1u);
}

TEST(ReferenceProject, ABuildThatCannotWriteLeavesNothingBehind) {
  auto db = SqliteDb::Create(":memory:", NvGuid());
  ASSERT_TRUE(db);
  // Inserts are refused, so the build fails while it is still writing rows. A rootFolder of 0 is
  // how the builder reports failure, since it returns no status.
  db->FailWrites({.failures = 100, .only = WriteSite::Insert});
  ReferenceProject const project = BuildReferenceProject(*db, ReferenceProjectOptions{});
  EXPECT_EQ(project.rootFolder, 0u);
  EXPECT_FALSE(db->HasPendingChanges());
  // The insert fault has to go first; otherwise the second build would fail on its rows and never
  // get as far as the save.
  db->ClearFaults();
  // Now the rows are written and the save at the end is refused. The builder must undo them, which
  // is why no part may be found afterwards and the history stays empty.
  db->FailWrites({.only = WriteSite::Save});
  EXPECT_EQ(BuildReferenceProject(*db, ReferenceProjectOptions{}).rootFolder, 0u);
  EXPECT_TRUE(db->ChangeHistory().empty());
  EXPECT_EQ(db->QueryElementsOfClass(db->CoreClasses().part, false).size(), 0u);
}

// A failed build keeps the database's own status, which the callers of the
// project builders report in the message.
TEST(ReferenceProject, AFailedWriteKeepsTheDatabasesStatus) {
  struct Case {
    char const* what;
    WriteSite site;       // Any: no fault, the builder gives up itself
    KynDbStatus code;
    KynDbStatus expected;
  } const cases[] = {
      {"an insert refused as busy", WriteSite::Insert, KYNDB_STATUS_Busy, KYNDB_STATUS_Busy},
      {"a save refused with a code of its own", WriteSite::Save, 4242, 4242},
      {"a builder that gave up", WriteSite::Any, 0, KYNDB_STATUS_Error},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = SqliteDb::Create(":memory:", NvGuid());
    ASSERT_TRUE(db);
    ProjectWriter writer(*db);
    ReferenceProject project;
    // The start of the project is written before the fault is set, because it needs working
    // inserts itself and supplies the model for the part below.
    ASSERT_TRUE(writer.WriteStart(project));
    if (c.site != WriteSite::Any) db->FailWrites({.code = c.code, .only = c.site});
    // The result is ignored on purpose: the writer has to remember a refused insert and report its
    // status from Finish.
    writer.AddElement(db->CoreClasses().part, project.physicalModel, 0, "part");
    // The first argument says whether the builder itself succeeded. When it is false and the
    // database reported no fault, the status becomes the general error. A code such as 4242 passes
    // through unchanged into both DbStatus and the message.
    HostStatus const finished = writer.Finish(c.site != WriteSite::Any, "Reference project");
    EXPECT_FALSE(finished.IsOk());
    EXPECT_EQ(HostError::Database, finished.Kind());
    EXPECT_EQ(c.expected, finished.DbStatus());
    EXPECT_EQ("writing the project failed (status " + std::to_string(c.expected) + ")", finished.Message());
    EXPECT_FALSE(db->HasPendingChanges());
  }
}

}  // namespace
