// Request member checks and the verbose member validator.
#include "Clustrel/dispatch/ClxValidation.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cctype>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"

namespace {

// Checks request objects against null-terminated lists of member names, and lower-cases text.
// HasMembers is the quiet test; ValidateMembers relies on it unless the object has a "debug"
// member, in which case it compares both lists itself and logs what it finds. Both treat a null
// value as an object without members, so null passes only when nothing is required.
bool IsEmptyList(MemberNames names) { return names == nullptr || names[0] == nullptr; }

bool IsListed(MemberNames names, std::string const& name) {
  for (MemberNames n = names; n && *n; ++n)
    if (name == *n) return true;
  return false;
}

void LogListHeading(NativeLogger& log, MemberNames names, char const* heading, char const* emptyHeading) {
  // A null list prints nothing, while a list that is present but empty prints emptyHeading.
  if (names == nullptr) return;
  if (IsEmptyList(names)) {
    log.errorv("%s", emptyHeading);
    return;
  }
  log.errorv("%s", heading);
  for (MemberNames n = names; *n; ++n) log.errorv("    %hs", *n);
}

}  // namespace

bool HasMembers(Json::Value const& value, MemberNames names) {
  if (!value.isNull() && !value.isObject()) return false;
  if (IsEmptyList(names)) return true;
  for (MemberNames n = names; *n; ++n)
    if (!ClxJson::HasMember(value, *n)) return false;
  return true;
}

bool ValidateMembers(char const* objectName, Json::Value const& value, MemberNames required, MemberNames optional) {
  NativeLogger& log = ClxLog::Get(ClxLog::NvJsonCpp);
  if (!value.isNull() && !value.isObject()) {
    log.errorv("JSON ERROR - \"%hs\" value is not of type object", objectName);
    return false;
  }
  if (!value.isObject() || !value.isMember("debug")) return HasMembers(value, required);

  // Faults are gathered instead of returning at the first, so one request logs them all.
  bool valid = true;
  for (MemberNames n = required; n && *n; ++n) {
    if (!value.isMember(*n)) {
      log.errorv("JSON ERROR - required member \"%hs\" not found on \"%hs\" object", *n, objectName);
      valid = false;
    }
  }
  std::vector<std::string> const actual = value.getMemberNames();
  for (std::string const& name : actual) {
    // An unexpected member fails the check only on this path; the quiet one never looks at
    // optional. "debug" is itself among the actual names, so one of the lists must name it.
    if (!IsListed(required, name) && !IsListed(optional, name)) {
      log.errorv("JSON ERROR - member \"%hs\" not expected on \"%hs\" object", name.c_str(), objectName);
      valid = false;
    }
  }

  Utf8String const dump = ClxJson::ToCompactText(value) + "\n";
  if (!valid) {
    log.errorv("JSON ERROR - \"%hs\" object is not valid", objectName);
    LogListHeading(log, required, "  === Required Members ===", "  === No required members ===");
    LogListHeading(log, optional, "  === Optional Members ===", "  === No optional members ===");
    log.errorv("%s", "  === Actual Members ===");
    for (std::string const& name : actual) log.errorv("    %hs", name.c_str());
    log.errorv("  === Dump of \"%hs\" object ===", objectName);
    log.error(dump.c_str());
    return false;
  }
  log.debugv("\"%hs\" object is valid, dump below...", objectName);
  log.debug(dump.c_str());
  return true;
}

Utf8String& ToLower(Utf8String& text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) { ascii = false; break; }
  if (ascii) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // Measures only: with no buffer ICU reports the needed units together with
  // U_BUFFER_OVERFLOW_ERROR, which is therefore expected here. The status is reset before the next
  // call, since ICU functions do nothing when handed a failure.
  u_strFromUTF8(nullptr, 0, &units, text.data(), int32_t(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::vector<UChar> wide(size_t(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), int32_t(wide.size()), &units, text.data(), int32_t(text.size()), &status);
  if (U_FAILURE(status)) return text;   // not UTF-8: left as it is
  // Working by unit keeps the unit count and leaves surrogate pairs unchanged. The byte count can
  // change: the Kelvin sign, three bytes, becomes a one-byte k, hence the new measurement below.
  for (int32_t i = 0; i < units; ++i) wide[size_t(i)] = static_cast<UChar>(u_tolower(wide[size_t(i)]));
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, wide.data(), units, &status);
  std::string out(size_t(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, &bytes, wide.data(), units, &status);
  // The buffer has no room for a terminator, so the warning is the normal outcome. Text is
  // replaced only here; a failed conversion leaves it untouched.
  if (U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING) text.assign(out);
  return text;
}
