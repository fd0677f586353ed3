// The kept parsed queries: what a text was answered with comes back for that
// text only, the least recently used goes first once the limit is reached, and
// a text read again after it went is parsed afresh to the same query.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Clustrel/dispatch/ClxJsonText.h"
#include "Clustrel/rules/ParsedQueryCache.h"
#include "Clustrel/rules/QueryText.h"

namespace {

// Random finds and puts over a few texts, against a list of (text, answer)
// pairs kept most recent first.
TEST(ParsedQueryCacheTest, FollowsAModelOfTheMostRecentlyUsed) {
  for (size_t const limit : {size_t(0), size_t(1), size_t(5)}) {
    SCOPED_TRACE(limit);
    ParsedQueryCache cache(limit);
    std::vector<std::pair<std::string, ParsedQueryCache::Query>> model;
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
      std::string const text = "text " + std::to_string(random() % 12);
      auto const inModel = std::find_if(model.begin(), model.end(), [&](auto const& e) { return e.first == text; });
      if (random() % 2) {
        ParsedQueryCache::Query found;
        bool const hit = cache.Find(text, found);
        ASSERT_EQ(inModel != model.end(), hit) << "step " << step;
        if (!hit) continue;
        EXPECT_EQ(inModel->second, found);
        std::rotate(model.begin(), inModel, inModel + 1);
      } else {
        auto answer = random() % 3 ? std::make_shared<Json::Value const>(text) : nullptr;
        cache.Put(text, answer);
        if (inModel != model.end()) model.erase(inModel);
        if (limit == 0) continue;
        model.insert(model.begin(), {text, answer});
        if (model.size() > limit) model.pop_back();
      }
      ASSERT_EQ(model.size(), cache.Size()) << "step " << step;
    }
  }
}

// Each shape of query text, and texts that hold none, answered the same when
// first parsed, when read again and when parsed afresh after being pushed out.
TEST(ParsedQueryCacheTest, AQueryTextIsAnsweredAlikeParsedKeptOrParsedAgain) {
  // A marker no other test reads, so the first read of each text is a parse.
  std::string const marker = "kept-queries-" + std::to_string(std::random_device()());
  std::string const query = R"({"QoClass": "ConstructionPartInfo", "QoProperty": "Material", "Value": ")" + marker +
                            R"("})";
  Json::Value expected;
  ASSERT_TRUE(ClxJson::ParseText(R"([{"queries": [{"QoClass": "ConstructionPartInfo", "QoProperty": "Material", "Value": ")" +
                                     marker + R"("}]}])",
                                 expected));
  struct Case {
    std::string text;
    bool holdsQuery;
  };
  Case const cases[] = {
      {query, true},
      {"[" + query + "]", true},
      {R"({"queries": [)" + query + "]}", true},
      {R"([{"queries": [)" + query + "]}]", true},
      {" \n" + query, true},
      {"steel parts " + marker, false},
      {"{not json " + marker, false},
      {R"({"Value": ")" + marker + R"("})", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    std::shared_ptr<Json::Value const> const first = QueryText::ParsedAdvancedQuery(c.text);
    std::shared_ptr<Json::Value const> const again = QueryText::ParsedAdvancedQuery(c.text);
    ASSERT_EQ(c.holdsQuery, first != nullptr);
    EXPECT_EQ(first, again) << "read again, the kept query";
    if (c.holdsQuery) {
      EXPECT_EQ(expected, *first);
    }
  }
  // Enough other texts to push every case out.
  for (int i = 0; i < 20000; ++i) QueryText::ParsedAdvancedQuery(R"({"QoClass": "C", "Value": ")" + std::to_string(i) + "\"}");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    Json::Value out = "untouched";
    EXPECT_EQ(c.holdsQuery, QueryText::ToAdvancedQuery(c.text, out));
    EXPECT_EQ(c.holdsQuery ? expected : Json::Value("untouched"), out);
  }
}

}  // namespace
