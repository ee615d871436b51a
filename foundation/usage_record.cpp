/*
 * Keeps one process-wide map of counts behind a single mutex. Add raises an entry, GetCounts
 * copies the whole map out, and GetGroupTotal sums one stretch of it under the lock. Describe and
 * Save work from such a copy, so the lock is free while text is built and written.
 */
#include "foundation/usage_record.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& RecordLock()
{
  static std::mutex lock;
  return lock;
}

std::map<usage_record_c::key_t, long>& Counts()
{
  static std::map<usage_record_c::key_t, long> counts;
  return counts;
}

} // namespace

void usage_record_c::Enable(bool _enabled)
{
  enabled = _enabled;
}

void usage_record_c::Add(const char* _group, const char* _name)
{
  const std::lock_guard<std::mutex> guard(RecordLock());
  ++Counts()[key_t(_group != nullptr ? _group : "", _name != nullptr ? _name : "")];
}

std::map<usage_record_c::key_t, long> usage_record_c::GetCounts()
{
  const std::lock_guard<std::mutex> guard(RecordLock());
  return Counts();
}

long usage_record_c::GetGroupTotal(const char* _group)
{
  const std::string group = _group != nullptr ? _group : "";
  const std::lock_guard<std::mutex> guard(RecordLock());
  long total = 0;
  // Keys sort by group, then name, and the empty name sorts first, so the walk starts at the
  // group's first entry and ends at the next group.
  for (auto entry = Counts().lower_bound(key_t(group, "")); entry != Counts().end() && entry->first.first == group; ++entry)
    total += entry->second;
  return total;
}

std::string usage_record_c::Describe()
{
  std::string text;
  for (const auto& [key, count] : GetCounts())
    text += key.first + " " + key.second + " " + std::to_string(count) + "\n";
  return text;
}

bool usage_record_c::Save(const char* _path)
{
  std::FILE* file = std::fopen(_path, "w");
  if (file == nullptr)
    return false;
  const std::string text = Describe();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Closing flushes buffered text, so a failure there counts too.
  return std::fclose(file) == 0 && written;
}

void usage_record_c::Clear()
{
  const std::lock_guard<std::mutex> guard(RecordLock());
  Counts().clear();
}
