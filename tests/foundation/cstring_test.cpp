/*
 * Exercises the helpers that find the end of a C string and copy, append or duplicate one. The
 * bounded routines write into a buffer filled with '#', so a test sees both the text and the first
 * byte written too far. Their limits count characters without the NUL, so the destination needs
 * one byte more than the limit.
 */
#include "foundation/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A destination with guard bytes after the room the routine may use, so a
// write past the limit shows.
struct guarded_buffer_t {
  char bytes[32];
  explicit guarded_buffer_t(const char* _text) {
    std::memset(bytes, '#', sizeof(bytes));
    std::strcpy(bytes, _text);
  }
  // Built from a pointer range, so a stray NUL among the guard bytes shows up as a difference
  // instead of ending the text.
  std::string Guard(size_t _from) const { return std::string(bytes + _from, bytes + sizeof(bytes)); }
};

// CopyStringEnd returns the address of the NUL it wrote, here buffer + 2, and the next copy
// overwrites that NUL.
TEST(CString, StringEndAndCopyStringEnd) {
  const char* text = "abc";
  EXPECT_EQ(StringEnd(text), text + 3);
  char buffer[16] = "zzzzzzz";
  EXPECT_EQ(StringEnd(buffer), buffer + 7);
  char* end = CopyStringEnd(buffer, "hi");
  EXPECT_EQ(end, buffer + 2);
  EXPECT_STREQ(buffer, "hi");
  end = CopyStringEnd(end, " there");  // chaining appends
  EXPECT_STREQ(buffer, "hi there");
  EXPECT_EQ(*end, 0);
}

TEST(CString, CopyStringWritesAtMostCountAndANul) {
  const char* null_text = nullptr;
  struct {
    const char* source;
    uint count;
    const char* expected;
  } const cases[] = {
      {"hello", 3, "hel"}, {"hello", 5, "hello"}, {"hello", 31, "hello"}, {"", 4, ""},
      {"ab", 1, "a"},      {null_text, 4, ""},
  };
  for (const auto& c : cases) {
    guarded_buffer_t buffer("");
    EXPECT_EQ(CopyString(buffer.bytes, c.source, c.count), buffer.bytes);
    EXPECT_STREQ(buffer.bytes, c.expected);
    // Nothing after the NUL is touched, so there is no zero padding as strncpy does: "hel" uses 4
    // of the 32 bytes and leaves 28 guards.
    EXPECT_EQ(buffer.Guard(std::strlen(c.expected) + 1), std::string(31 - std::strlen(c.expected), '#'));
  }
  // The font face name: 31 characters and the NUL in 32 bytes.
  char face[33];
  face[32] = '#';
  CopyString(face, std::string(40, 'f').c_str(), 31);
  EXPECT_EQ(std::strlen(face), 31u);
  EXPECT_EQ(face[32], '#');
}

// The limit is the length of the whole result, not of the added part as in strncat: "ab" plus
// "cdef" at 4 gives "abcd". A destination already longer than the limit is left uncut.
TEST(CString, AppendStringStopsAtTheLimit) {
  struct {
    const char* destination;
    const char* source;
    uint limit;
    const char* expected;
  } const cases[] = {
      {"ab", "cdef", 4, "abcd"}, {"ab", "cdef", 2, "ab"}, {"abc", "x", 2, "abc"}, {"ab", "cd", 10, "abcd"},
      {"", "xyz", 2, "xy"},      {"ab", "", 4, "ab"},     {"ab", nullptr, 4, "ab"},
  };
  for (const auto& c : cases) {
    guarded_buffer_t buffer(c.destination);
    EXPECT_EQ(AppendString(buffer.bytes, c.source, c.limit), buffer.bytes);
    EXPECT_STREQ(buffer.bytes, c.expected);
    size_t used = std::strlen(c.expected) + 1;
    EXPECT_EQ(buffer.Guard(used), std::string(sizeof(buffer.bytes) - used, '#')) << c.destination << c.limit;
  }
}

// Null gives null, while an empty text gets a block of its own. The caller owns the result and
// frees it with delete[].
TEST(CString, DuplicateString) {
  EXPECT_EQ(DuplicateString(nullptr), nullptr);
  const char* text = "copy me";
  std::unique_ptr<char[]> copy(DuplicateString(text));
  ASSERT_NE(copy.get(), text);
  EXPECT_STREQ(copy.get(), text);
  std::unique_ptr<char[]> empty(DuplicateString(""));
  EXPECT_STREQ(empty.get(), "");
}

}  // namespace
