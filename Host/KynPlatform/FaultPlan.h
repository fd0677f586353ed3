// Failures a test arranges in the database layer: the next saves or element
// inserts, updates or deletes of chosen elements, the Nth member insert. The
// database consults the plan before it writes anything, so a planned failure
// leaves the open change exactly as it was.
#pragma once

#include <set>

#include "Clustrel/host/KynTypes.h"

class FaultPlan {
 public:
  void FailNextSaves(int count, KynDbStatus code) { m_saves = {count, code}; }
  void FailNextInserts(int count, KynDbStatus code) { m_inserts = {count, code}; }
  void FailUpdateOf(KynElementId id, KynDbStatus code) { m_updates.insert({id, code}); }
  void FailDeleteOf(KynElementId id, KynDbStatus code) { m_deletes.insert({id, code}); }
  void FailNextMemberInserts(int afterOk, KynDbStatus code) { m_memberInserts = {afterOk, code, true}; }
  void Clear() { *this = FaultPlan(); }

  // Each returns the planned failure for this call (0 when none) and counts the call.
  KynDbStatus OnSave() { return Consume(m_saves); }
  KynDbStatus OnInsert() { return Consume(m_inserts); }
  KynDbStatus OnUpdate(KynElementId id) const { return Find(m_updates, id); }
  KynDbStatus OnDelete(KynElementId id) const { return Find(m_deletes, id); }
  KynDbStatus OnMemberInsert();

 private:
  struct Countdown {
    int left = 0;
    KynDbStatus code = 0;
  };
  struct Delayed {
    int okBefore = 0;
    KynDbStatus code = 0;
    bool armed = false;
  };
  struct ById {
    KynElementId id;
    KynDbStatus code;
    bool operator<(ById const& o) const { return id < o.id; }
  };

  static KynDbStatus Consume(Countdown& countdown) {
    if (countdown.left <= 0) return KYNDB_STATUS_Success;
    --countdown.left;
    return countdown.code;
  }
  static KynDbStatus Find(std::set<ById> const& ids, KynElementId id) {
    auto found = ids.find(ById{id, 0});
    return found == ids.end() ? KYNDB_STATUS_Success : found->code;
  }

  Countdown m_saves, m_inserts;
  Delayed m_memberInserts;
  std::set<ById> m_updates, m_deletes;
};

inline KynDbStatus FaultPlan::OnMemberInsert() {
  if (!m_memberInserts.armed) return KYNDB_STATUS_Success;
  if (m_memberInserts.okBefore > 0) {
    --m_memberInserts.okBefore;
    return KYNDB_STATUS_Success;
  }
  m_memberInserts.armed = false;
  return m_memberInserts.code;
}
