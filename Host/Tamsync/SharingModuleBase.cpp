// SharingModuleBase's header list and the SharingHeader constructor. The list is
// guarded by a lock of its own because the client calls the module from the thread
// of whoever asks it to synchronise.
#include <functional>
#include <utility>
#include <vector>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

SharingHeader::SharingHeader(Utf8String owner, std::shared_ptr<SharingModuleBase> const& module)
    : m_owner(std::move(owner)), m_module(module), m_moduleName(module ? module->GetName() : Utf8String()) {}

SharingModuleBase::SharingModuleBase(Utf8String name, int majorVersion, int minorVersion)
    : m_name(std::move(name)), m_majorVersion(majorVersion), m_minorVersion(minorVersion) {}

SharingModuleBase::~SharingModuleBase() = default;

size_t SharingModuleBase::KeyHash::operator()(QoInstanceKey const& key) const {
  return std::hash<uint64_t>()(key.GetInstanceId() * 31 + key.GetClassId());
}

void SharingModuleBase::ClearHeaders() {
  std::vector<SharingHeaderPtr> released;
  {
    std::lock_guard lock(m_mutex);
    released.swap(m_headers);
    m_emptySlots = 0;
    m_byKey.clear();
  }
  // The headers go after the lock is left, so nothing runs under it.
}

void SharingModuleBase::OnSyncOccurred() {}

void SharingModuleBase::ResetHeaders() { ClearHeaders(); }

std::vector<SharingHeaderPtr> SharingModuleBase::GetHeaders() const {
  std::lock_guard lock(m_mutex);
  std::vector<SharingHeaderPtr> headers;
  headers.reserve(m_headers.size() - m_emptySlots);
  for (SharingHeaderPtr const& header : m_headers)
    if (header) headers.push_back(header);
  return headers;
}

SharingHeaderPtr SharingModuleBase::GetHeader(QoInstanceKey const& key) const {
  std::lock_guard lock(m_mutex);
  auto const found = m_byKey.find(key);
  return found == m_byKey.end() ? nullptr : m_headers[found->second];
}

void SharingModuleBase::InsertHeader(SharingHeaderPtr header) {
  if (!header) return;
  QoInstanceKey const key = header->GetKey();
  SharingHeaderPtr replaced;   // released after the lock, as in ClearHeaders
  {
    std::lock_guard lock(m_mutex);
    auto const [slot, added] = m_byKey.try_emplace(key, m_headers.size());
    if (added)
      m_headers.push_back(std::move(header));
    else
      replaced = std::exchange(m_headers[slot->second], std::move(header));
  }
}

void SharingModuleBase::RemoveHeader(SharingHeaderPtr const& header) {
  if (!header) return;
  SharingHeaderPtr removed;   // released after the lock
  {
    std::lock_guard lock(m_mutex);
    auto const found = m_byKey.find(header->GetKey());
    if (found == m_byKey.end()) return;
    removed = std::move(m_headers[found->second]);
    m_byKey.erase(found);
    ++m_emptySlots;
    if (m_emptySlots > m_headers.size() - m_emptySlots) CloseUpSlots();
  }
}

void SharingModuleBase::CloseUpSlots() {
  // A header's key may have changed since it was inserted, so the new slots go
  // by the old ones rather than by the headers' keys.
  std::vector<size_t> newSlot(m_headers.size());
  size_t kept = 0;
  for (size_t slot = 0; slot < m_headers.size(); ++slot) {
    newSlot[slot] = kept;
    if (m_headers[slot]) m_headers[kept++] = std::move(m_headers[slot]);
  }
  m_headers.resize(kept);
  m_emptySlots = 0;
  for (auto& entry : m_byKey) entry.second = newSlot[entry.second];
}

}  // namespace Tamsync
