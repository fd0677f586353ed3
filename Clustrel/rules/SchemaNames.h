// Whether the class and property names that a query or a generated group's
// property choice would put into its rule set are names of the project's design
// data schema. Names are compared exactly as given: real property names carry
// blanks, apostrophes, umlauts, brackets and trailing blanks, and must keep
// working. A name the schema does not hold finds nothing, so refusing it costs
// no working query, and keeps names sent to add rules out of the store.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynDb.h"

namespace SchemaNames {

// Why a name of the advanced query ([{"queries": [...]}, ...]) is not the
// schema's; empty when every class and property name its rules would carry is.
// Queries without class or property members carry none and pass here.
Utf8String AdvancedQueryProblem(KynDb const& db, Json::Value const& advancedQuery);

// The same for the query text of a plain query group; a text that holds no
// query draws nothing and passes.
Utf8String QueryTextProblem(KynDb const& db, Utf8String const& text);

// The same for a generated group's property choice: every entry of an array
// names a design data class ("className") and one of its properties ("name").
// A choice that is no array draws nothing and passes.
Utf8String GeneratedPropertiesProblem(KynDb const& db, Json::Value const& properties);

}  // namespace SchemaNames
