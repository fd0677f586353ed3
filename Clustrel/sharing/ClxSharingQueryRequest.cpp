// Request members and the header reply of the sharing request handlers.
#include "Clustrel/sharing/ClxSharingQueryRequest.h"

#include <cmath>
#include <limits>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/Messages.h"
#include "Clustrel/sharing/ClxSharingManager.h"

namespace ClxSharingRequest {

namespace {

// Digits only, no sign, no blanks; 0 for anything else or an overflow.
uint64_t ParseDigits(std::string const& text) {
  // A bare "0x" is too short to count as hex, so it is read as decimal and its 'x' makes the
  // result 0.
  bool const hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  size_t const start = hex ? 2 : 0;
  if (start == text.size()) return 0;
  unsigned const base = hex ? 16 : 10;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char const c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = unsigned(c - 'A' + 10);
    else
      return 0;
    // Tested before the multiplication, since unsigned arithmetic would wrap silently into another
    // id. In decimal, 1844674407370955161 may still take the digit 5, giving the 64-bit maximum;
    // with a 6 the limit drops to 1844674407370955160 and the text gives 0.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) return 0;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

uint64_t ReadInstanceId(Json::Value const& value) {
  switch (value.type()) {
    case Json::intValue: return value.asInt64() < 0 ? 0 : uint64_t(value.asInt64());
    case Json::uintValue: return value.asUInt64();
    case Json::realValue: {
      // Truncating first turns 0.9 into 0, which the test below rejects along with negatives; its
      // negated form also catches NaN.
      double const d = std::trunc(value.asDouble());
      // 2^64 itself is not representable as an id.
      if (!(d > 0) || d >= 18446744073709551616.0) return 0;
      return uint64_t(d);
    }
    case Json::booleanValue: return value.asBool() ? 1 : 0;
    case Json::stringValue: return ParseDigits(value.asString());
    default: return 0;
  }
}

KynElementId ReadGroupId(Json::Value const& value) {
  switch (value.type()) {
    // Reals and booleans stay out because ReadInstanceId would turn 2.7 into 2 and true into 1,
    // naming a group nobody asked for.
    case Json::intValue:
    case Json::uintValue:
    case Json::stringValue: return ReadInstanceId(value);
    default: return 0;
  }
}

QoInstanceKey ItemKey(Json::Value const& value) {
  // An unreadable value raises no error here: it gives a key with instance id 0.
  return QoInstanceKey(Tamsync::SharingClient::GetInstance().GetItemClassId(), ReadInstanceId(value));
}

Tamsync::SharingHeaderPtr FindHeader(QoInstanceKey const& key) {
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  if (!manager || !manager->module) return nullptr;
  return manager->module->GetHeader(key);
}

Json::Value HeadersJson() {
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  if (!manager || !manager->module) return Json::Value(Json::arrayValue);
  return manager->module->GetHeadersJson();
}

Json::Value SenderBody(char const* messageType) {
  Json::Value body(Json::objectValue);
  body["sender"] = messageType;
  return body;
}

int SendHeaders(Json::Value body) {
  if (!body.isObject()) body = Json::Value(Json::objectValue);
  // Replaces any "data" the caller set: HandleCopyShareableItem fills it for UpdateBimDb, and the
  // list is read anew here.
  body["data"] = HeadersJson();
  KynClientApp::App().Messages().SendMessage(
      JsonMessage("Clx.SharingQuery.ReturnShareableItemHeaders", body, false));
  return 0;
}

}  // namespace ClxSharingRequest
