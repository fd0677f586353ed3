// The request rules of the bad-input sweep, one row per request type, and the
// member-reading rules they refer to.
#include "proof/BadInputRules.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "apps/clustrel-host/JsonLine.h"

namespace {

using R = MemberReader;

// These constants are copied into the rows of MakeRules; a row writes its remaining member rules
// inline. Changing one changes the expectation for every row that names it.
MemberRule const Id{"id", R::Id};
MemberRule const Label{"label", R::Text};
MemberRule const DisplayLabel{"displayLabel", R::Text};
// Reads the same member as Label but by another rule: the array [1,"x"] becomes empty text under
// Label, while Query keeps it as JSON text. Rows for plain queries need this one.
MemberRule const Query{"label", R::QueryText};
// For the sharing rows only. The group lookups also have a member called ObjectId but read it as
// Id or Text, so they spell out their own rule.
MemberRule const ObjectIdKey{"ObjectId", R::ItemKey};
MemberRule const FromWexbus{"FromWexbus", R::ItemFlag};
MemberRule const Name{"Name", R::ItemText};
MemberRule const ParentId{"ParentId", R::ItemKey};

// Rows are filled by position, in the field order of MessageRule; a row that stops after the
// baseline gets no sharing handler and no verbose validation. Baselines become JSON only once
// their placeholders are replaced: a bare ${GROUP} turns into a number, while "${GROUP}" in quotes
// turns into text, as the Text reader of GetCustomGroupElements wants.
std::vector<MessageRule> MakeRules() {
  // Rows marked NotChecked list no required members. The status in the body after a later refusal
  // is a separate flag, not a result of ReturnBody: AddVisibleElements has ReturnBody with the
  // flag off, AddSelectedElements has it on.
  return {
      // Property, class and cache requests.
      {"Clx.Query.GetIsSampleProject", Refusal::NotChecked, false, {}, {}, "{}"},
      {"Clx.Query.GetAllProperties", Refusal::NotChecked, false, {}, {}, "{}"},
      {"Clx.Query.GetClassIdNameMap", Refusal::NotChecked, false, {}, {}, "{}"},
      {"Clx.Query.SetGroupProperties", Refusal::NullBody, false, {Id, {"properties", R::Value}}, {},
       R"({"id": ${GENERATED}, "properties": []})"},
      {"Clx.Query.GetGroupProperties", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GENERATED}})"},
      {"Clx.Query.CreateShareableGroupOnBim", Refusal::NullBody, false,
       {Id, Label, {"className", R::Text}, {"type", R::Text}, {"DataId", R::Text}}, {},
       R"({"id": ${FOLDER}, "label": "On Bim", "className": "CustomGroupFolder", "type": "manualClx",
           "DataId": "data-1"})"},
      {"Clx.Query.InvalidateCacheOfRuleSetEntries", Refusal::NullBody, false, {Id}, {{"type", R::Presence}},
       R"({"id": ${GROUP}, "type": "search"})"},
      // Lookup requests.
      {"Clx.Query.GetRootCustomGroupFolder", Refusal::NotChecked, false, {}, {}, "{}"},
      {"Clx.Query.GetCustomGroupFolderInfo", Refusal::NullBody, false, {Id}, {}, R"({"id": ${FOLDER}})"},
      {"Clx.Query.GetGroupType", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      {"Clx.Query.CheckGroupExist", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      // Group and folder requests.
      {"Clx.Query.GetCustomGroupInfo", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      {"Clx.Query.CreateCustomGroup", Refusal::NullBody, false,
       {Id, Label, {"className", R::Text}, {"type", R::Text}}, {},
       R"({"id": ${GROUP}, "label": "New", "className": "CustomGroup", "type": "manualClx"})"},
      {"Clx.Query.RenameCustomGroup", Refusal::NullBody, false, {Id, Label}, {},
       R"({"id": ${GROUP}, "label": "Renamed"})"},
      {"Clx.Query.DeleteCustomGroup", Refusal::NullBody, false, {Id}, {}, R"({"id": ${CHILD2}})"},
      {"Clx.Query.MakeCustomGroupCopy", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      {"Clx.Query.GetChildCustomGroupsInfo", Refusal::NullBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      {"Clx.Query.CreateCustomGroupFolder", Refusal::NullBody, false, {Id, Label}, {},
       R"({"id": ${FOLDER}, "label": "Sub"})"},
      {"Clx.Query.RenameCustomGroupFolder", Refusal::NullBody, false, {Id, Label}, {},
       R"({"id": ${FOLDER}, "label": "Renamed"})"},
      {"Clx.Query.DeleteCustomGroupFolder", Refusal::NullBody, false, {Id}, {}, R"({"id": ${FOLDER}})"},
      {"Clx.Query.MakeCustomGroupFolderCopy", Refusal::NullBody, false, {Id}, {}, R"({"id": ${FOLDER}})"},
      {"Clx.Query.GetCustomGroups", Refusal::NotChecked, false, {}, {{"ObjectId", R::Id}},
       R"({"ObjectId": ${FOLDER}})"},
      {"Clx.Query.GetCustomGroupFolders", Refusal::Silent, false, {{"ObjectId", R::Id}}, {},
       R"({"ObjectId": ${GROUP}})"},
      {"Clx.Query.ReorderCustomGroup", Refusal::NullBody, false, {Id, {"direction", R::Text}}, {},
       R"({"id": ${CHILD1}, "direction": "up"})"},
      {"Clx.Query.SetCustomGroupListOrder", Refusal::NullBody, false, {Id, {"elements", R::IdList}}, {},
       R"({"id": ${GROUP}, "elements": [{"id": ${CHILD1}, "priority": 5}, {"id": ${CHILD2}, "priority": 4}]})"},
      // Membership and query requests.
      {"Clx.Query.AddSelectedElements", Refusal::ReturnBody, true, {Id}, {{"createHiddenFolder", R::Flag}},
       R"({"id": ${GROUP}, "createHiddenFolder": false})"},
      {"Clx.Query.AddDisplayedElements", Refusal::ReturnBody, true, {Id}, {{"createHiddenFolder", R::Flag}},
       R"({"id": ${GROUP}, "createHiddenFolder": false})"},
      {"Clx.Query.AddVisibleElements", Refusal::ReturnBody, false, {Id}, {}, R"({"id": ${GROUP}})"},
      {"Clx.Query.GetDisplayedElements", Refusal::NotChecked, false, {}, {}, "{}"},
      {"Clx.Query.AddElementsByQuery", Refusal::ReturnBody, true, {Id, DisplayLabel, Query}, {},
       R"({"id": ${EMPTY}, "displayLabel": "Material", "label": "Steel"})"},
      {"Clx.Query.DeleteElements", Refusal::NullBody, false, {Id, {"elements", R::IdList}}, {},
       R"({"id": ${GROUP}, "elements": [${MEMBER}]})"},
      {"Clx.Query.DeleteElementsByPriority", Refusal::NullBody, false, {Id, {"priority", R::Int32}},
       {{"deleteContainer", R::Flag}}, R"({"id": ${GROUP}, "priority": 1, "deleteContainer": false})"},
      {"Clx.Query.GetCustomGroupElements", Refusal::Silent, false, {{"ObjectId", R::Text}},
       {{"recursive", R::Recursion}}, R"({"ObjectId": "${GROUP}", "recursive": "false"})"},
      {"Clx.Query.EditQuery", Refusal::NullBody, false, {Id, DisplayLabel, Query}, {},
       R"({"id": ${EMPTY}, "displayLabel": "Material", "label": "Wood"})"},
      {"Clx.Query.AddAdvancedQuery", Refusal::ReturnBody, true, {Id, DisplayLabel, {"label", R::Value}}, {},
       R"({"id": ${EMPTY}, "displayLabel": "A", "label": [{"queries": [{"QoClass": {"QoClassName": )"
       R"("ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Zone"}, "Operator": "IsNotNull"}]}]})"},
      {"Clx.Query.EditAdvancedQuery", Refusal::NullBody, false, {Id, DisplayLabel, {"label", R::Value}}, {},
       R"({"id": ${EMPTY}, "displayLabel": "A", "label": [{"queries": [{"QoClass": {"QoClassName": )"
       R"("ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Zone"}, "Operator": "IsNotNull"}]}]})"},
      {"Clx.Query.ExpandToSelectedInstances", Refusal::NullBody, false, {Id, {"ruleset", R::Text}}, {},
       R"({"id": ${GROUP}, "ruleset": "CustomGroup"})"},
      // Sharing requests.
      {"Clx.SharingQuery.CopyShareableItem", Refusal::Sharing, false, {ObjectIdKey, FromWexbus}, {},
       R"({"ObjectId": ${ITEM}, "FromWexbus": true})", "HandleCopyShareableItem"},
      {"Clx.SharingQuery.CreateShareableFolder", Refusal::Sharing, false, {Name, ParentId}, {},
       R"({"Name": "Shared folder", "ParentId": 0})", "HandleCreateShareableFolder", true},
      {"Clx.SharingQuery.CreateShareableGroup", Refusal::Sharing, false, {Name, ParentId}, {},
       R"({"Name": "Shared group", "ParentId": 0})", "HandleCreateShareableGroup", true},
      {"Clx.SharingQuery.DeleteShareableItem", Refusal::Sharing, false, {ObjectIdKey, FromWexbus}, {},
       R"({"ObjectId": ${ITEM}, "FromWexbus": true})", "HandleDeleteShareableItem", true},
      {"Clx.SharingQuery.GetShareableItemHeaders", Refusal::NotChecked, false, {}, {}, "{}",
       "HandleGetShareableItemHeaders"},
      {"Clx.SharingQuery.RenameShareableItem", Refusal::Sharing, false, {ObjectIdKey, FromWexbus, Name}, {},
       R"({"ObjectId": ${ITEM}, "FromWexbus": true, "Name": "Renamed"})", "HandleRenameShareableItem", true},
      {"Clx.SharingQuery.ShareShareableItem", Refusal::Sharing, false, {ObjectIdKey, FromWexbus}, {},
       R"({"ObjectId": ${ITEM}, "FromWexbus": true})", "HandleShareShareableItem", true},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", Refusal::Sharing, false,
       {{"id", R::ItemKey}, ObjectIdKey, {"DataId", R::ItemText}}, {FromWexbus},
       R"({"id": ${GROUP}, "ObjectId": ${ITEM}, "DataId": "${ITEMDATA}", "FromWexbus": true})",
       "HandleExportCustomGroupToCacheDbDataFile"},
  };
}

// Sample values for WrongTypedValues. They are constructed at program start, so that function must
// not be called while another file's globals are being initialised; the rule table has no such
// limit, as it is built on first use.
Json::Value const Null;
Json::Value const True(true);
// Stored as a signed integer, which shows how a reader treats the sign: Int32 keeps -7, while Id
// wraps it to 18446744073709551609.
Json::Value const Negative(-7);
// The fraction tells truncation from refusal: Int32 makes 2 of it, Id makes 0.
Json::Value const Real(2.5);
// Holds no digits at its start, so the Id and Int32 readers both find no number and give 0, while
// Flag gives true because the text is not empty.
Json::Value const Text("abc");

// Not empty, so Flag reads it as true, and of mixed types, so a handler that expects a list of one
// kind meets an element of another.
Json::Value ShortArray() {
  Json::Value array(Json::arrayValue);
  array.append(1);
  array.append("x");
  return array;
}

// Its single member matters to the IdList reader, which turns the object into the list [1].
Json::Value ShortObject() {
  Json::Value object(Json::objectValue);
  object["a"] = 1;
  return object;
}

// Gives 0 when no number can be read, the same result as for the text "0". Scanning stops at the
// first character that does not fit, so "12abc" gives 12, while "abc" and an empty text give 0.
uint64_t ScanId(std::string const& text) {
  // The scan formats need exactly this type; uint64_t may be a different type of the same width on
  // some platforms.
  unsigned long long id = 0;
  bool const hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // The %llx format accepts the 0x prefix itself, so the text is passed whole: "0x1F" gives 31.
  // Without the prefix the digits are decimal, and "10" is ten.
  if (std::sscanf(text.c_str(), hex ? "%llx" : "%llu", &id) != 1) return 0;
  return id;
}

}  // namespace

// Builds the table on the first call and keeps it until the program ends, so references and the
// pointers from FindBadInputRule stay valid.
std::vector<MessageRule> const& BadInputRules() {
  static std::vector<MessageRule> const rules = MakeRules();
  return rules;
}

// Compares the whole type name, case included, and gives null for a type without a row, so callers
// must check the result.
MessageRule const* FindBadInputRule(std::string const& type) {
  for (MessageRule const& rule : BadInputRules())
    if (type == rule.type) return &rule;
  return nullptr;
}

// An empty optional means that no prediction is made, which is not the same as a returned JSON
// null. A caller must test the optional before it compares values.
std::optional<Json::Value> ReadAs(MemberReader reader, Json::Value const& value) {
  switch (reader) {
    case R::Id:
      switch (value.type()) {
        case Json::booleanValue: return Json::Value(Json::UInt64(value.asBool() ? 1 : 0));
        // Read as signed and then converted, because jsoncpp's asUInt64 throws for a negative
        // number. Unsigned values have their own case, since asInt64 would throw for those above
        // the signed range.
        case Json::intValue: return Json::Value(Json::UInt64(value.asInt64()));
        case Json::uintValue: return Json::Value(Json::UInt64(value.asUInt64()));
        case Json::stringValue: return Json::Value(Json::UInt64(ScanId(value.asString())));
        // Null, arrays, objects and reals end here. A real gives 0 even when it is whole, so 5.0
        // is not read as id 5.
        default: return Json::Value(Json::UInt64(0));
      }
    case R::Text:
      // Numbers are not turned into text: 7 gives an empty string, not "7".
      if (value.isString()) return value;
      if (value.isBool()) return Json::Value(value.asBool() ? "true" : "false");
      return Json::Value("");
    case R::Flag:
      if (value.isNull()) return Json::Value(false);
      if (value.isBool()) return value;
      // Only emptiness counts, so the text "false" reads as true.
      if (value.isString()) return Json::Value(!value.asString().empty());
      // Must come before the numeric test, because asDouble throws for arrays and objects.
      if (value.isArray() || value.isObject()) return Json::Value(!value.empty());
      return Json::Value(value.asDouble() != 0.0);
    case R::Int32: {
      if (value.isBool()) return Json::Value(value.asBool() ? 1 : 0);
      // Tests the stored type and not the size, so a number too large for 32 bits is cut down to
      // its low bits instead of falling through to 0: 4294967301 gives 5.
      if (value.type() == Json::intValue || value.type() == Json::uintValue)
        return Json::Value(int32_t(value.asInt64()));
      if (value.type() == Json::realValue) return Json::Value(int32_t(value.asDouble()));
      int scanned = 0;
      // The isString test must stay first, as asCString throws for other types. Leading digits are
      // enough: "12abc" gives 12, while "abc" falls through to 0.
      if (value.isString() && std::sscanf(value.asCString(), "%d", &scanned) == 1) return Json::Value(scanned);
      return Json::Value(0);
    }
    case R::QueryText:
      if (value.isArray() || value.isObject()) return Json::Value(JsonLine::Write(value));
      // Everything but arrays and objects follows the Text rule, so true becomes "true" and a
      // number becomes empty text.
      return ReadAs(R::Text, value);
    case R::Recursion:
      // A string is returned in its own case, without lower-casing. Anything else becomes "true",
      // even the JSON boolean false.
      return value.isString() ? value : Json::Value("true");
    case R::Presence:
      // A filled optional that holds JSON null: the value of the member has no effect, whatever it
      // was.
      return Json::Value();
    case R::IdList: {
      if (value.isArray()) return value;
      if (!value.isObject()) return std::nullopt;
      Json::Value list(Json::arrayValue);
      // The keys are dropped and the values follow in key order, as jsoncpp keeps object members
      // sorted: {"b": 2, "a": 1} gives [1, 2].
      for (Json::Value const& member : value) list.append(member);
      return list;
    }
    // Value and the three Item readers end here. A new enumerator would too, so it needs its own
    // case if its result can be predicted.
    default:
      return std::nullopt;
  }
}

std::vector<std::pair<std::string, Json::Value>> WrongTypedValues(MemberReader reader) {
  // The labels are also the keys by which a reader's own type is found below, so they must match
  // the names in the switch exactly.
  std::vector<std::pair<std::string, Json::Value>> all = {{"null", Null},          {"boolean", True},
                                                          {"negative integer", Negative}, {"real", Real},
                                                          {"string", Text},        {"array", ShortArray()},
                                                          {"object", ShortObject()}};
  // The type each reader is made for is left out.
  char const* own = nullptr;
  // Readers without a case, such as Id and ItemKey, leave own null and get all seven values. For
  // Text, "string" is dropped and six remain.
  switch (reader) {
    case R::Text: case R::QueryText: case R::Recursion: case R::ItemText: own = "string"; break;
    case R::Flag: case R::ItemFlag: own = "boolean"; break;
    case R::Int32: own = "negative integer"; break;
    case R::IdList: own = "array"; break;
    case R::Value: own = "object"; break;
    default: break;
  }
  std::vector<std::pair<std::string, Json::Value>> wrong;
  // The null test comes first because comparing a std::string with a null pointer is undefined.
  for (auto const& entry : all)
    if (!own || entry.first != own) wrong.push_back(entry);
  return wrong;
}

// The innermost empty container counts as level 1, so depth 3 gives [[[]]] and depth 2 with
// objects gives {"a": {}}. A depth below 1 gives the same as 1. The value is built from the inside
// out in a loop, so building it takes no recursion.
Json::Value DeeplyNested(int depth, bool objects) {
  Json::Value value = objects ? Json::Value(Json::objectValue) : Json::Value(Json::arrayValue);
  for (int level = 1; level < depth; ++level) {
    Json::Value outer = objects ? Json::Value(Json::objectValue) : Json::Value(Json::arrayValue);
    // Both branches swap the value built so far into a fresh null slot of outer; assigning it
    // would copy the whole nest again at every level.
    if (objects)
      outer["a"].swap(value);
    else
      outer.append(Json::Value()).swap(value);
    // The swap above left value null, so it now takes over the larger container and serves as the
    // inner part of the next round.
    value.swap(outer);
  }
  return value;
}
