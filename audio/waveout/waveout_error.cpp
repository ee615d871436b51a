#include "audio/waveout/waveout_error.h"

#include "foundation/bad_allocation.h"
#include "platform/wave_out.h"

#include <new>
#include <ostream>

waveout_error_c::waveout_error_c(const char* _message) : std::runtime_error(_message != nullptr ? _message : "") {}

std::ostream& operator<<(std::ostream& _stream, const waveout_error_c& _error) {
  if (*_error.what() == '\0') return _stream << "waveout_error_c\n";
  return _stream << "waveout_error_c: message=\"" << _error.what() << "\"\n";
}

void CheckWaveOutResult(wave_out_c& _device, uint32 _result) {
  if (_result == wave_out_ok) return;
  char text[256] = {};
  const uint32 asked = _device.GetErrorText(_result, text, sizeof(text));
  if (asked == wave_out_ok) throw waveout_error_c(text);
  if (asked == wave_out_no_memory) throw bad_allocation_c();
  throw waveout_error_c();
}
