// The scene of the host's views and the "Host.Display" request that sets it.
#include "Host/KynClientFx/HostVisibilityAdapter.h"

#include <cstdint>
#include <string>

#include "Host/KynClientFx/HostClientApp.h"

namespace {

// A positive id from a JSON integer or a text of decimal digits or "0x" and hex
// digits (the forms "Host.Select" takes); 0 otherwise.
KynElementId ReadSceneId(Json::Value const& value) {
  if (value.isUInt64()) return value.asUInt64();
  if (!value.isString()) return 0;
  std::string const text = value.asString();
  bool const hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned const base = hex ? 16 : 10;
  size_t const first = hex ? 2 : 0;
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
    if (id > (UINT64_MAX - digit) / base) return 0;   // overflow
    id = id * base + digit;
  }
  return id;
}

// The ids of member name; false with error set when it is no array of ids.
bool ReadIdList(Json::Value const& request, char const* name, bool required, IdSet<KynElementId>& ids,
                Utf8String& error) {
  Json::Value const& list = request.isObject() ? request[name] : Json::Value::nullSingleton();
  if (list.isNull() && !required) return true;
  if (!list.isArray()) {
    error = Utf8String("\"") + name + "\" must be an array of element ids";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    KynElementId const id = ReadSceneId(list[i]);
    if (id == 0) {
      error = Utf8String("\"") + name + "\"[" + std::to_string(i) + "] is not an element id";
      return false;
    }
    ids.insert(id);
  }
  return true;
}

}  // namespace

void HostVisibilityAdapter::GetDisplayedElements(IdSet<KynElementId>& ids) {
  std::lock_guard lock(m_mutex);
  for (auto const& [id, displayed] : m_scene)
    if (displayed) ids.insert(id);
}

void HostVisibilityAdapter::SetScene(IdSet<KynElementId> const& displayed, IdSet<KynElementId> const& undisplayed) {
  std::map<KynElementId, bool> scene;
  for (KynElementId const id : undisplayed) scene[id] = false;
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

bool HostVisibilityAdapter::ParseDisplayRequest(Json::Value const& request, IdSet<KynElementId>& displayed,
                                                IdSet<KynElementId>& undisplayed, Utf8String& error) {
  if (!request.isObject()) {
    error = "the request must be an object with \"ids\"";
    return false;
  }
  return ReadIdList(request, "ids", true, displayed, error) &&
         ReadIdList(request, "undisplayed", false, undisplayed, error);
}

bool HostVisibilityAdapter::ApplyDisplayRequest(Json::Value const& request, Utf8String& error) {
  IdSet<KynElementId> displayed, undisplayed;
  if (!ParseDisplayRequest(request, displayed, undisplayed, error)) return false;
  SetScene(displayed, undisplayed);
  return true;
}

HostVisibilityAdapter& HostVisibility() { return HostClientApp::App().Visibility(); }
