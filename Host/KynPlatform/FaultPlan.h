// Failures a test arranges in a database: one countdown over every write (of
// the project: element insert, update and delete, aspect insert, member insert
// and delete, save; of the sharing client: each statement that writes the item
// store or the cache, and each commit). The Nth write from now fails, and the ones after it too when
// asked; a filter narrows what is counted to one kind of write or to the
// writes of one element. The database consults the plan before it writes, so
// a planned failure leaves the open change exactly as it was.
#pragma once

#include "Clustrel/host/KynTypes.h"

enum class WriteSite { Any, Save, Insert, Update, Delete, MemberInsert, MemberDelete, StoreWrite, StoreCommit, CacheWrite, CacheCommit };

struct WriteFault {
  static constexpr int EveryOne = -1;
  int nth = 1;        // the first counted write that fails, from 1
  int failures = 1;   // how many fail from there on; EveryOne: all of them
  KynDbStatus code = KYNDB_STATUS_Injected;
  WriteSite only = WriteSite::Any;   // count only this kind of write
  KynElementId element = 0;          // count only the writes of this element (0: any)
};

class FaultPlan {
 public:
  FaultPlan() = default;
  void Arm(WriteFault const& fault) { *this = FaultPlan(fault); }
  void Clear() { *this = FaultPlan(); }

  // The planned failure for this write (0 when none); counts the write when the filter takes it.
  KynDbStatus OnWrite(WriteSite site, KynElementId element = 0) {
    if (!m_armed) return KYNDB_STATUS_Success;
    if (m_fault.only != WriteSite::Any && m_fault.only != site) return KYNDB_STATUS_Success;
    if (m_fault.element != 0 && m_fault.element != element) return KYNDB_STATUS_Success;
    ++m_counted;
    if (m_counted < m_fault.nth) return KYNDB_STATUS_Success;
    if (m_fault.failures != WriteFault::EveryOne && m_failed >= m_fault.failures) return KYNDB_STATUS_Success;
    ++m_failed;
    return m_fault.code;
  }
  // How many writes have failed as planned since the plan was armed.
  int Failed() const { return m_failed; }

 private:
  explicit FaultPlan(WriteFault const& fault) : m_fault(fault), m_armed(true) {}

  WriteFault m_fault;
  bool m_armed = false;
  int m_counted = 0;
  int m_failed = 0;
};
