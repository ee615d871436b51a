/*
 * Checks that a d3d_error_c turns its cause number into a fixed message and keeps both when
 * copied, streamed or caught as a std::runtime_error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "renderer/d3d_error.h"

TEST(D3dError, EveryCauseHasItsOwnMessage)
{
  const char* expected[] = {"Unspecified error",        "Could not change display mode", "Could not create device",
                            "Could not create geometry", "Could not upload geometry",     "Could not create texture",
                            "Could not upload texture",  "Could not create font",         "Could not upload font"};
  // The cause is the index into the table, so the order of the messages is part of what is tested.
  for (int cause = 0; cause < 9; ++cause) {
    d3d_error_c error(cause);
    EXPECT_STREQ(error.what(), expected[cause]) << cause;
    EXPECT_EQ(error.GetCause(), cause);
    d3d_error_c copy(error);
    EXPECT_STREQ(copy.what(), expected[cause]);
    EXPECT_EQ(copy.GetCause(), cause);
  }
}

TEST(D3dError, UnknownCauseReadsAsUnspecifiedButKeepsItsNumber)
{
  // Numbers outside 0 to 8, on either side, fall back to the message of cause 0, but GetCause
  // still returns the number given.
  d3d_error_c error(42);
  EXPECT_STREQ(error.what(), "Unspecified error");
  EXPECT_EQ(error.GetCause(), 42);
  EXPECT_STREQ(d3d_error_c(-1).what(), "Unspecified error");
}

TEST(D3dError, StreamOutputCarriesCauseAndMessage)
{
  std::ostringstream stream;
  stream << d3d_error_c(2);
  EXPECT_EQ(stream.str(), "d3d_error_c: cause=2 message=\"Could not create device\"\n");
}

TEST(D3dError, IsARuntimeError)
{
  try {
    throw d3d_error_c(d3d_error_c::upload_texture);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Could not upload texture");
  }
}
