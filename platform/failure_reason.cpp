/*
 * Keeps one process-wide string behind a mutex; setting overwrites the last reason, and taking one
 * leaves it empty.
 */
#include "platform/failure_reason.h"

#include <mutex>

namespace {

std::mutex reason_lock;
std::string reason;

} // namespace

void SetFailureReason(const std::string& _reason)
{
  std::lock_guard lock(reason_lock);
  reason = _reason;
}

std::string TakeFailureReason()
{
  std::lock_guard lock(reason_lock);
  std::string taken;
  taken.swap(reason);
  return taken;
}
