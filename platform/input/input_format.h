#pragma once

// A data format bound to a device's objects: checks the caller's format
// against the objects and lays values out in state buffers. Shared by the
// back ends, so every device lays out its state the same way.

#include "platform/input/input_types.h"

#include <functional>
#include <vector>

class input_format_c {
public:
  // Every entry must name an object by its exact type word, an axis at a
  // 4-byte aligned data offset with 4 bytes inside the data size and a
  // button with 1 byte inside it; the data size must be a multiple of 4.
  // A refused format leaves the previous one in place.
  input_result_e Set(const std::vector<input_object_instance_t>& _objects, uint _flags, uint _data_size,
                     const std::vector<input_object_format_t>& _format);
  bool IsSet() const { return set; }
  uint GetFlags() const { return flags; }

  // Fills the buffer (of exactly the data size) with the value of each
  // entry's object: _value_of(object index) is an axis's 32-bit value or a
  // button's state byte.
  input_result_e Write(void* _state, uint _size, const std::function<int32(size_t)>& _value_of) const;

private:
  struct entry_t {
    uint data_offset;
    size_t object;
    bool axis;
  };
  std::vector<entry_t> entries;
  uint flags = 0;
  uint data_size = 0;
  bool set = false;
};
