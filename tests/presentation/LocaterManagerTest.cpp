// The engine's locater manager: priority order, the rule sets it holds,
// invalidation passed on to every locater, disposal notices, registration.
#include <gtest/gtest.h>

#include "Host/KynClientFx/HostLogging.h"
#include "Host/Application/HostApplication.h"
#include "presentation/PresentationFixture.h"

namespace {

// Drives the locater manager of a real engine with scripted locaters and checks which of them are
// asked, what stays held and what gets logged. TextLocater objects serve minimal rule-set texts
// and record the lookups they answered and the invalidations they received, while ThrowingLocater
// fails at each lookup. Each test but the last builds its own engine, so registrations and held
// rule sets do not carry over. The last one works on process-wide state and has to put it back.
constexpr char const* Minimal = R"(<PresentationRuleSet RuleSetId="%s"/>)";

// The 2 is the length of the placeholder, so "A" gives <PresentationRuleSet RuleSetId="A"/>. The
// id goes in unescaped and must be valid inside an XML attribute.
Utf8String Text(char const* id) {
  Utf8String text(Minimal);
  text.replace(text.find("%s"), 2, id);
  return text;
}

// Each id serves both as the key of the text and as the RuleSetId inside it, so a lookup by id
// yields a rule set carrying that same id. An empty list gives a locater that answers nothing but
// can still be notified.
RefCountedPtr<TextLocater> Locater(int priority, std::vector<char const*> ids) {
  RefCountedPtr<TextLocater> locater(new TextLocater());
  locater->priority = priority;
  for (char const* id : ids) locater->texts[id] = Text(id);
  return locater;
}

// Its priority of 1000 lies above the 5 and 60 used with it, so it is asked first and the lookup
// has to get past its exception to succeed.
class ThrowingLocater : public RefCounted<RuleSetLocater> {
 public:
  RuleSetList LocateRuleSets(char const*) override { throw std::runtime_error("broken"); }
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 1000; }
  void InvalidateCache(char const*) override {}
};

std::vector<Utf8String> Ids(IRulesetLocaterManager& locaters) { return locaters.GetRuleSetIds(); }

// Release returns the count left after undoing the AddRef, so the object's count is unchanged.
// Taking a plain reference keeps the helper from adding a holder of its own.
uint32_t References(IRefCounted const& object) {
  object.AddRef();
  return object.Release();
}

TEST(LocaterManagerTest, AsksHigherPrioritiesFirstAndSkipsLocatersThatFail) {
  RulesDrivenQoPresentationManager engine;
  IRulesetLocaterManager& locaters = engine.GetLocaters();
  RefCountedPtr<TextLocater> low = Locater(5, {"Shared", "LowOnly"});
  RefCountedPtr<TextLocater> high = Locater(60, {"Shared"});
  locaters.RegisterLocater(low);
  locaters.RegisterLocater(high);
  locaters.RegisterLocater(high);  // once is enough
  locaters.RegisterLocater(RefCountedPtr<RuleSetLocater>(new ThrowingLocater()));

  EXPECT_TRUE(locaters.LocateRuleSet("Shared"));
  EXPECT_EQ(1, high->located);
  // The low locater has "Shared" too, so a zero here shows that the search ended at priority 60
  // and never came down to 5.
  EXPECT_EQ(0, low->located);
  EXPECT_TRUE(locaters.LocateRuleSet("LowOnly"));
  EXPECT_EQ(1, low->located);
  EXPECT_FALSE(locaters.LocateRuleSet("Nobody"));
  EXPECT_FALSE(locaters.LocateRuleSet(""));
  EXPECT_FALSE(locaters.LocateRuleSet(nullptr));
  // The host's own rule set is always there.
  PresentationRuleSetPtr const custom = locaters.LocateRuleSet("CustomGroup");
  // This has to be an ASSERT, since the next line dereferences the pointer.
  ASSERT_TRUE(custom);
  EXPECT_EQ("CustomGroup", custom->GetRuleSetId());
}

TEST(LocaterManagerTest, AFailingLocaterLeavesOneLineWithWhatItSaid) {
  RulesDrivenQoPresentationManager engine;
  IRulesetLocaterManager& locaters = engine.GetLocaters();
  locaters.RegisterLocater(Locater(5, {"A"}));
  locaters.RegisterLocater(RefCountedPtr<RuleSetLocater>(new ThrowingLocater()));
  HostLogging::Capture log;
  // The throwing locater is asked before the one at priority 5, so this single call both writes
  // the log line and still finds "A".
  EXPECT_TRUE(locaters.LocateRuleSet("A"));
  std::vector<HostLogging::Line> const lines = log.Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("ERROR QoPresentation: LocaterManager.LocateRuleSet ended with an exception: broken", lines[0].Format());
}

TEST(LocaterManagerTest, InvalidationDropsWhatIsHeldAndReachesEveryLocater) {
  RulesDrivenQoPresentationManager engine;
  IRulesetLocaterManager& locaters = engine.GetLocaters();
  RefCountedPtr<TextLocater> first = Locater(5, {"A", "B"});
  RefCountedPtr<TextLocater> second = Locater(6, {});
  locaters.RegisterLocater(first);
  locaters.RegisterLocater(second);
  ASSERT_TRUE(locaters.LocateRuleSet("A"));
  ASSERT_TRUE(locaters.LocateRuleSet("B"));
  EXPECT_EQ((std::vector<Utf8String>{"A", "B", "CustomGroup"}), Ids(locaters));

  locaters.InvalidateCache("A");
  EXPECT_EQ((std::vector<Utf8String>{"B", "CustomGroup"}), Ids(locaters));
  EXPECT_EQ((std::vector<Utf8String>{"A"}), first->invalidated);
  EXPECT_EQ((std::vector<Utf8String>{"A"}), second->invalidated);

  // Null stands for all rule sets; the locater records it as "<all>", after the "A" from the
  // earlier call.
  locaters.InvalidateCache(nullptr);
  EXPECT_EQ((std::vector<Utf8String>{"CustomGroup"}), Ids(locaters));
  EXPECT_EQ((std::vector<Utf8String>{"A", "<all>"}), second->invalidated);
  // The host's rule set survives: its text never changes.
  EXPECT_TRUE(locaters.LocateRuleSet("CustomGroup"));
}

TEST(LocaterManagerTest, ARuleSetItsLocaterDisposedIsNoLongerHeld) {
  RulesDrivenQoPresentationManager engine;
  IRulesetLocaterManager& locaters = engine.GetLocaters();
  RefCountedPtr<TextLocater> locater = Locater(5, {"A", "B"});
  locaters.RegisterLocater(locater);
  PresentationRuleSetPtr const a = locaters.LocateRuleSet("A");
  // The pointer to "B" is dropped at once, so its place in the list below rests on the manager's
  // hold, not the test's.
  ASSERT_TRUE(a && locaters.LocateRuleSet("B"));
  locater->Dispose(*a);
  EXPECT_EQ((std::vector<Utf8String>{"B", "CustomGroup"}), Ids(locaters));
}

TEST(LocaterManagerTest, AnUnregisteredLocaterIsNeitherAskedNorHeard) {
  RulesDrivenQoPresentationManager engine;
  IRulesetLocaterManager& locaters = engine.GetLocaters();
  RefCountedPtr<TextLocater> locater = Locater(5, {"A"});
  locaters.RegisterLocater(locater);
  PresentationRuleSetPtr const a = locaters.LocateRuleSet("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(2u, References(*locater)) << "held by the test and the manager";
  locaters.UnregisterLocater(*locater);
  EXPECT_EQ(1u, References(*locater));
  locater->Dispose(*a);  // nobody listens any more
  // The notice no longer reaches the manager, so "A" stays listed. Being listed is not enough to
  // be located, though: the lookup below fails because no registered locater supplies it, and the
  // count stays at 1 from the first lookup.
  EXPECT_EQ((std::vector<Utf8String>{"A", "CustomGroup"}), Ids(locaters));
  EXPECT_FALSE(locaters.LocateRuleSet("A"));
  EXPECT_EQ(1, locater->located);
  locaters.InvalidateCache(nullptr);
  EXPECT_TRUE(locater->invalidated.empty());
}

TEST(LocaterManagerTest, TheProcessWideEngineAndItsActivity) {
  HostApplication application;
  EXPECT_EQ(&IQoPresentationManager::GetManager(), &IQoPresentationManager::GetManager());
  // The flag outlives this test, so its value is saved here and restored at the end. The checks
  // between are EXPECTs, which carry on after a failure and so still reach the restore.
  bool const was = IQoPresentationManager::IsActive();
  HostApplication::Current().SetPresentationActive(false);
  EXPECT_FALSE(IQoPresentationManager::IsActive());
  HostApplication::Current().SetPresentationActive(true);
  EXPECT_TRUE(IQoPresentationManager::IsActive());
  HostApplication::Current().SetPresentationActive(was);
}

}  // namespace
