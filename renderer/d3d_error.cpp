/*
 * Maps a cause number to its fixed text, hands that text to std::runtime_error on construction,
 * and prints cause and text to a stream.
 */
#include "renderer/d3d_error.h"

namespace {

// Indexed by the cause number, so the order must follow cause_e.
const char* const messages[] = {
    "Unspecified error",       "Could not change display mode", "Could not create device",
    "Could not create geometry", "Could not upload geometry",   "Could not create texture",
    "Could not upload texture",  "Could not create font",       "Could not upload font",
};

} // namespace

const char* d3d_error_c::GetMessage(int _cause)
{
  if (_cause < 0 || _cause >= int(std::size(messages)))
    return messages[0];
  return messages[_cause];
}

d3d_error_c::d3d_error_c(int _cause) : std::runtime_error(GetMessage(_cause)), cause(_cause) {}

std::ostream& operator<<(std::ostream& _stream, const d3d_error_c& _error)
{
  return _stream << "d3d_error_c: cause=" << _error.GetCause() << " message=\"" << _error.what() << "\"\n";
}
