// The fuzz targets: each takes one input of arbitrary bytes through one entry
// point of the library or the host and then checks what must hold whatever the
// input was. The libFuzzer programs of fuzz/ and the regression tests of
// tests/proof call the same functions, so a saved input replays exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace FuzzHarness {

// Empty when every check held after the input, else what broke. A crash is
// left to the sanitizers.
using RunFn = std::string (*)(uint8_t const* data, size_t size);

struct Target {
  char const* name;   // also the folder of its corpus: fuzz/corpus/<name>/
  RunFn run;
};

// Lines of "TYPE REQUEST" or "N REQUEST" (N picks a type of MessageTypes() by
// index) sent through a host session over a fresh copy of a small project,
// kept in memory; afterwards the project passes the integrity check, no change
// is left pending, every line got exactly one answer, and the project read back
// after closing holds exactly what the session had saved.
std::string Messages(uint8_t const* data, size_t size);
// The input as the document of a group data import into a group of the same
// project; afterwards the integrity check passes, no change is pending, a
// refused import left the database as it was, and an accepted one exports a
// document that imports into an empty group as the same document again.
std::string GroupImport(uint8_t const* data, size_t size);
// The input as rule-set XML: a text that is not XML or whose root is no
// PresentationRuleSet is refused, and a rule set that was read reads the same
// when its document is written out again.
std::string RuleSetXml(uint8_t const* data, size_t size);
// The input as an expression, evaluated over a small scope when it parses;
// and as a like pattern split from a text at its first line feed.
std::string Expression(uint8_t const* data, size_t size);
// The input as JSON: one query, or an array of queries, added to an
// advanced-search parser; an expression it forms must parse.
std::string AdvancedSearch(uint8_t const* data, size_t size);

// The input as the file of another user's shared group item in the item store,
// read back through a header reload of a host session: the request is answered
// with success, the project passes the integrity check with no change pending,
// the item came in at most once and in step with it, and a second reload
// changes nothing.
std::string SharingReload(uint8_t const* data, size_t size);

std::vector<Target> const& Targets();
// Null when no target has that name.
Target const* FindTarget(std::string_view name);

// The types Messages picks from by index: the library's 45 in name order,
// then the host requests a user makes in a session that keeps its project.
std::vector<std::string> const& MessageTypes();

}  // namespace FuzzHarness
