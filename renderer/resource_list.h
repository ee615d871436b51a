#pragma once

#include <strings.h>

#include <list>

#include "foundation/string.h"

// The renderer's lists of shared records (fonts, textures, geometry): each
// record has a `key` and a reference `count`; keys compare without regard
// to case.

// The first record of the key with its count raised, or null.
template <class record_t>
record_t* FindSharedRecord(const std::list<record_t*>& _records, const string_c& _key)
{
  for (record_t* record : _records)
    if (strcasecmp(record->key.GetData(), _key.GetData()) == 0) {
      ++record->count;
      return record;
    }
  return nullptr;
}

// Deletes and unlinks every record whose count is 0 or less, in list order.
template <class record_t>
void PurgeUnreferencedRecords(std::list<record_t*>& _records)
{
  for (auto it = _records.begin(); it != _records.end();)
    if ((*it)->count <= 0) {
      delete *it;
      it = _records.erase(it);
    } else
      ++it;
}
