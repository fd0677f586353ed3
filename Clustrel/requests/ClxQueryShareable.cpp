// "Clx.Query.CreateShareableGroupOnBim": a new top-level group that is to
// receive a shared item, made in a folder. Groups cannot hold such a group and
// generated groups are never made this way; both answer a failure, unlogged.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/ClxTextCheck.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

Utf8String ReadText(Json::Value const& request, char const* name) {
  return ClxJson::ReadText(ClxJson::Member(request, name));
}

}  // namespace

int ClxQuery::HandleCreateShareableGroupOnBim(Json::Value& response, Json::Value const& request) {
  static char const* const Members[] = {"id", "label", "className", "type", "DataId", nullptr};
  if (!RequestIsValid(request, Members)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleCreateShareableGroupOnBim", request, {"label"}))
    return ClxManager::Failure;
  Utf8String const type = ReadText(request, "type");
  Utf8String const label = ReadText(request, "label");
  Utf8String const dataId = ReadText(request, "DataId");
  Utf8String const className = ReadText(request, "className");
  if (className != "CustomGroupFolder" || type == "generatedClx") return ClxManager::Failure;

  RefCountedCPtr<CustomGroupFolder> folder = ClxQueryTarget::Folder(request);
  if (!folder) return ClxManager::Failure;
  RefCountedPtr<CustomGroup> created =
      ClxManager::CreateShareableGroupOnBim(*folder, label.c_str(), dataId.c_str(), false);
  if (!created) return ClxManager::Failure;
  response["id"] = Json::UInt64(created->GetElementId());
  return 0;
}
