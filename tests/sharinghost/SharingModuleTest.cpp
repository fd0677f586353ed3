// The module base's header list: one header per key, copies that do not move with
// the list, and headers that do not keep their module alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Clustrel/host/Tamsync.h"
#include "sharinghost/SharingFixture.h"

namespace {

using Tamsync::SharingHeader;
using Tamsync::SharingHeaderPtr;

SharingHeaderPtr Header(std::shared_ptr<Tamsync::SharingModuleBase> const& module, QoInstanceKey key,
                        char const* name) {
  auto header = std::make_shared<SharingHeader>("alice", module);
  header->SetKey(key);
  header->SetName(name);
  return header;
}

std::vector<Utf8String> Names(std::vector<SharingHeaderPtr> const& headers) {
  std::vector<Utf8String> names;
  for (auto const& header : headers) names.push_back(header->GetName());
  return names;
}

TEST(SharingModuleHeaders, OneHeaderPerKeyInListOrder) {
  auto module = std::make_shared<sharingtest::CountingModule>();
  module->InsertHeader(Header(module, {7, 3}, "c"));
  module->InsertHeader(Header(module, {0, 1}, "a"));
  module->InsertHeader(Header(module, {7, 2}, "b"));
  auto before = module->GetHeaders();
  // The same key again replaces the header where it stands.
  module->InsertHeader(Header(module, {0, 1}, "a2"));
  EXPECT_EQ((std::vector<Utf8String>{"c", "a2", "b"}), Names(module->GetHeaders()));
  EXPECT_EQ((std::vector<Utf8String>{"c", "a", "b"}), Names(before));

  ASSERT_NE(nullptr, module->GetHeader({7, 2}));
  EXPECT_EQ("b", module->GetHeader({7, 2})->GetName());
  EXPECT_EQ(nullptr, module->GetHeader({2, 7}));
  EXPECT_EQ(nullptr, module->GetHeader({7, 4}));

  // Removal goes by key, whichever header object names it.
  module->RemoveHeader(Header(module, {7, 3}, "other object"));
  module->RemoveHeader(Header(module, {9, 9}, "absent"));
  EXPECT_EQ((std::vector<Utf8String>{"a2", "b"}), Names(module->GetHeaders()));

  module->ResetHeaders();
  EXPECT_EQ(1, module->resets);
  EXPECT_TRUE(module->GetHeaders().empty());
}

// The list checked against the plainest model of it after every step of a
// random run of inserts (keys often seen before), removals and lookups.
TEST(SharingModuleHeaders, ListFollowsAModelThroughInsertsAndRemovals) {
  auto module = std::make_shared<sharingtest::CountingModule>();
  std::vector<SharingHeaderPtr> model;
  auto modelFind = [&](QoInstanceKey key) {
    return std::find_if(model.begin(), model.end(), [&](SharingHeaderPtr const& h) { return h->GetKey() == key; });
  };
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    QoInstanceKey const key(random() % 3, random() % 40);
    unsigned const action = random() % 10;
    if (action < 6) {
      auto header = Header(module, key, ("h" + std::to_string(step)).c_str());
      module->InsertHeader(header);
      if (auto found = modelFind(key); found != model.end()) *found = header;
      else model.push_back(header);
    } else if (action < 9) {
      module->RemoveHeader(Header(module, key, "any object"));
      if (auto found = modelFind(key); found != model.end()) model.erase(found);
    } else {
      auto found = modelFind(key);
      ASSERT_EQ(found == model.end() ? nullptr : *found, module->GetHeader(key));
    }
    ASSERT_EQ(model, module->GetHeaders());
    if (step == 2000) {
      module->ClearHeaders();
      model.clear();
    }
  }
}

// A header is listed under the key it had when inserted: a key written on it
// later (a task fills it in) neither loses it nor moves it, however many
// headers before it are removed.
TEST(SharingModuleHeaders, AHeaderStaysUnderItsInsertKeyThroughRemovalsBeforeIt) {
  auto module = std::make_shared<sharingtest::CountingModule>();
  std::vector<SharingHeaderPtr> before;
  for (uint64_t id = 1; id <= 40; ++id) {
    before.push_back(Header(module, {5, id}, "before"));
    module->InsertHeader(before.back());
  }
  auto moved = Header(module, {7, 1}, "moved");
  module->InsertHeader(moved);
  module->InsertHeader(Header(module, {7, 2}, "last"));
  moved->SetKey({7, 99});
  for (SharingHeaderPtr const& header : before) module->RemoveHeader(header);

  EXPECT_EQ((std::vector<Utf8String>{"moved", "last"}), Names(module->GetHeaders()));
  EXPECT_EQ(moved, module->GetHeader({7, 1}));
  EXPECT_EQ(nullptr, module->GetHeader({7, 99}));
  ASSERT_NE(nullptr, module->GetHeader({7, 2}));
  EXPECT_EQ("last", module->GetHeader({7, 2})->GetName());
  // Its insert key replaces it where it stands.
  module->InsertHeader(Header(module, {7, 1}, "again"));
  EXPECT_EQ((std::vector<Utf8String>{"again", "last"}), Names(module->GetHeaders()));
}

// The list and its lookups against a plain list of (insert key, header) after
// every step, for listings that come in key order, partly out of it, or in any
// order: inserts of new and listed keys, removals, keys re-inserted after their
// removal, keys written on listed headers and room made ahead.
TEST(SharingModuleHeaders, LookupsFollowAPlainListWhateverTheKeyOrder) {
  struct Case {
    char const* name;
    std::vector<QoInstanceKey> keys;   // inserted in this order
    unsigned seed;                     // for the removals, re-inserts and re-keys between inserts
  };
  std::vector<QoInstanceKey> ascending, descending, twoRuns, strided;
  for (uint64_t id = 1; id <= 300; ++id) ascending.push_back({id % 3 == 0 ? 0u : 7u, id});
  std::sort(ascending.begin(), ascending.end());
  descending.assign(ascending.rbegin(), ascending.rend());
  twoRuns = ascending;   // a second listing of the same keys after the first
  twoRuns.insert(twoRuns.end(), ascending.begin(), ascending.begin() + 100);
  for (uint64_t id = 0; id < 300; ++id) strided.push_back({7, id << 20});   // keys that share low bits
  std::vector<QoInstanceKey> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<QoInstanceKey> eachTwice;   // an item listed again replaces itself
  for (QoInstanceKey const key : ascending) eachTwice.insert(eachTwice.end(), {key, key});
  std::vector<QoInstanceKey> lateOne = ascending;   // in order but for one key
  std::swap(lateOne[250], lateOne[260]);
  std::vector<Case> const cases{
      {"ascending, nothing else", ascending, 0},  {"ascending", ascending, 1},   {"descending", descending, 2},
      {"listed twice", twoRuns, 3},               {"strided keys", strided, 4}, {"shuffled", shuffled, 5},
      {"each key twice", eachTwice, 0}, {"each key twice, with the rest", eachTwice, 7}, {"one key late", lateOne, 6},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto module = std::make_shared<sharingtest::CountingModule>();
    std::vector<std::pair<QoInstanceKey, SharingHeaderPtr>> model;
    auto modelFind = [&](QoInstanceKey key) {
      return std::find_if(model.begin(), model.end(), [&](auto const& entry) { return entry.first == key; });
    };
    auto insert = [&](QoInstanceKey key, std::string const& name) {
      auto header = Header(module, key, name.c_str());
      module->InsertHeader(header);
      if (auto found = modelFind(key); found != model.end()) found->second = header;
      else model.emplace_back(key, header);
    };
    std::vector<QoInstanceKey> removed;
    std::mt19937 random(c.seed);
    if (c.seed != 0) module->ReserveHeaders(c.keys.size() / 2);
    for (size_t step = 0; step < c.keys.size(); ++step) {
      SCOPED_TRACE(step);
      insert(c.keys[step], "h" + std::to_string(step));
      unsigned const action = c.seed == 0 ? 9 : random() % 10;
      if (action < 3 && !model.empty()) {
        QoInstanceKey const key = model[random() % model.size()].first;
        module->RemoveHeader(Header(module, key, "any object"));
        model.erase(modelFind(key));
        removed.push_back(key);
      } else if (action == 3 && !removed.empty()) {
        insert(removed[random() % removed.size()], "again" + std::to_string(step));
      } else if (action == 4 && !model.empty()) {
        // The header stays under the key it was inserted with.
        model[random() % model.size()].second->SetKey({9, 1000000 + step});
      } else if (action == 5) {
        module->ReserveHeaders(random() % 50);
      }
      std::vector<SharingHeaderPtr> listed;
      for (auto const& entry : model) listed.push_back(entry.second);
      ASSERT_EQ(listed, module->GetHeaders());
      for (QoInstanceKey const key : {c.keys[step], c.keys[random() % c.keys.size()], QoInstanceKey(9, 1000000 + step)}) {
        auto const found = modelFind(key);
        ASSERT_EQ(found == model.end() ? nullptr : found->second, module->GetHeader(key));
      }
    }
    for (auto const& entry : std::vector(model)) {
      ASSERT_EQ(entry.second, module->GetHeader(entry.first));
      module->RemoveHeader(Header(module, entry.first, "any object"));
      ASSERT_EQ(nullptr, module->GetHeader(entry.first));
    }
    EXPECT_TRUE(module->GetHeaders().empty());
  }
}

TEST(SharingModuleHeaders, HeadersDoNotKeepTheirModuleAlive) {
  auto module = std::make_shared<sharingtest::CountingModule>();
  std::weak_ptr<sharingtest::CountingModule> watch = module;
  auto kept = Header(module, {7, 1}, "a");
  module->InsertHeader(kept);
  EXPECT_EQ("Clustrel", kept->GetModuleName());
  EXPECT_EQ(module, kept->GetModule());
  module.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(nullptr, kept->GetModule());
  EXPECT_EQ("Clustrel", kept->GetModuleName());
}

TEST(SharingInstanceKey, OrdersByClassThenInstance) {
  std::set<QoInstanceKey> keys{{2, 1}, {1, 5}, {1, UINT64_MAX}, {0, 9}, {1, 0}};
  std::vector<QoInstanceKey> order(keys.begin(), keys.end());
  EXPECT_EQ((std::vector<QoInstanceKey>{{0, 9}, {1, 0}, {1, 5}, {1, UINT64_MAX}, {2, 1}}), order);
}

}  // namespace
