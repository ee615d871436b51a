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
    ++finds;
    return Walk(values, Fold(_name), comparisons);
  }
  const value_t* Find(const char* _name) const
  {
    ++finds;
    return Walk(values, Fold(_name), comparisons);
  }
  value_t* Find(const string_c& _name) { return Find(_name.GetData()); }
  const value_t* Find(const string_c& _name) const { return Find(_name.GetData()); }

  // The value the name has; the name takes _value when it had none. True
  // with it when the name is new.
  std::pair<value_t*, bool> Add(const char* _name, value_t _value)
  {
    std::string folded = Fold(_name);
    if (value_t* found = Walk(values, folded, comparisons)) return {found, false};
    return {&values.emplace(std::move(folded), std::move(_value)).first->second, true};
  }

  // Takes the name out, its value with it (the value's default when the
  // name had none).
  value_t Take(const char* _name)
  {
    const std::string folded = Fold(_name);
    value_t* found = Walk(values, folded, comparisons);
    if (found == nullptr) return value_t();
    value_t value = std::move(*found);
    values.erase(folded);
    return value;
  }

  void Clear() { values.clear(); }
  size_t GetCount() const { return values.size(); }
  // The calls of Find so far, and the names that every lookup so far
  // (Find, Add and Take) compared its name with. Clear keeps both.
  size_t GetFinds() const { return finds; }
  size_t GetComparisons() const { return comparisons; }

private:
  static std::string Fold(const char* _name)
  {
    std::string folded;
    if (_name == nullptr) return folded;
    for (; *_name != '\0'; ++_name) folded.push_back(FoldAsciiCase(*_name));
    return folded;
  }

  // The lookup itself: the names of the folded name's bucket, each
  // compared with it and counted, up to the equal one.
  template <typename map_t>
  static auto Walk(map_t& _values, const std::string& _folded, size_t& _comparisons)
      -> decltype(&_values.begin()->second)
  {
    if (_values.empty()) return nullptr;
    const size_t bucket = _values.bucket(_folded);
    for (auto at = _values.begin(bucket); at != _values.end(bucket); ++at) {
      ++_comparisons;
      if (at->first == _folded) return &at->second;
    }
    return nullptr;
  }

  std::unordered_map<std::string, value_t> values;
  // Counted by lookups that change nothing else.
  mutable size_t finds = 0;
  mutable size_t comparisons = 0;
};
