/*
 * Defines the fixed identities of the system keyboard and mouse and turns result codes into fixed
 * English sentences. The returned texts are string literals, so callers neither free them nor lose
 * them.
 */
#include "platform/input/input_types.h"

// The system keyboard and mouse keep the identities that bindings stored by
// earlier versions of the program name.
const input_guid_t input_guid_system_keyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Differs from the keyboard's identity only in the last digit of data1, so a comparison has to
// include that field.
const input_guid_t input_guid_system_mouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

const char* InputGetErrorDescription(input_result_e _result)
{
  // There is no default case, so that a compiler can warn when a new result has no sentence here.
  switch (_result) {
  case input_result_e::ok: return "The operation completed successfully.";
  case input_result_e::no_effect: return "The operation had no effect.";
  case input_result_e::input_lost: return "Access to the input device has been lost. It must be re-acquired.";
  case input_result_e::not_acquired: return "The operation cannot be performed unless the device is acquired.";
  case input_result_e::unplugged: return "The device has been disconnected.";
  case input_result_e::invalid_param: return "An invalid parameter was passed to the returning function.";
  case input_result_e::not_found: return "The requested object does not exist.";
  case input_result_e::unsupported: return "The function called is not supported at this time.";
  case input_result_e::out_of_memory: return "Not enough memory to complete the operation.";
  case input_result_e::fail: break;
  }
  // Reached by fail and by a number cast to the enum that matches no enumerator.
  return "An undetermined error occurred inside the input subsystem.";
}
