// Basic value types shared by the library and its host: element ids, statuses,
// UTF-8 text, ordered id sets and intrusive reference-counted pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

using KynElementId = uint64_t;   // 0 = none
using KynClassId = uint64_t;     // 0 = not found
using KynCodeSpecId = uint64_t;
using KynDbStatus = int;         // 0 = success

constexpr KynDbStatus KYNDB_STATUS_Success = 0;
constexpr KynDbStatus KYNDB_STATUS_Error = 32768;
constexpr KynDbStatus KYNDB_STATUS_ReadOnly = 32769;
constexpr KynDbStatus KYNDB_STATUS_NotFound = 32770;
constexpr KynDbStatus KYNDB_STATUS_Busy = 5;   // another writer holds the database
constexpr KynDbStatus KYNDB_STATUS_Injected = 32771;  // a fault set up by a test

// UTF-8 text. A std::string with the host's name; bytes, not characters.
class Utf8String : public std::string {
 public:
  using std::string::string;
  Utf8String() = default;
  Utf8String(std::string const& s) : std::string(s) {}
  Utf8String(std::string&& s) : std::string(std::move(s)) {}
  Utf8String(char const* s) : std::string(s ? s : "") {}
  bool Equals(char const* other) const { return compare(other ? other : "") == 0; }
  bool EqualsI(char const* other) const;   // ASCII case-insensitive
};

inline bool Utf8String::EqualsI(char const* other) const {
  std::string const o(other ? other : "");
  if (o.size() != size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    char a = (*this)[i], b = o[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Ordered set of ids: ascending, no duplicates.
template <class T>
class IdSet : public std::set<T> {
 public:
  using std::set<T>::set;
  bool Contains(T id) const { return this->find(id) != this->end(); }
};

// Base of every object handed out through RefCountedPtr. Counting is atomic so
// snapshots may cross threads; the object deletes itself at the last release.
class RefCountedBase {
 public:
  RefCountedBase() = default;
  RefCountedBase(RefCountedBase const&) : m_refCount(0) {}
  RefCountedBase& operator=(RefCountedBase const&) { return *this; }
  virtual ~RefCountedBase() = default;
  uint32_t AddRef() const { return ++m_refCount; }
  uint32_t Release() const {
    uint32_t left = --m_refCount;
    if (left == 0) delete this;
    return left;
  }
  uint32_t GetRefCount() const { return m_refCount; }

 private:
  mutable std::atomic<uint32_t> m_refCount{0};
};

// Intrusive pointer; RefCountedCPtr<T> is the read-only form.
template <class T>
class RefCountedPtr {
 public:
  RefCountedPtr() = default;
  RefCountedPtr(std::nullptr_t) {}
  RefCountedPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
  RefCountedPtr(RefCountedPtr const& o) : RefCountedPtr(o.m_p) {}
  RefCountedPtr(RefCountedPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefCountedPtr(RefCountedPtr<U> const& o) : RefCountedPtr(o.get()) {}
  ~RefCountedPtr() { if (m_p) m_p->Release(); }

  RefCountedPtr& operator=(RefCountedPtr o) noexcept { std::swap(m_p, o.m_p); return *this; }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool IsValid() const { return m_p != nullptr; }
  bool IsNull() const { return m_p == nullptr; }
  bool operator==(RefCountedPtr const& o) const { return m_p == o.m_p; }
  bool operator==(std::nullptr_t) const { return m_p == nullptr; }

 private:
  T* m_p = nullptr;
};

template <class T>
using RefCountedCPtr = RefCountedPtr<T const>;
