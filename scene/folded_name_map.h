#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/string.h"
#include "foundation/text_buffer.h"

// Values by name, the names compared as string_c compares them (ASCII
// letters folded to lower case, the text up to its first NUL), so that a
// reader finds a name among many at once instead of comparing it with every
// name met before. Of equal names, the first one added keeps its value.
template <typename value_t>
class folded_name_map_c {
public:
  // The value of the name, or null.
  value_t* Find(const char* _name)
  {
    const auto found = values.find(Look(_name));
    return found != values.end() ? &found->second : nullptr;
  }
  const value_t* Find(const char* _name) const
  {
    const auto found = values.find(Look(_name));
    return found != values.end() ? &found->second : nullptr;
  }
  value_t* Find(const string_c& _name) { return Find(_name.GetData()); }
  const value_t* Find(const string_c& _name) const { return Find(_name.GetData()); }

  // The value the name has; the name takes _value when it had none. True
  // with it when the name is new.
  std::pair<value_t*, bool> Add(const char* _name, value_t _value)
  {
    const auto [at, added] = values.try_emplace(Look(_name), std::move(_value));
    return {&at->second, added};
  }

  // Takes the name out, its value with it (the value's default when the
  // name had none).
  value_t Take(const char* _name)
  {
    const auto found = values.find(Look(_name));
    if (found == values.end()) return value_t();
    value_t value = std::move(found->second);
    values.erase(found);
    return value;
  }

  void Clear() { values.clear(); }
  size_t GetCount() const { return values.size(); }
  // The names that lookups so far compared a name with: those of the
  // bucket each looked in. Clear keeps the count.
  size_t GetComparisons() const { return comparisons; }

private:
  std::string Look(const char* _name) const
  {
    std::string folded = Fold(_name);
    if (!values.empty()) comparisons += values.bucket_size(values.bucket(folded));
    return folded;
  }

  static std::string Fold(const char* _name)
  {
    std::string folded;
    if (_name == nullptr) return folded;
    for (; *_name != '\0'; ++_name) folded.push_back(FoldAsciiCase(*_name));
    return folded;
  }

  std::unordered_map<std::string, value_t> values;
  // Counted by lookups that change nothing else.
  mutable size_t comparisons = 0;
};
