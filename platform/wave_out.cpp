/*
 * Turns a wave-out result code into a message by a linear search of a fixed table, for every
 * device that keeps the base class's version.
 */
#include "platform/wave_out.h"

#include <algorithm>
#include <cstring>

namespace {

struct result_text_t {
  uint32 result;
  const char* text;
};

const result_text_t result_texts[] = {
    {wave_out_ok, "The command completed successfully."},
    {wave_out_error, "An unspecified error occurred."},
    {wave_out_bad_device, "The sound device does not exist."},
    {wave_out_allocated, "The sound device is already in use."},
    {wave_out_invalid_handle, "The sound device is not open."},
    {wave_out_no_driver, "No sound driver is present."},
    {wave_out_no_memory, "There is not enough memory for the sound device."},
    {wave_out_bad_error, "There is no text for this error."},
    {wave_out_invalid_param, "An argument given to the sound device is not valid."},
    {wave_out_bad_format, "The sound device cannot play this format."},
    {wave_out_still_playing, "The sound block is still playing."},
    {wave_out_unprepared, "The sound block has not been prepared."},
};

} // namespace

// The check for a zero size also keeps _size - 1 from wrapping round. With a size of 4, "The
// command completed successfully." is cut to "The" and its terminator, and the answer is still
// wave_out_ok. A code without an entry, such as 3, leaves an empty string and answers
// wave_out_bad_error.
uint32 wave_out_c::GetErrorText(uint32 _result, char* _text, uint32 _size) {
  if (_text == nullptr || _size == 0) return wave_out_invalid_param;
  for (const result_text_t& entry : result_texts) {
    if (entry.result != _result) continue;
    const size_t length = std::min<size_t>(std::strlen(entry.text), _size - 1);
    std::memcpy(_text, entry.text, length);
    _text[length] = '\0';
    return wave_out_ok;
  }
  _text[0] = '\0';
  return wave_out_bad_error;
}
