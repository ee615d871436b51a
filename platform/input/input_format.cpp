/*
 * Binds a caller's data format to a device's object list, then packs object values into state
 * buffers. Set resolves each format entry to an index once and Write reuses it, so the indices
 * handed to _value_of follow the object order given to Set.
 */
#include "platform/input/input_format.h"

#include <cstring>

input_result_e input_format_c::Set(const std::vector<input_object_instance_t>& _objects, uint _flags, uint _data_size,
                                   const std::vector<input_object_format_t>& _format)
{
  if (_data_size % 4 != 0)
    return input_result_e::invalid_param;
  // Built aside and moved into entries only after the last check, so that a refusal halfway
  // through changes nothing.
  std::vector<entry_t> bound;
  bound.reserve(_format.size());
  for (const input_object_format_t& entry : _format) {
    size_t found = _objects.size();
    for (size_t i = 0; i < _objects.size(); ++i)
      if (_objects[i].type == entry.type) {
        found = i;
        break;
      }
    if (found == _objects.size())
      return input_result_e::invalid_param;
    const bool axis = (entry.type & input_object_axis) != 0;
    const bool button = (entry.type & input_object_button) != 0;
    if (!axis && !button)
      return input_result_e::invalid_param;
    const uint64 width = axis ? 4 : 1;
    // Summed in 64 bits so that a huge offset cannot wrap: with _data_size 16 an axis at 12 fits
    // (12 + 4 = 16), one at 16 does not.
    if ((axis && entry.data_offset % 4 != 0) || uint64(entry.data_offset) + width > _data_size)
      return input_result_e::invalid_param;
    bound.push_back({entry.data_offset, found, axis});
  }
  entries = std::move(bound);
  flags = _flags;
  data_size = _data_size;
  set = true;
  return input_result_e::ok;
}

input_result_e input_format_c::Write(void* _state, uint _size, const std::function<int32(size_t)>& _value_of) const
{
  if (!set)
    return input_result_e::not_acquired;
  if (_state == nullptr || _size != data_size)
    return input_result_e::invalid_param;
  auto* bytes = static_cast<uint8*>(_state);
  // Bytes that no entry covers read as 0.
  std::memset(bytes, 0, _size);
  for (const entry_t& entry : entries) {
    const int32 value = _value_of(entry.object);
    if (entry.axis)
      std::memcpy(bytes + entry.data_offset, &value, 4);
    else
      bytes[entry.data_offset] = uint8(value);
  }
  return input_result_e::ok;
}
