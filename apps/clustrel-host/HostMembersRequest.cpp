// "Host.Members": a manual group's member links with their priorities, so the
// page can list the batches added directly (one priority per add) beside the
// hidden ones, and take one back by its priority.
#include "Clustrel/host/ElementGroupsMembers.h"
#include "Clustrel/host/NativeLogging.h"
#include "Clustrel/store/ClxManager.h"
#include "apps/clustrel-host/HostSession.h"

namespace {

// Refuses with the reason, and says so in the session's log.
void Refuse(MessageResponse& response, Utf8String const& reason) {
  LoggingManager::GetLogger(L"KynClientFx.HostSession").errorv("Host.Members refused: %s", reason.c_str());
  Json::Value body(Json::objectValue);
  body["error"] = reason;
  response.SetError(std::move(body));
}

}  // namespace

// {"id": group} -> {"members": [{"id", "priority"}, ...]} in id order.
void HostSession::MembersRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value const& id = request.isObject() ? request["id"] : Json::Value::nullSingleton();
  if (!id.isUInt64()) return Refuse(response, "\"id\" must be a group id");
  RefCountedCPtr<CustomGroup> const group = ClxManager::GetCustomGroup(*Project(), id.asUInt64());
  if (!group) return Refuse(response, "no group " + std::to_string(id.asUInt64()));
  Json::Value members(Json::arrayValue);
  for (KynElementId const memberId : ElementGroupsMembers::QueryMembers(*group)) {
    KynElementCPtr const member = Project()->Elements().GetElement(memberId);
    if (!member) continue;
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::UInt64(memberId);
    entry["priority"] = ElementGroupsMembers::QueryMemberPriority(*group, *member);
    members.append(std::move(entry));
  }
  Json::Value body(Json::objectValue);
  body["members"] = std::move(members);
  response.SetSuccess(std::move(body));
}
