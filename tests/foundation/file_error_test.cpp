/*
 * Checks that an error built from a path, a cause number and an optional message reports all three
 * consistently, whether read through its accessors, a stream or its standard base class.
 */
#include "foundation/file_error.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(FileError, CauseTextsFillAnEmptyMessage) {
  const char* texts[] = {
      "Unspecified error",   "File already exists", "File does not exist",    "Too many open files",
      "Access denied",       "Invalid path",        "Invalid file handle",    "Invalid file offset",
      "Directory is not empty", "Disk full",        "Unexpected end of file", "Unknown file format",
      "Invalid file data",
  };
  for (int cause = 0; cause < 13; ++cause) {
    // Odd causes pass an empty string and even ones null, so both forms must fall back to the
    // table text.
    file_error_c error("a/b", cause, cause % 2 ? "" : nullptr);
    EXPECT_STREQ(error.what(), texts[cause]) << cause;
    EXPECT_EQ(error.GetCause(), cause);
    EXPECT_STREQ(error.path.GetData(), "a\\b");
  }
  // A number outside the table must not read past it.
  EXPECT_STREQ(file_error_c("x", 13).what(), "Unspecified error");
  EXPECT_STREQ(file_error_c("x", -1).what(), "Unspecified error");
}

TEST(FileError, KeepsAGivenMessageAndStreamsItsFields) {
  // The doubled slash must collapse into one backslash, as the streamed path below shows.
  file_error_c error(string_c("data//x.k7s"), file_error_c::cause_unknown_format, "Bad chunk");
  EXPECT_STREQ(error.what(), "Bad chunk");
  EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format);
  std::ostringstream stream;
  stream << error;
  EXPECT_EQ(stream.str(), "file_error_c: path=\"data\\x.k7s\" cause=11 message=\"Bad chunk\"\n");
  // Code that catches std::runtime_error must see the same text.
  const std::runtime_error& base = error;
  EXPECT_STREQ(base.what(), "Bad chunk");
}

} // namespace
