// SharingModuleBase's header list and the SharingHeader constructor. The list is
// guarded by a lock of its own because the client calls the module from the thread
// of whoever asks it to synchronise.
#include <utility>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

SharingHeader::SharingHeader(Utf8String owner, std::shared_ptr<SharingModuleBase> const& module)
    : m_owner(std::move(owner)), m_module(module), m_moduleName(module ? module->GetName() : Utf8String()) {}

SharingModuleBase::SharingModuleBase(Utf8String name, int majorVersion, int minorVersion)
    : m_name(std::move(name)), m_majorVersion(majorVersion), m_minorVersion(minorVersion) {}

SharingModuleBase::~SharingModuleBase() = default;

void SharingModuleBase::ClearHeaders() {
  std::list<SharingHeaderPtr> released;
  {
    std::lock_guard lock(m_mutex);
    released.swap(m_headers);
    m_byKey.clear();
  }
  // The headers go after the lock is left, so nothing runs under it.
}

void SharingModuleBase::OnSyncOccurred() {}

void SharingModuleBase::ResetHeaders() { ClearHeaders(); }

std::vector<SharingHeaderPtr> SharingModuleBase::GetHeaders() const {
  std::lock_guard lock(m_mutex);
  return std::vector<SharingHeaderPtr>(m_headers.begin(), m_headers.end());
}

SharingHeaderPtr SharingModuleBase::GetHeader(QoInstanceKey const& key) const {
  std::lock_guard lock(m_mutex);
  auto const found = m_byKey.find(key);
  return found == m_byKey.end() ? nullptr : *found->second;
}

void SharingModuleBase::InsertHeader(SharingHeaderPtr header) {
  if (!header) return;
  QoInstanceKey const key = header->GetKey();
  SharingHeaderPtr replaced;   // released after the lock, as in ClearHeaders
  {
    std::lock_guard lock(m_mutex);
    auto const found = m_byKey.find(key);
    if (found != m_byKey.end()) {
      replaced = std::exchange(*found->second, std::move(header));
    } else {
      m_byKey.emplace(key, m_headers.insert(m_headers.end(), std::move(header)));
    }
  }
}

void SharingModuleBase::RemoveHeader(SharingHeaderPtr const& header) {
  if (!header) return;
  SharingHeaderPtr removed;   // released after the lock
  {
    std::lock_guard lock(m_mutex);
    auto const found = m_byKey.find(header->GetKey());
    if (found == m_byKey.end()) return;
    removed = std::move(*found->second);
    m_headers.erase(found->second);
    m_byKey.erase(found);
  }
}

}  // namespace Tamsync
