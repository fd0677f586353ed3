// The host's visibility adapter and ClxHelper, through which the host hands it
// to the library at start-up. The adapter is the library's only way to learn
// which elements the host's views display.
#pragma once

#include "Clustrel/host/KynTypes.h"

// Implemented by the host. The library neither creates, copies nor deletes it;
// it must outlive every request that collects displayed elements.
class ClxVisibilityAdapter {
 public:
  // Fills ids with the elements currently displayed. Called with an empty set,
  // on the thread that runs the request.
  virtual void GetDisplayedElements(IdSet<KynElementId>& ids) = 0;
  virtual ~ClxVisibilityAdapter() = default;
};

class ClxHelper {
 public:
  // Replaces the current instance (deleting it, not its adapter) by one that
  // refers to adapter. Expected at start-up, before any request.
  static void Initialize(ClxVisibilityAdapter& adapter);
  // The current instance; null before the first Initialize.
  static ClxHelper* GetClxHelper();

  ClxVisibilityAdapter& GetVisibilityAdapter() const { return m_adapter; }

 private:
  explicit ClxHelper(ClxVisibilityAdapter& adapter) : m_adapter(adapter) {}
  ClxHelper(ClxHelper const&) = delete;
  ClxHelper& operator=(ClxHelper const&) = delete;

  ClxVisibilityAdapter& m_adapter;
};
