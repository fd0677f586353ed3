// What the sharing request handlers share: reading item keys and group ids
// from requests and header lists, their log lines, and the header list sent to
// the user interface after a change.
#pragma once

#include <json/json.h>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/Tamsync.h"

namespace ClxSharingRequest {

inline constexpr int Failure = 32768;

// An instance id: integers as they are, reals truncated, booleans 0 or 1,
// strings as decimal digits or, after "0x"/"0X", hex digits; 0 otherwise
// (including texts with anything but digits, and negative numbers).
uint64_t ReadInstanceId(Json::Value const& value);
// A group's element id: an integer, or a string read as for ReadInstanceId;
// any other type gives 0.
KynElementId ReadGroupId(Json::Value const& value);
// The key of the sharing client's item whose instance id value gives.
QoInstanceKey ItemKey(Json::Value const& value);

// The header the open module holds for key; null when none (or no manager).
Tamsync::SharingHeaderPtr FindHeader(QoInstanceKey const& key);
// The module's header list as JSON; an empty list without a manager.
Json::Value HeadersJson();

// body["data"] = the header list; posts it as
// "Clx.SharingQuery.ReturnShareableItemHeaders". Always 0.
int SendHeaders(Json::Value body);
// A body for SendHeaders that names the request that caused it.
Json::Value SenderBody(char const* messageType);

// One failure line of the handler named by where ("ClxSharingQuery.HandleX").
template <class... Args>
void Error(char const* where, char const* format, Args... args) {
  ClxLog::ErrorIn(ClxLog::Clustrel, where, format, args...);
}
inline void Info(char const* text) { ClxLog::Info(ClxLog::Clustrel, "%s", text); }

}  // namespace ClxSharingRequest
