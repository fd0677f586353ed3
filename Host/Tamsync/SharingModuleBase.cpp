// SharingModuleBase's header list and the SharingHeader constructor. The list is
// guarded by a lock of its own because the client calls the module from the thread
// of whoever asks it to synchronise.
#include <algorithm>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

SharingHeader::SharingHeader(Utf8String owner, std::shared_ptr<SharingModuleBase> const& module)
    : m_owner(std::move(owner)), m_module(module), m_moduleName(module ? module->GetName() : Utf8String()) {}

SharingModuleBase::SharingModuleBase(Utf8String name, int majorVersion, int minorVersion)
    : m_name(std::move(name)), m_majorVersion(majorVersion), m_minorVersion(minorVersion) {}

SharingModuleBase::~SharingModuleBase() = default;

void SharingModuleBase::ClearHeaders() {
  std::vector<SharingHeaderPtr> released;
  {
    std::lock_guard lock(m_mutex);
    released.swap(m_headers);
  }
  // The headers go after the lock is left, so nothing runs under it.
}

void SharingModuleBase::OnSyncOccurred() {}

void SharingModuleBase::ResetHeaders() { ClearHeaders(); }

std::vector<SharingHeaderPtr> SharingModuleBase::GetHeaders() const {
  std::lock_guard lock(m_mutex);
  return m_headers;
}

SharingHeaderPtr SharingModuleBase::GetHeader(QoInstanceKey const& key) const {
  std::lock_guard lock(m_mutex);
  for (auto const& header : m_headers)
    if (header->GetKey() == key) return header;
  return nullptr;
}

void SharingModuleBase::InsertHeader(SharingHeaderPtr header) {
  if (!header) return;
  std::lock_guard lock(m_mutex);
  for (auto& existing : m_headers) {
    if (existing->GetKey() == header->GetKey()) {
      existing = std::move(header);
      return;
    }
  }
  m_headers.push_back(std::move(header));
}

void SharingModuleBase::RemoveHeader(SharingHeaderPtr const& header) {
  if (!header) return;
  std::lock_guard lock(m_mutex);
  std::erase_if(m_headers, [&](SharingHeaderPtr const& h) { return h->GetKey() == header->GetKey(); });
}

}  // namespace Tamsync
