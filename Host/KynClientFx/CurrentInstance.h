// The object of a kind that is current: the one made last that still lives.
// Objects of the kind end in the reverse order of their making, and when one
// ends the one current before it is current again.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

template <class T>
class CurrentInstance {
 public:
  // Makes object the current one of its kind.
  explicit CurrentInstance(T& object) : m_object(&object), m_previous(s_current.exchange(&object)) {}
  ~CurrentInstance() {
    if (s_current.load() != m_object) Stop("host applications must end in the reverse order of their making");
    s_current.store(m_previous);
  }
  CurrentInstance(CurrentInstance const&) = delete;
  CurrentInstance& operator=(CurrentInstance const&) = delete;

  // The current one; a process without one stops here with a message.
  static T& Get() {
    T* current = s_current.load();
    if (!current) Stop("no host application is running");
    return *current;
  }

 private:
  [[noreturn]] static void Stop(char const* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
  }

  // Read by the threads of the host's modules (the sharing worker, the CPU
  // pool); written only when an object of the kind begins or ends.
  inline static std::atomic<T*> s_current{nullptr};
  T* m_object;
  T* m_previous;
};
