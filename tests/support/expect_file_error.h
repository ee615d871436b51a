#pragma once

#include <gtest/gtest.h>

#include "foundation/file_error.h"

namespace velmora_test {

// Runs the action, which must raise file_error_c with the cause; an object
// it returns all the same is deleted.
template <typename action_t>
void ExpectFileError(action_t&& _action, file_error_c::cause_e _cause)
{
  try {
    delete _action();
    ADD_FAILURE() << "file_error_c cause " << _cause << " expected, nothing raised";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), _cause);
  }
}

} // namespace velmora_test
