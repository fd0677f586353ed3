// The aspects of many elements, read in one pass over their class's aspects,
// are those each element's own look-up finds: in the asked order, none for an
// element without one (an assembly, an id of nothing), whatever the order.
#include <algorithm>
#include <random>

#include "Host/KynPlatform/HostDb.h"
#include "Host/QoPresentation/InstanceReader.h"
#include "support/ProjectFixture.h"

namespace {

class InstanceReaderAspectsTest : public ProjectFixture {
 protected:
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    options.assemblies = 30;  // past the few ids that are looked up one by one
    return options;
  }
};

void CollectIds(ReferenceAssembly const& assembly, std::vector<KynElementId>& ids, size_t& parts) {
  ids.push_back(assembly.id);
  ids.insert(ids.end(), assembly.parts.begin(), assembly.parts.end());
  parts += assembly.parts.size();
  for (ReferenceAssembly const& nested : assembly.assemblies) CollectIds(nested, ids, parts);
}

TEST_F(InstanceReaderAspectsTest, ManyIdsFindWhatEachIdsOwnLookUpFinds) {
  HostDb* db = HostDb::Of(Db());
  ASSERT_TRUE(db);
  KynClassId const partInfo = Sqlite().Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  ASSERT_NE(partInfo, 0u);
  std::vector<KynElementId> ids;
  size_t parts = 0;
  for (ReferenceAssembly const& assembly : m_project.assemblies) CollectIds(assembly, ids, parts);
  ids.insert(ids.end(), m_project.looseParts.begin(), m_project.looseParts.end());
  parts += m_project.looseParts.size();
  ids.push_back(999999);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(16));
  ASSERT_GT(ids.size(), 64u);

  std::set<Utf8String> const kept = {"Level", "Weight", "Zone"};
  PresentationEngine::InstanceReader reader(*db, kept);
  std::vector<std::unique_ptr<PresentationEngine::AspectRow>> owner;
  std::vector<PresentationEngine::AspectRow const*> const all = reader.Aspects(ids, partInfo, owner);
  ASSERT_EQ(all.size(), ids.size());
  size_t found = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    PresentationEngine::AspectRow const* one = reader.Aspects({ids[i]}, partInfo, owner).front();
    ASSERT_EQ(all[i] != nullptr, one != nullptr);
    if (!one) continue;
    ++found;
    EXPECT_EQ(all[i]->elementId, ids[i]);
    ASSERT_EQ(all[i]->properties.size(), one->properties.size());
    for (size_t k = 0; k < one->properties.size(); ++k) {
      EXPECT_EQ(all[i]->properties[k].first, one->properties[k].first);
      EXPECT_EQ(all[i]->properties[k].second.ToText(), one->properties[k].second.ToText());
    }
  }
  EXPECT_EQ(found, parts);
}

}  // namespace
