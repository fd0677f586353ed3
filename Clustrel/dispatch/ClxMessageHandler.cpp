// The message table and the dispatch of one message.
#include "Clustrel/dispatch/ClxMessageHandler.h"

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/sharing/ClxSharingQuery.h"

namespace {

// Routes each host message to the function listed for its type text. The constructor copies the
// fixed table into a map, which HandleMessage searches and GetMessageTypes lists; nothing changes
// the map after that. Register and Unregister attach and detach the object at the host's message
// hub. A handler receives the request and a body to fill, and the status it returns decides
// whether that body goes back as a success or as an error.
struct TableEntry {
  char const* type;
  MessageHandlerFn handler;   // null while the handler is not built: answered like an unknown type
};

// In construction order.
constexpr TableEntry MessageTable[] = {
    {"Clx.Query.GetIsSampleProject", &ClxQuery::HandleGetIsSampleProject},
    {"Clx.Query.GetRootCustomGroupFolder", &ClxQuery::HandleGetRootCustomGroupFolder},
    {"Clx.Query.GetCustomGroupInfo", &ClxQuery::HandleGetCustomGroupInfo},
    {"Clx.Query.CreateCustomGroup", &ClxQuery::HandleCreateCustomGroup},
    {"Clx.Query.RenameCustomGroup", &ClxQuery::HandleRenameCustomGroup},
    {"Clx.Query.DeleteCustomGroup", &ClxQuery::HandleDeleteCustomGroup},
    {"Clx.Query.MakeCustomGroupCopy", &ClxQuery::HandleMakeCustomGroupCopy},
    {"Clx.Query.GetAllProperties", &ClxQuery::HandleGetAllProperties},
    {"Clx.Query.GetChildCustomGroupsInfo", &ClxQuery::HandleGetChildCustomGroupsInfo},
    {"Clx.Query.SetGroupProperties", &ClxQuery::HandleSetGroupProperties},
    {"Clx.Query.GetGroupProperties", &ClxQuery::HandleGetGroupProperties},
    {"Clx.Query.GetGroupType", &ClxQuery::HandleGetGroupType},
    {"Clx.Query.CheckGroupExist", &ClxQuery::HandleCheckGroupExist},
    {"Clx.Query.DeleteElements", &ClxQuery::HandleDeleteElements},
    {"Clx.Query.DeleteElementsByPriority", &ClxQuery::HandleDeleteElementsByPriority},
    {"Clx.Query.AddSelectedElements", &ClxQuery::HandleAddSelectedElements},
    {"Clx.Query.AddVisibleElements", &ClxQuery::HandleAddVisibleElements},
    {"Clx.Query.GetDisplayedElements", &ClxQuery::HandleGetDisplayedElements},
    {"Clx.Query.AddDisplayedElements", &ClxQuery::HandleAddDisplayedElements},
    {"Clx.Query.AddElementsByQuery", &ClxQuery::HandleAddElementsByQuery},
    {"Clx.Query.EditQuery", &ClxQuery::HandleEditQuery},
    {"Clx.Query.ReorderCustomGroup", &ClxQuery::HandleReorderCustomGroup},
    {"Clx.Query.SetCustomGroupListOrder", &ClxQuery::HandleSetCustomGroupListOrder},
    {"Clx.Query.GetCustomGroupFolderInfo", &ClxQuery::HandleGetCustomGroupFolderInfo},
    {"Clx.Query.CreateCustomGroupFolder", &ClxQuery::HandleCreateCustomGroupFolder},
    {"Clx.Query.RenameCustomGroupFolder", &ClxQuery::HandleRenameCustomGroupFolder},
    {"Clx.Query.DeleteCustomGroupFolder", &ClxQuery::HandleDeleteCustomGroupFolder},
    {"Clx.Query.MakeCustomGroupFolderCopy", &ClxQuery::HandleMakeCustomGroupFolderCopy},
    {"Clx.Query.GetClassIdNameMap", &ClxQuery::HandleGetClassIdNameMap},
    {"Clx.Query.GetCustomGroups", &ClxQuery::HandleGetCustomGroups},
    {"Clx.Query.GetCustomGroupFolders", &ClxQuery::HandleGetCustomGroupFolders},
    {"Clx.Query.GetCustomGroupElements", &ClxQuery::HandleGetCustomGroupElements},
    {"Clx.Query.CreateShareableGroupOnBim", &ClxQuery::HandleCreateShareableGroupOnBim},
    {"Clx.Query.AddAdvancedQuery", &ClxQuery::HandleAddAdvancedQuery},
    {"Clx.Query.EditAdvancedQuery", &ClxQuery::HandleEditAdvancedQuery},
    {"Clx.Query.ExpandToSelectedInstances", &ClxQuery::HandleExpandToSelectedInstances},
    {"Clx.SharingQuery.CopyShareableItem", &ClxSharingQuery::HandleCopyShareableItem},
    {"Clx.SharingQuery.CreateShareableFolder", &ClxSharingQuery::HandleCreateShareableFolder},
    {"Clx.SharingQuery.CreateShareableGroup", &ClxSharingQuery::HandleCreateShareableGroup},
    {"Clx.SharingQuery.DeleteShareableItem", &ClxSharingQuery::HandleDeleteShareableItem},
    {"Clx.SharingQuery.GetShareableItemHeaders", &ClxSharingQuery::HandleGetShareableItemHeaders},
    {"Clx.SharingQuery.RenameShareableItem", &ClxSharingQuery::HandleRenameShareableItem},
    {"Clx.SharingQuery.ShareShareableItem", &ClxSharingQuery::HandleShareShareableItem},
    {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", &ClxSharingQuery::HandleExportCustomGroupToCacheDbDataFile},
    {"Clx.Query.InvalidateCacheOfRuleSetEntries", &ClxQuery::HandleInvalidateCacheOfRuleSetEntries},
};

}  // namespace

// emplace keeps the first entry for a key, so if a type were listed twice in the table, the later
// row would have no effect.
ClxMessageHandler::ClxMessageHandler() : m_handlers(new std::map<Utf8String, MessageHandlerFn>) {
  for (TableEntry const& entry : MessageTable) m_handlers->emplace(entry.type, entry.handler);
}

// Frees the map made by the constructor. The hub is not told here, so a registered object has to
// be detached with Unregister by its owner.
ClxMessageHandler::~ClxMessageHandler() { delete m_handlers; }

// The hub is given this very object, not a copy, so the matching Unregister must be called on the
// same instance.
void ClxMessageHandler::Register() { KynClientApp::App().Messages().AddHandler(*this); }

void ClxMessageHandler::Unregister() { KynClientApp::App().Messages().RemoveHandler(*this); }

// Lists the map's keys without looking at the handlers, so a type whose table entry holds a null
// handler would be announced as well, although HandleMessage answers it with an error. A new table
// row therefore shows up here with no further change.
std::set<Utf8String> ClxMessageHandler::GetMessageTypes() {
  std::set<Utf8String> types;
  for (auto const& entry : *m_handlers) types.insert(entry.first);
  return types;
}

void ClxMessageHandler::HandleMessage(IMessage const& message, MessageResponse& response) {
  // The type may be null; it is replaced before the lookup key is built, because the key needs a C
  // string.
  char const* type = message.GetType();
  auto const found = m_handlers->find(Utf8String(type ? type : ""));
  // The end test has to come first, as found may only be dereferenced when the lookup succeeded.
  // This error carries no body, which sets it apart from a handler's own refusal below.
  if (found == m_handlers->end() || found->second == nullptr) {
    response.SetError();
    return;
  }
  // Requests arrive as JSON messages; any other message carries no request.
  auto const* json = dynamic_cast<JsonMessage const*>(&message);
  // Handlers always get a value to read. With the shared null value ClxJson::Member finds nothing,
  // and HasMembers accepts it only when the list of required names is empty, so a handler that
  // needs no members can still run.
  Json::Value const& request = json ? json->GetValue() : Json::Value::nullSingleton();
  // Starts as null; a handler that writes nothing sends a null body.
  Json::Value body;
  int const status = found->second(body, request);
  // Only zero counts as success. A handler that returns 5, for example, has its body sent through
  // SetError, so it can describe the failure there; the number 5 itself is not passed on. The body
  // is moved out in either branch and must not be used afterwards.
  if (status == 0)
    response.SetSuccess(std::move(body));
  else
    response.SetError(std::move(body));
}
