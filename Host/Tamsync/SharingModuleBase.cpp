// SharingModuleBase's header list and the SharingHeader constructor. The list is
// guarded by a lock of its own because the client calls the module from the thread
// of whoever asks it to synchronise.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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
    m_slotKeys.clear();
    m_emptySlots = 0;
    m_slotKeysAscending = true;
    m_index.clear();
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
  size_t const slot = FindSlot(key);
  return slot == kNoSlot ? nullptr : m_headers[slot];
}

void SharingModuleBase::InsertHeader(SharingHeaderPtr header) {
  if (!header) return;
  QoInstanceKey const key = header->GetKey();
  SharingHeaderPtr replaced;   // released after the lock, as in ClearHeaders
  {
    std::lock_guard lock(m_mutex);
    bool const aboveTheLast = m_slotKeys.empty() || m_slotKeys.back() < key;
    size_t const slot = m_slotKeysAscending && aboveTheLast ? kNoSlot : FindSlot(key);
    if (slot != kNoSlot && m_headers[slot]) {
      replaced = std::exchange(m_headers[slot], std::move(header));
      return;
    }
    if (m_slotKeysAscending && !aboveTheLast) {
      m_slotKeysAscending = false;
      RebuildIndex(m_slotKeys.size() + 1);
    }
    if (!m_slotKeysAscending) {
      if (2 * (m_slotKeys.size() + 1) > m_index.size()) RebuildIndex(m_slotKeys.size() + 1);
      m_index[IndexPosition(key)] = uint32_t(m_headers.size() + 1);
    }
    m_slotKeys.push_back(key);
    m_headers.push_back(std::move(header));
  }
}

void SharingModuleBase::RemoveHeader(SharingHeaderPtr const& header) {
  if (!header) return;
  SharingHeaderPtr removed;   // released after the lock
  {
    std::lock_guard lock(m_mutex);
    size_t const slot = FindSlot(header->GetKey());
    if (slot == kNoSlot || !m_headers[slot]) return;
    removed = std::move(m_headers[slot]);
    ++m_emptySlots;
    if (m_emptySlots > m_headers.size() - m_emptySlots) CloseUpSlots();
  }
}

void SharingModuleBase::ReserveHeaders(size_t count) {
  std::lock_guard lock(m_mutex);
  size_t const slots = m_headers.size() + count;
  m_headers.reserve(slots);
  m_slotKeys.reserve(slots);
  if (!m_slotKeysAscending && 2 * slots > m_index.size()) RebuildIndex(slots);
}

// The slot listed under key, which may be empty; kNoSlot when there is none.
size_t SharingModuleBase::FindSlot(QoInstanceKey const& key) const {
  if (m_slotKeysAscending) {
    // A removal follows the lookup of the same key, and a walk down the list
    // asks for the next slot: both are tried before searching.
    for (size_t const slot : {m_lastFound, m_lastFound + 1})
      if (slot < m_slotKeys.size() && m_slotKeys[slot] == key) return m_lastFound = slot;
    auto const found = std::lower_bound(m_slotKeys.begin(), m_slotKeys.end(), key);
    if (found == m_slotKeys.end() || *found != key) return kNoSlot;
    return m_lastFound = size_t(found - m_slotKeys.begin());
  }
  uint32_t const entry = m_index[IndexPosition(key)];
  return entry == 0 ? kNoSlot : entry - 1;
}

// Where in the index key's entry is, or the free entry where it goes.
size_t SharingModuleBase::IndexPosition(QoInstanceKey const& key) const {
  uint64_t mixed = (key.GetInstanceId() ^ (key.GetClassId() * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
  mixed ^= mixed >> 32;
  size_t const mask = m_index.size() - 1;
  for (size_t at = size_t(mixed) & mask;; at = (at + 1) & mask) {
    uint32_t const entry = m_index[at];
    if (entry == 0 || m_slotKeys[entry - 1] == key) return at;
  }
}

// Sized for at least that many slots; only the filled slots are entered.
void SharingModuleBase::RebuildIndex(size_t slots) {
  size_t size = 16;
  while (size < 2 * slots) size *= 2;
  m_index.assign(size, 0);
  for (size_t slot = 0; slot < m_headers.size(); ++slot)
    if (m_headers[slot]) m_index[IndexPosition(m_slotKeys[slot])] = uint32_t(slot + 1);
}

void SharingModuleBase::CloseUpSlots() {
  // Slots keep the key they were inserted under, which a header's own key may
  // no longer be, so the keys move with their headers.
  size_t kept = 0;
  for (size_t slot = 0; slot < m_headers.size(); ++slot) {
    if (!m_headers[slot]) continue;
    m_slotKeys[kept] = m_slotKeys[slot];
    m_headers[kept++] = std::move(m_headers[slot]);
  }
  m_headers.resize(kept);
  m_slotKeys.resize(kept);
  m_emptySlots = 0;
  if (!m_slotKeysAscending) RebuildIndex(kept);
}

}  // namespace Tamsync
