#pragma once

#include "foundation/types.h"

#include <iosfwd>
#include <stdexcept>

class wave_out_c;

// The wave-out back end's exception; its message is the device's error text,
// empty when there is none (a stream that finds the device lent to another,
// a refill thread that cannot be created).
class waveout_error_c : public std::runtime_error {
public:
  explicit waveout_error_c(const char* _message = "");
};

// waveout_error_c: message="..." and a line feed; "waveout_error_c" and a
// line feed when the message is empty.
std::ostream& operator<<(std::ostream& _stream, const waveout_error_c& _error);

// Does nothing for 0 (success). Otherwise asks the device for the result's
// text (256 characters): waveout_error_c with it; std::bad_alloc when the
// device is out of memory for it; waveout_error_c without a message for any
// other failure.
void CheckWaveOutResult(wave_out_c& _device, uint32 _result);
