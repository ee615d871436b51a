#pragma once

#include <gtest/gtest.h>

#include "foundation/file_error.h"

namespace velmora_test {

// Success when the call raises file_error_c with the cause; a call that
// returns gives a failure (and whatever it returned is the call's to free).
template <typename call_t>
testing::AssertionResult RaisesFileError(call_t&& _call, file_error_c::cause_e _cause)
{
  try {
    _call();
  } catch (const file_error_c& error) {
    if (error.GetCause() == _cause) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "raised cause " << error.GetCause() << " instead of " << _cause;
  }
  return testing::AssertionFailure() << "raised nothing";
}

} // namespace velmora_test
