#pragma once

#include <mutex>

// A re-entrant lock: the thread that holds it may take it again (a refill
// that seeks to its loop start, or stops its own stream, takes its stream's
// lock a second time).
class critical_section_c {
public:
  void Enter() { mutex.lock(); }
  void Leave() { mutex.unlock(); }

private:
  std::recursive_mutex mutex;
};

// Holds a lock for a scope. A null lock is no lock: streams without a thread
// of their own have none, and taking it does nothing.
class critical_section_guard_c {
public:
  explicit critical_section_guard_c(critical_section_c* _lock) : lock(_lock) {
    if (lock != nullptr) lock->Enter();
  }
  ~critical_section_guard_c() {
    if (lock != nullptr) lock->Leave();
  }
  critical_section_guard_c(const critical_section_guard_c&) = delete;
  critical_section_guard_c& operator=(const critical_section_guard_c&) = delete;

private:
  critical_section_c* lock;
};
