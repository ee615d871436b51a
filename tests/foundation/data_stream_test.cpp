/*
 * Checks the stream base class through memory streams, windows onto a parent stream and a pipe
 * stream that cannot seek. A typical test opens a stream on known bytes, reads or writes through
 * typed, bit or block calls, and then asks Control for position, flags and buffer state. Bit tests
 * run on a seekable and an unseekable stream, since the latter cannot step back over bytes it has
 * taken. A growable memory stream reports its block and size through the caller's own variables,
 * and the caller frees that block with free.
 */
#include "foundation/byte_swap.h"
#include "foundation/data_stream.h"
#include "support/pipe_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using velmora_test::pipe_stream_c;

namespace {

// Takes ints so that the tests can list plain literals; each value is cut to its low 8 bits.
std::vector<uint8> Bytes(std::initializer_list<int> _values)
{
  std::vector<uint8> bytes;
  for (int value : _values)
    bytes.push_back(uint8(value));
  return bytes;
}

} // namespace

// From offset 4 of 6, a read of 4 bytes gets 2 and sets the short-read flag. control_short_read
// only looks at the flag, while control_take_short_read also clears it. Setting a fill value
// returns the previous one, -1 meaning none. With 0xFF as fill, the bytes 05 06 FF FF read in
// little-endian order give 0xFFFF0605.
TEST(DataStream, ShortReadSetsFlagAndFillValue)
{
  std::vector<uint8> data = Bytes({1, 2, 3, 4, 5, 6});
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data.data(), int64(data.size()), 0), 0);
  stream.Seek(4);
  uint8 buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(stream.Control(data_stream_c::control_short_read, nullptr, 0), 1);
  EXPECT_EQ(stream.Control(data_stream_c::control_take_short_read, nullptr, 0), 1);
  EXPECT_EQ(stream.Control(data_stream_c::control_short_read, nullptr, 0), 0);

  stream.Seek(4);
  EXPECT_EQ(stream.Control(data_stream_c::control_set_fill_value, nullptr, 0xFF), -1);
  EXPECT_EQ(stream.ReadU32(), 0xFFFF0605u);
  stream.Control(data_stream_c::control_set_fill_value, nullptr, -1);
  stream.Seek(5);
  EXPECT_EQ(stream.ReadU16(), 0x0006u); // missing bytes read as 0 without a fill value
}

// Peeks leave the position at 0, so the reads after them start on the same bytes. The plain names
// are little-endian and the BE names big-endian. The bytes 9A BC have the top bit set, so the
// signed read must give -25924 rather than 39612. The reads take 2 + 2 + 2 + 1 + 1 bytes, which is
// the whole array.
TEST(DataStream, TypedReadsInBothByteOrders)
{
  std::vector<uint8> data = Bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data.data(), int64(data.size()), 0), 0);
  EXPECT_EQ(stream.PeekU16BE(), 0x1234u);
  EXPECT_EQ(stream.PeekU16(), 0x3412u);
  EXPECT_EQ(stream.PeekU32BE(), 0x12345678u);
  EXPECT_EQ(stream.PeekS32BE(), 0x12345678);
  EXPECT_EQ(stream.PeekU64BE(), 0x123456789ABCDEF0ull);
  EXPECT_EQ(stream.PeekU64(), 0xF0DEBC9A78563412ull);
  EXPECT_EQ(stream.Control(data_stream_c::control_position, nullptr, 0), 0);
  EXPECT_EQ(stream.ReadU16BE(), 0x1234u);
  EXPECT_EQ(stream.ReadS16BE(), 0x5678);
  EXPECT_EQ(stream.ReadS16BE(), int16(0x9ABC));
  EXPECT_EQ(stream.ReadU8(), 0xDEu);
  EXPECT_EQ(stream.ReadS8(), int8(0xF0));
  EXPECT_EQ(stream.Control(data_stream_c::control_read_end, nullptr, 0), 1);
}

TEST(DataStream, TypedWritesRoundTrip)
{
  uint8* buffer = nullptr;
  int64 size = 0;
  {
    // The stream lives in its own scope so that it is gone before the block is inspected and
    // freed; the block outlives it.
    memory_stream_c stream;
    ASSERT_EQ(stream.OpenGrowable(&buffer, &size, 16), 0);
    EXPECT_TRUE(stream.WriteU16BE(0x1234));
    EXPECT_TRUE(stream.WriteU32(0x89ABCDEF));
    EXPECT_TRUE(stream.WriteU64BE(0x0102030405060708ull));
    EXPECT_TRUE(stream.WriteString("hi"));
    stream.Seek(0);
    EXPECT_EQ(stream.ReadU16BE(), 0x1234u);
    EXPECT_EQ(stream.ReadU32(), 0x89ABCDEFu);
    EXPECT_EQ(stream.ReadU64BE(), 0x0102030405060708ull);
    char text[8];
    EXPECT_EQ(stream.ReadString(text, sizeof text), 1);
    EXPECT_STREQ(text, "hi");
  }
  // 2 + 4 + 8 bytes, then "hi" with its NUL, make 17. That is more than the 16 given to
  // OpenGrowable, so this number does not cap the size.
  EXPECT_EQ(size, 17);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[2], 0xEF);
  std::free(buffer);
}

// 0xA5 is 1010 0101. Order 1 takes bits from the top: 101 is 5, then 00101 is 5. Order 0 takes
// them from the bottom: 101 is 5, then 10100 is 20. The first three bits agree in both orders, so
// it is the next five that tell them apart.
TEST(DataStream, BitOrders)
{
  struct bit_case_t {
    int order;
    uint32 first_three;
    uint32 next_five;
  };
  for (bit_case_t bit_case : {bit_case_t{1, 5, 5}, bit_case_t{0, 5, 20}}) {
    SCOPED_TRACE(bit_case.order);
    std::vector<uint8> data = Bytes({0xA5, 0x3C});
    memory_stream_c seekable;
    ASSERT_EQ(seekable.Open(data.data(), 2, 0), 0);
    pipe_stream_c pipe(data);
    for (data_stream_c* stream : {static_cast<data_stream_c*>(&seekable), static_cast<data_stream_c*>(&pipe)}) {
      stream->Control(data_stream_c::control_set_read_bit_order, nullptr, bit_case.order);
      // A peek must not move the bit position, even on the pipe, where the byte it came from
      // cannot be fetched again.
      EXPECT_EQ(stream->PeekBits(3), bit_case.first_three);
      EXPECT_EQ(stream->ReadBits(3), bit_case.first_three);
      EXPECT_EQ(stream->ReadBits(5), bit_case.next_five);
      EXPECT_EQ(stream->ReadU8(), 0x3C);
    }
  }
}

// The bits are 11111111 11100011 01000000 10000001. Eleven ones give 0x7FF, then come two zeros,
// one zero and a skipped one, and the next nine, 1 01000000, give 0x140. That makes 24 bits, so
// AlignToByte finds the stream already on a byte boundary and must not skip 0x81.
TEST(DataStream, BitsAcrossBytesAndAlignment)
{
  std::vector<uint8> data = Bytes({0xFF, 0xE3, 0x40, 0x81});
  memory_stream_c seekable;
  ASSERT_EQ(seekable.Open(data.data(), 4, 0), 0);
  pipe_stream_c pipe(data);
  for (data_stream_c* stream : {static_cast<data_stream_c*>(&seekable), static_cast<data_stream_c*>(&pipe)}) {
    stream->Control(data_stream_c::control_set_read_bit_order, nullptr, 1);
    EXPECT_EQ(stream->ReadBits(11), 0x7FFu);
    EXPECT_EQ(stream->ReadBits(2), 0u);
    EXPECT_EQ(stream->ReadBit(), 0);
    stream->SkipBits(1);
    EXPECT_EQ(stream->ReadBits(9), 0x140u);
    stream->AlignToByte();
    EXPECT_EQ(stream->ReadU8(), 0x81);
  }
}

// In order 0 the first value fills the low bits: 5 + (20 << 3) is 0xA5. The single bit then makes
// 0x01, padded with zeros by FlushBits, which has to come before WriteU8 for 0x42 to start a byte
// of its own. In order 1 the same 0xA5 comes from 101 and 00101, and the last 0 bit is padded with
// ones to 0111 1111, or 0x7F.
TEST(DataStream, BitWritingInBothStreamKinds)
{
  uint8* buffer = nullptr;
  int64 size = 0;
  {
    memory_stream_c stream;
    ASSERT_EQ(stream.OpenGrowable(&buffer, &size, 0), 0);
    stream.Control(data_stream_c::control_set_bit_order, nullptr, 0);
    EXPECT_TRUE(stream.WriteBits(5, 3));
    EXPECT_TRUE(stream.WriteBits(20, 5));
    EXPECT_TRUE(stream.WriteBits(1, 1));
    EXPECT_TRUE(stream.FlushBits());
    EXPECT_TRUE(stream.WriteU8(0x42));
  }
  ASSERT_EQ(size, 3);
  EXPECT_EQ(buffer[0], 0xA5);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(buffer[2], 0x42);
  std::free(buffer);

  pipe_stream_c pipe({}, data_stream_c::flag_writable);
  pipe.Control(data_stream_c::control_set_bit_order, nullptr, 1);
  pipe.Control(data_stream_c::control_set_pad_bits, nullptr, 1);
  EXPECT_TRUE(pipe.WriteBits(5, 3));
  EXPECT_TRUE(pipe.WriteBits(5, 5));
  EXPECT_TRUE(pipe.WriteBit(0));
  EXPECT_TRUE(pipe.FlushBits());
  EXPECT_EQ(pipe.written, Bytes({0xA5, 0x7F}));
}

// The size includes the NUL, so 4 leaves room for "abc". A line too long for the buffer is cut,
// yet the stream moves past its end, to 7 in the first case. The result is 1 when the whole line
// and its delimiter were read, and 0 when the line was cut or the data ended first. A size of 0
// reads nothing.
TEST(DataStream, ReadLineCases)
{
  struct line_case_t {
    const char* text;
    int size;
    int result;
    const char* line;
    int64 position_after;
  };
  const line_case_t cases[] = {
      {"abcdef\nxy", 4, 0, "abc", 7},
      {"ab\ncd", 10, 1, "ab", 3},
      {"abc", 10, 0, "abc", 3},
      {"\nz", 4, 1, "", 1},
      {"abc", 0, 0, nullptr, 0},
  };
  for (const line_case_t& line_case : cases) {
    SCOPED_TRACE(line_case.text);
    std::string data = line_case.text;
    memory_stream_c stream;
    ASSERT_EQ(stream.Open(data.data(), int64(data.size()), 0), 0);
    char buffer[16] = "unchanged";
    EXPECT_EQ(stream.ReadLine(buffer, line_case.size, '\n'), line_case.result);
    // Null marks the case with size 0, where the buffer is not compared.
    if (line_case.line) {
      EXPECT_STREQ(buffer, line_case.line);
    }
    EXPECT_EQ(stream.Control(data_stream_c::control_position, nullptr, 0), line_case.position_after);
  }
}

// A seek returns the position reached. A negative target is clamped to 0, and an offset from the
// end is added to the size: 20 - 3 is 17.
TEST(DataStream, SeekRules)
{
  std::vector<uint8> data(20, 0);
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data.data(), 20, 0), 0);
  EXPECT_EQ(stream.Seek(8), 8);
  EXPECT_EQ(stream.Seek(-5), 0);
  EXPECT_EQ(stream.SeekFromEnd(-3), 17);
  EXPECT_EQ(stream.SeekRelative(-7), 10);
  EXPECT_EQ(stream.Control(data_stream_c::control_remaining, nullptr, 0), 10);

  pipe_stream_c pipe(Bytes({1, 2, 3}));
  pipe.ReadU8();
  EXPECT_EQ(pipe.Seek(0), 1); // unseekable: nothing happens
  EXPECT_EQ(pipe.ReadU8(), 2);
  EXPECT_EQ(pipe.Control(data_stream_c::control_transferred, nullptr, 0), 2);
}

// Each byte holds its own offset, so a value read tells where it came from. The first read fills
// 16 bytes and leaves 15 ahead. The write at offset 11 stays in the cache until the 40-byte read,
// too large for it, forces the write-back. That read covers offsets 12 to 51.
TEST(DataStream, ReadCacheServesAndWritesBack)
{
  std::vector<uint8> data(64);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8(i);
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data.data(), 64, memory_stream_c::mode_writable), 0);
  EXPECT_EQ(stream.SetCacheSize(16), 1);
  EXPECT_EQ(stream.Control(data_stream_c::control_cache_size, nullptr, 0), 16);
  EXPECT_EQ(stream.ReadU8(), 0);
  EXPECT_EQ(stream.Control(data_stream_c::control_cache_ahead, nullptr, 0), 15);
  EXPECT_EQ(stream.Control(data_stream_c::control_read_end, nullptr, 0), 0);
  stream.Seek(10); // inside the cache: only the index moves
  EXPECT_EQ(stream.Control(data_stream_c::control_cache_index, nullptr, 0), 10);
  EXPECT_EQ(stream.ReadU8(), 10);
  EXPECT_TRUE(stream.WriteU8(0xEE));
  EXPECT_EQ(data[11], 11); // still in the cache
  uint8 large[40];
  EXPECT_EQ(stream.Read(large, 40), 40); // write-back, then straight past the cache
  EXPECT_EQ(data[11], 0xEE);
  EXPECT_EQ(large[0], 12);
  EXPECT_EQ(large[39], 51);
  stream.Seek(11);
  EXPECT_EQ(stream.PeekU8(), 0xEE);
  EXPECT_EQ(stream.SetCacheSize(4), 1); // the inline area
  uint8 rest[64];
  // The peek left the position at 11, so 64 - 11 = 53 bytes remain.
  EXPECT_EQ(stream.Read(rest, 64), 53);
  EXPECT_EQ(rest[52], 63);
}

// On a pipe the cached bytes are the sole copy, so the cache cannot be dropped while it holds
// some. The peek of six reaches past the 4-byte cache and consumes nothing, which is why the read
// after it starts at 2 again.
TEST(DataStream, UnseekableCacheAndWriteBuffer)
{
  pipe_stream_c pipe(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), data_stream_c::flag_writable);
  EXPECT_EQ(pipe.SetCacheSize(4), 1);
  EXPECT_EQ(pipe.PeekU16BE(), 0x0102u);
  EXPECT_EQ(pipe.ReadU8(), 1);
  EXPECT_EQ(pipe.SetCacheSize(0), 0); // read-ahead bytes would be lost
  uint8 six[6];
  EXPECT_EQ(pipe.Peek(six, 6), 6); // beyond the cache: DoPeek fills in
  EXPECT_EQ(six[5], 7);
  EXPECT_EQ(pipe.Read(six, 6), 6);
  EXPECT_EQ(six[0], 2);

  EXPECT_EQ(pipe.Control(data_stream_c::control_set_buffer_size, nullptr, 8), 1);
  // Ten bytes into a buffer of eight: eight go out and "ij" stays behind until the discard drops
  // it.
  pipe.Write("abcdefghij", 10);
  EXPECT_EQ(pipe.written.size(), 8u);
  EXPECT_EQ(pipe.Control(data_stream_c::control_flush_write_buffer + 2, nullptr, 0), 1); // discard
  EXPECT_EQ(pipe.written.size(), 8u);
  // The limit counts everything written so far. Eight bytes are out, so of "xy" one more fits, and
  // the flush fails with the short-write flag set.
  pipe.write_limit = 9;
  pipe.Write("xy", 2);
  EXPECT_EQ(pipe.Control(data_stream_c::control_flush_write_buffer + 1, nullptr, 0), 0);
  EXPECT_EQ(pipe.Control(data_stream_c::control_take_short_write, nullptr, 0), 1);
  EXPECT_EQ(pipe.written.size(), 9u);
  EXPECT_EQ(pipe.Control(data_stream_c::control_end_writing, nullptr, 0), 1);
  EXPECT_FALSE(pipe.GetFlags() & data_stream_c::flag_writable);
}

// A null buffer skips bytes, but they still have to be read, because the tee receives them: 550
// and then the remaining 50 add up to 600.
TEST(DataStream, SkipWithNullBufferAndTee)
{
  std::vector<uint8> data(600);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8(i * 7);
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data.data(), 600, 0), 0);
  uint8* copy = nullptr;
  int64 copy_size = 0;
  memory_stream_c tee;
  ASSERT_EQ(tee.OpenGrowable(&copy, &copy_size, 0), 0);
  stream.Control(data_stream_c::control_set_tee, &tee, 0);
  EXPECT_EQ(stream.Read(nullptr, 550), 550);
  EXPECT_EQ(stream.Read(nullptr, 100), 50);
  tee.Close();
  ASSERT_EQ(copy_size, 600);
  EXPECT_EQ(std::memcmp(copy, data.data(), 600), 0);
  std::free(copy);
}

// The block starts with the caller's 4 bytes and comes from malloc, matching the free at the end.
// Writing at 10 fills offsets 4 to 9 with zeros and moves the size to 12, visible to the caller
// while the stream is still open. With truncation switched on, Close cuts the data at the current
// position, 6.
TEST(DataStream, GrowableStreamFillsGapAndUpdatesCaller)
{
  uint8* buffer = static_cast<uint8*>(std::malloc(4));
  std::memcpy(buffer, "abcd", 4);
  int64 size = 4;
  memory_stream_c stream;
  ASSERT_EQ(stream.OpenGrowable(&buffer, &size, 8), 0);
  stream.Seek(10);
  EXPECT_TRUE(stream.WriteU16BE(0x4142));
  EXPECT_EQ(size, 12);
  EXPECT_EQ(std::memcmp(buffer, "abcd\0\0\0\0\0\0AB", 12), 0);
  EXPECT_EQ(stream.Control(data_stream_c::control_write_end, nullptr, 0), 0); // growable never ends
  EXPECT_EQ(stream.Control(memory_stream_c::control_set_truncate, nullptr, 1), 0);
  EXPECT_EQ(stream.Control(memory_stream_c::control_truncate, nullptr, 0), 1);
  stream.Seek(6);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::memcmp(buffer, "abcd\0\0", 6), 0);
  std::free(buffer);
}

// A fixed block does not grow: from offset 2 of 4, "xyz" stores two bytes, returns 2 and sets the
// short-write flag. mode_delete hands the block to the stream, so it must come from malloc and the
// caller must not free it.
TEST(DataStream, FixedStreamWritesOnlyWhatFits)
{
  uint8 data[4] = {};
  memory_stream_c stream;
  ASSERT_EQ(stream.Open(data, 4, 0), 0);
  EXPECT_FALSE(stream.WriteU8(1)); // not writable
  ASSERT_EQ(stream.Open(data, 4, memory_stream_c::mode_writable), 0);
  stream.Seek(2);
  EXPECT_EQ(stream.Write("xyz", 3), 2);
  EXPECT_EQ(stream.Control(data_stream_c::control_short_write, nullptr, 0), 1);
  EXPECT_EQ(stream.Control(data_stream_c::control_write_end, nullptr, 0), 1);
  EXPECT_EQ(data[3], 'y');

  uint8* owned = static_cast<uint8*>(std::malloc(8));
  ASSERT_EQ(stream.Open(owned, 8, memory_stream_c::mode_delete), 0);
  EXPECT_EQ(stream.Close(), 0); // frees the block (LeakSanitizer would notice otherwise)
  EXPECT_EQ(stream.GetFlags(), 0u);
}

// Asking for 100 bytes at offset 10 of 50 gives a window of 40, and seeks inside it are clamped to
// that size. Positions are relative to the window, so 5 reads the parent's byte 15. A window on a
// pipe must begin exactly where the pipe stands, hence the refusal at 0 and the success after two
// bytes are read. A parent that is not open is refused.
TEST(DataStream, SubStreamWindows)
{
  std::vector<uint8> data(50);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8(i);
  memory_stream_c parent;
  ASSERT_EQ(parent.Open(data.data(), 50, 0), 0);
  sub_stream_c window;
  ASSERT_EQ(window.Open(&parent, 10, 100), 0);
  EXPECT_EQ(window.Control(data_stream_c::control_size, nullptr, 0), 40);
  uint8 buffer[64];
  EXPECT_EQ(window.Read(buffer, 64), 40);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[39], 49);
  window.Seek(5);
  EXPECT_EQ(window.PeekU8(), 15);
  EXPECT_EQ(window.Seek(500), 40);

  ASSERT_EQ(window.Open(&parent, 80, 10), 0); // offset clamped to the parent's end
  EXPECT_EQ(window.Control(data_stream_c::control_size, nullptr, 0), 0);

  pipe_stream_c pipe(Bytes({1, 2, 3, 4}), data_stream_c::flag_writable);
  EXPECT_EQ(window.Open(&pipe, 2, 2), -1); // unseekable parent: only at its position
  pipe.ReadU16();
  ASSERT_EQ(window.Open(&pipe, 2, 1), 0);
  EXPECT_FALSE(window.GetFlags() & data_stream_c::flag_writable);
  EXPECT_FALSE(window.GetFlags() & data_stream_c::flag_seekable);
  EXPECT_EQ(window.Read(buffer, 4), 1);
  EXPECT_EQ(buffer[0], 3);

  memory_stream_c closed;
  EXPECT_EQ(window.Open(&closed, 0, 1), -1);
}

// Calls on front act on inner, and both share one position: after front seeks to 2, inner reads
// the third byte. The true passed to AttachParent hands over ownership, so inner must come from
// new and must not be used after front.Close().
TEST(DataStream, ChainHandsOperationsToTheLastStream)
{
  std::vector<uint8> data = Bytes({7, 8, 9});
  memory_stream_c* inner = new memory_stream_c;
  ASSERT_EQ(inner->Open(data.data(), 3, 0), 0);
  data_stream_c front;
  front.AttachParent(inner, true);
  EXPECT_EQ(front.GetFlags(), inner->GetFlags());
  EXPECT_EQ(front.ReadU8(), 7);
  EXPECT_EQ(front.Control(data_stream_c::control_position, nullptr, 0), 1);
  EXPECT_EQ(front.Seek(2), 2);
  EXPECT_EQ(inner->ReadU8(), 9);
  EXPECT_EQ(front.Close(), 0); // closes and deletes the owned parent
  EXPECT_EQ(front.GetParent(), nullptr);
}

// Half a byte is still pending when reading is ended. From then on a read gives 0 and the stream
// reports its end, although 0x0F was not read.
TEST(DataStream, EndReadingOnUnseekableStream)
{
  pipe_stream_c pipe(Bytes({0xF0, 0x0F}));
  pipe.Control(data_stream_c::control_set_read_bit_order, nullptr, 1);
  EXPECT_EQ(pipe.ReadBits(4), 0xFu);
  EXPECT_EQ(pipe.Control(data_stream_c::control_end_reading, nullptr, 0), 1);
  EXPECT_FALSE(pipe.GetFlags() & data_stream_c::flag_readable);
  EXPECT_EQ(pipe.ReadU8(), 0);
  EXPECT_EQ(pipe.Control(data_stream_c::control_read_end, nullptr, 0), 1);
}

// The wrappers keep their bytes in big-endian order whatever the machine uses. They must also need
// no alignment: with padding before b the record would exceed 2 + 4 + 8 = 14 bytes and could not
// be laid over raw data. Storing 0x01020304 in b puts 1 at offset 2 and 4 at offset 5.
TEST(DataStream, ByteSwapsAndBigEndianWrappers)
{
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
  struct record_t {
    big_endian16_t a;
    big_endian32_t b;
    big_endian64_t c;
  };
  const uint8 raw[14] = {0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8};
  record_t record;
  static_assert(sizeof(record_t) == 14);
  std::memcpy(&record, raw, sizeof raw);
  EXPECT_EQ(uint16(record.a), 0x1234);
  EXPECT_EQ(uint32(record.b), 0xDEADBEEFu);
  EXPECT_EQ(uint64(record.c), 0x0102030405060708ull);
  record.b = 0x01020304u;
  uint8 back[14];
  std::memcpy(back, &record, sizeof back);
  EXPECT_EQ(back[2], 1);
  EXPECT_EQ(back[5], 4);
}
