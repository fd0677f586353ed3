// The membership requests: adding the selection or the display to a group (or
// to a new hidden batch group below it), taking members back by id or by batch,
// and answering which elements a group holds and which are displayed.
#include "Clustrel/dispatch/ClxDisplayedElements.h"
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};
char const* const IdAndHiddenFolder[] = {"id", "createHiddenFolder", nullptr};
char const* const IdAndElements[] = {"id", "elements", nullptr};
char const* const IdAndPriority[] = {"id", "priority", nullptr};
char const* const IdPriorityAndContainer[] = {"id", "priority", "deleteContainer", nullptr};
char const* const ObjectIdMember[] = {"ObjectId", nullptr};
char const* const RecursiveMember[] = {"recursive", nullptr};

constexpr uint32_t HiddenFromSelection = 0;
constexpr uint32_t HiddenFromDisplay = 1;

// The add requests answer {"return": 0 or 32768}; the store's own failure value
// is folded into 32768.
int Answer(Json::Value& response, int status) {
  int const result = status == 0 ? 0 : ClxManager::Failure;
  response["return"] = result;
  return result;
}

// "Clx.Query.AddSelectedElements" and "Clx.Query.AddDisplayedElements": into the
// group itself, or into a new hidden group below it when "createHiddenFolder" says so.
int AddBatch(Json::Value& response, Json::Value const& request, uint32_t hiddenSource,
             int (*addToGroup)(CustomGroup const&)) {
  if (!ClxQuery::RequestIsValid(request, IdMember)) return Answer(response, ClxManager::Failure);
  bool const hidden = HasMembers(request, IdAndHiddenFolder) &&
                      ClxJson::ReadFlag(ClxJson::Member(request, "createHiddenFolder"), false);
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return Answer(response, ClxManager::Failure);
  int const status =
      hidden ? ClxManager::CreateHiddenCustomGroupFolderWithElements(*group, hiddenSource) : addToGroup(*group);
  return Answer(response, status);
}

// The values of an array, or the member values of an object, each read as an
// id; what cannot be read counts as id 0. Any other value holds no ids.
IdSet<KynElementId> ReadElementIds(Json::Value const& list) {
  IdSet<KynElementId> ids;
  if (list.isArray() || list.isObject())
    for (Json::Value const& entry : list) ids.insert(ClxJson::ReadElementId(entry, 0));
  return ids;
}

}  // namespace

int ClxQuery::HandleAddSelectedElements(Json::Value& response, Json::Value const& request) {
  return AddBatch(response, request, HiddenFromSelection, &ClxManager::AddSelectedElements);
}

int ClxQuery::HandleAddDisplayedElements(Json::Value& response, Json::Value const& request) {
  return AddBatch(response, request, HiddenFromDisplay, &ClxManager::AddElements);
}

int ClxQuery::HandleGetDisplayedElements(Json::Value& response, Json::Value const&) {
  IdSet<KynElementId> ids;
  ClxDisplayedElements::Collect(ids);
  Json::Value list(Json::arrayValue);
  for (KynElementId const id : ids) list.append(Json::UInt64(id));
  response["KynElementIds"] = std::move(list);
  return 0;
}

int ClxQuery::HandleDeleteElements(Json::Value&, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdAndElements);
  if (!group) return ClxManager::Failure;
  return ClxManager::DeleteElements(*group, ReadElementIds(ClxJson::Member(request, "elements")));
}

int ClxQuery::HandleDeleteElementsByPriority(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdAndPriority)) return ClxManager::Failure;
  int const priority = ClxJson::ReadInt32(ClxJson::Member(request, "priority"), 0);
  // With "deleteContainer" the batch is the hidden child group of that "Priority".
  bool const container = HasMembers(request, IdPriorityAndContainer) &&
                         ClxJson::ReadFlag(ClxJson::Member(request, "deleteContainer"), false);
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return ClxManager::Failure;
  return container ? ClxManager::DeleteChildGroupByPriority(*group, priority)
                   : ClxManager::DeleteElementsByPriority(*group, priority);
}

int ClxQuery::HandleGetCustomGroupElements(Json::Value& response, Json::Value const& request) {
  if (!HasMembers(request, ObjectIdMember)) return ClxManager::Failure;   // refused without a log line
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  // The id travels on as text; the store parses it.
  Utf8String const objectId = ClxJson::ReadText(ClxJson::Member(request, "ObjectId"));
  bool recursive = true;
  if (HasMembers(request, RecursiveMember)) {
    // Only a text saying false, in any case, turns recursion off.
    Utf8String text = ClxJson::ReadTextOr(ClxJson::Member(request, "recursive"), "true");
    recursive = ToLower(text) != "false";
  }
  return ClxManager::QueryCustomGroupElements(*db, objectId.c_str(), recursive, response);
}
