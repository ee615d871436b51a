/*
 * Puts the file and line of a command before the text of an error it raised. RethrowAtPlace sorts
 * the current error by type and throws a counterpart that also derives from command_place_t; the
 * constructors of these counterparts build their texts through Placed.
 */
#include "foundation/command_file_error.h"

#include <exception>
#include <new>
#include <string>

#include "foundation/bound_text.h"
#include "foundation/memory_ceiling.h"

namespace {

std::string Placed(const command_place_t& _place, const char* _text) {
  return TellPlace(_place.path.GetData(), _place.line) + ": " + _text;
}

} // namespace

command_file_error_c::command_file_error_c(const char* _message, const command_place_t& _place)
    : std::runtime_error(Placed(_place, _message)), command_place_t(_place) {}

command_file_parameter_error_c::command_file_parameter_error_c(const command_error_c& _error,
                                                               const command_place_t& _place)
    : command_error_c(_error.command.GetData(), _error.parameter.GetData(), Placed(_place, _error.what()).c_str()),
      command_place_t(_place) {}

command_file_file_error_c::command_file_file_error_c(const file_error_c& _error, const command_place_t& _place)
    : file_error_c(_error.path, _error.GetCause(), Placed(_place, _error.what()).c_str()), command_place_t(_place) {}

std::string TellPlace(const char* _path, int _line) {
  return BoundText(_path != nullptr ? _path : "") + ":" + std::to_string(_line);
}

void RethrowAtPlace(const char* _path, int _line) {
  const command_place_t place{_path, _line};
  try {
    // Throws the current error again just so that the clauses below can sort it by type.
    throw;
  } catch (const command_place_t&) {
    // This clause must stay first: placed errors also match the file and parameter clauses and
    // would get a second place.
    throw;
  } catch (const memory_ceiling_error_c& _error) {
    // The ceiling's text has room for a short place before its reason.
    throw _error.NamingPlace(BoundText(_path != nullptr ? _path : "", 256) + ":" + std::to_string(_line));
  } catch (const std::bad_alloc&) {
    // Nothing more can be built to tell it.
    throw;
  } catch (const file_error_c& _error) {
    throw command_file_file_error_c(_error, place);
  } catch (const command_error_c& _error) {
    throw command_file_parameter_error_c(_error, place);
  } catch (const std::exception& _error) {
    // Only the text survives here, not the error's own type.
    throw command_file_error_c(_error.what(), place);
  }
}
