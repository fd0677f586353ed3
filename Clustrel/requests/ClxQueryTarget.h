// What a "Clx.Query." request works on: the open project and the group or
// folder one of its members names. Every handler opens the same way (check
// the members, open the project, resolve the id), so the steps live here once.
#pragma once

#include <json/json.h>

#include "Clustrel/dispatch/ClxValidation.h"
#include "Clustrel/host/KynDb.h"
#include "Clustrel/host/Strathel.h"

namespace ClxQueryTarget {

// The open project, or null. Handlers answer a failure without one, unlogged.
KynDb* OpenProject();

// The element id in the request's member name (0 when missing or unreadable).
KynElementId ReadId(Json::Value const& request, char const* name = "id");

// The group or folder the member name holds, in the open project. Null when
// there is no project (no line) or no such element (the store's lookup line).
RefCountedCPtr<CustomGroup> Group(Json::Value const& request, char const* name = "id");
RefCountedCPtr<CustomGroupFolder> Folder(Json::Value const& request, char const* name = "id");

// ClxQuery::RequestIsValid(request, names), then Group / Folder of "id".
// Null when any step fails; each step that refuses writes its own line.
RefCountedCPtr<CustomGroup> ValidGroup(Json::Value const& request, MemberNames names);
RefCountedCPtr<CustomGroupFolder> ValidFolder(Json::Value const& request, MemberNames names);

}  // namespace ClxQueryTarget
