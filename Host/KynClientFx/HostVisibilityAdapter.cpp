// The scene of the host's views and the "Host.Display" request that sets it.
#include "Host/KynClientFx/HostVisibilityAdapter.h"

#include <cstdint>
#include <string>

#include "Host/KynClientFx/HostClientApp.h"

namespace {

// A positive id from a JSON integer or a text of decimal digits or "0x" and hex
// digits (the forms "Host.Select" takes); 0 otherwise.
KynElementId ReadSceneId(Json::Value const& value) {
  // A negative number fails this test and the string test, and so gives 0, just as the number 0
  // does.
  if (value.isUInt64()) return value.asUInt64();
  if (!value.isString()) return 0;
  std::string const text = value.asString();
  // A bare "0x" is too short to count as hex; it is read as decimal and refused at the "x".
  bool const hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned const base = hex ? 16 : 10;
  size_t const first = hex ? 2 : 0;
  // Only an empty text ends here, as a hex text has at least one character after its prefix.
  if (text.size() == first) return 0;
  KynElementId id = 0;
  for (size_t i = first; i < text.size(); ++i) {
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
    // Tests before multiplying, since the product would wrap. The largest id is
    // 18446744073709551615: with id 1844674407370955161 a next digit 5 gives a limit equal to id
    // and passes, while 6 lowers the limit by one and is refused.
    if (id > (UINT64_MAX - digit) / base) return 0;   // overflow
    // For "0x1F" id goes from 0 to 1 and then to 1 * 16 + 15 = 31. A text of zeros stays 0 and so
    // reads as no id.
    id = id * base + digit;
  }
  return id;
}

// The ids of member name; a BadInput failure when it is no array of ids.
HostStatus ReadIdList(Json::Value const& request, char const* name, bool required, IdSet<KynElementId>& ids) {
  // Member access needs an object, so any other value stands for a missing list.
  Json::Value const& list = request.isObject() ? request[name] : Json::Value::nullSingleton();
  if (list.isNull() && !required) return HostStatus::Ok();
  if (!list.isArray())
    return HostStatus::Error(HostError::BadInput, Utf8String("\"") + name + "\" must be an array of element ids");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    KynElementId const id = ReadSceneId(list[i]);
    if (id == 0)
      return HostStatus::Error(HostError::BadInput,
                               Utf8String("\"") + name + "\"[" + std::to_string(i) + "] is not an element id");
    // Ids read before a bad entry stay in the caller's set, so the set is of use only when the
    // result is Ok.
    ids.insert(id);
  }
  return HostStatus::Ok();
}

}  // namespace

void HostVisibilityAdapter::GetDisplayedElements(IdSet<KynElementId>& ids) {
  std::lock_guard lock(m_mutex);
  for (auto const& [id, displayed] : m_scene)
    if (displayed) ids.insert(id);
}

void HostVisibilityAdapter::SetScene(IdSet<KynElementId> const& displayed, IdSet<KynElementId> const& undisplayed) {
  // Built before the lock is taken, so readers wait only for the move and see either the old scene
  // or the new one whole.
  std::map<KynElementId, bool> scene;
  for (KynElementId const id : undisplayed) scene[id] = false;
  // Runs second to overwrite: an id 7 in both sets is first false and ends as true.
  for (KynElementId const id : displayed) scene[id] = true;
  std::lock_guard lock(m_mutex);
  m_scene = std::move(scene);
}

void HostVisibilityAdapter::Clear() {
  std::lock_guard lock(m_mutex);
  m_scene.clear();
}

IdSet<KynElementId> HostVisibilityAdapter::Displayed() const {
  IdSet<KynElementId> ids;
  std::lock_guard lock(m_mutex);
  // The map is walked in key order, which is why the end is given as the place to insert.
  for (auto const& [id, displayed] : m_scene)
    if (displayed) ids.insert(ids.end(), id);
  return ids;
}

IdSet<KynElementId> HostVisibilityAdapter::Undisplayed() const {
  IdSet<KynElementId> ids;
  std::lock_guard lock(m_mutex);
  for (auto const& [id, displayed] : m_scene)
    if (!displayed) ids.insert(ids.end(), id);
  return ids;
}

std::map<KynElementId, bool> HostVisibilityAdapter::Scene() const {
  std::lock_guard lock(m_mutex);
  return m_scene;
}

HostStatus HostVisibilityAdapter::ParseDisplayRequest(Json::Value const& request, IdSet<KynElementId>& displayed,
                                                      IdSet<KynElementId>& undisplayed) {
  if (!request.isObject()) return HostStatus::Error(HostError::BadInput, "the request must be an object with \"ids\"");
  HostStatus read = ReadIdList(request, "ids", true, displayed);
  // Read only when "ids" was good, so a request with both lists malformed is answered with the
  // failure for "ids".
  if (read.IsOk()) read = ReadIdList(request, "undisplayed", false, undisplayed);
  return read;
}

HostStatus HostVisibilityAdapter::ApplyDisplayRequest(Json::Value const& request) {
  IdSet<KynElementId> displayed, undisplayed;
  HostStatus read = ParseDisplayRequest(request, displayed, undisplayed);
  // The lists were read into local sets, so a failure halfway never reaches the scene.
  if (read.IsOk()) SetScene(displayed, undisplayed);
  return read;
}

HostVisibilityAdapter& HostVisibility() { return HostClientApp::App().Visibility(); }
