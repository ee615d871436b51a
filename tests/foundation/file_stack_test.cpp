#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ifs_text_stream.h"
#include "foundation/ofs_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/memory_access.h"

namespace {

using velmora_test::memory_reader_c;
using velmora_test::recording_writer_c;

TEST(ReaderStack, NamedFilesAreOpenedOnceByTheTopReaderThenMeasuredAndLoaded) {
  memory_reader_c reader;
  reader.AddFile("data\\x.bin", std::string("\x01\x02\x03\x04\x05", 5));
  ifs_file_c file("data/x.bin");
  EXPECT_STREQ(file.GetPath(), "data\\x.bin");
  ASSERT_EQ(file.GetSize(), 5u);
  // The dword is read in little-endian order, so the bytes 01 02 03 04 give 0x04030201 and the
  // fifth byte stays unread.
  EXPECT_EQ(file.ReadDword(), 0x04030201u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file.GetData()) % 4, 0u);
  // The whole list is compared, so the reads above must be served from memory without another call
  // to the reader. QueryFileSize comes after it because it may add calls of its own.
  EXPECT_EQ(reader.calls, (std::vector<std::string>{"open data\\x.bin", "size data\\x.bin", "load data\\x.bin 5"}));
  EXPECT_EQ(QueryFileSize("data//x.bin"), 5u);
}

TEST(ReaderStack, NamesResolveInTheSavedDirectoryOfTheFileBeingParsed) {
  memory_reader_c reader;
  reader.AddFile("data\\scenes\\tex\\a.png", "png");
  directory_cache_c scene(path_c("data\\scenes\\s1.lws"));
  ifs_file_c texture("tex\\a.png");
  EXPECT_STREQ(texture.GetPath(), "data\\scenes\\tex\\a.png");
}

TEST(ReaderStack, MissingFilesAndShortReadersSurfaceAsSuch) {
  memory_reader_c reader;
  try {
    ifs_file_c file("missing.txt");
    ADD_FAILURE() << "a missing file must raise";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_STREQ(error.path.GetData(), "missing.txt");
  }
  // A failed open ends the attempt, with neither a size nor a load asked for.
  EXPECT_EQ(reader.calls, std::vector<std::string>{"open missing.txt"});

  reader.AddFile("empty", "");
  ifs_file_c empty("empty");
  // Empty content has a null data pointer, so code that uses the data has to go by the size.
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(reader.calls.back(), "size empty") << "an empty file needs no load";

  reader.AddFile("short", "abcdef");
  // The file holds six bytes but the reader hands over at most four, and the size must follow what
  // arrived.
  reader.load_limit = 4;
  ifs_file_c truncated("short");
  EXPECT_EQ(truncated.GetSize(), 4u) << "bytes the reader never delivered must not pose as content";
}

TEST(ReaderStack, ReadersStackLastInFirstOutAndCopiesStayOutside) {
  input_access_c* bottom = input_access_c::GetTop();
  ASSERT_NE(bottom, nullptr) << "the disk reader is always at the bottom";
  {
    memory_reader_c first;
    EXPECT_EQ(input_access_c::GetTop(), &first);
    EXPECT_EQ(first.GetBelow(), bottom);
    {
      // A copy does not join the stack, and its destruction must not take the original off it
      // either.
      memory_reader_c copy(first);
      EXPECT_EQ(input_access_c::GetTop(), &first);
    }
    EXPECT_EQ(input_access_c::GetTop(), &first);
    // These two live on the heap so that second can end while third still stands above it, which
    // scopes would not allow.
    auto* second = new memory_reader_c;
    auto* third = new memory_reader_c;
    // Ending out of order still leaves a stack of live readers.
    delete second;
    // The link of third has to move from second to first, or it would point to a deleted reader.
    EXPECT_EQ(third->GetBelow(), &first);
    delete third;
    EXPECT_EQ(input_access_c::GetTop(), &first);
  }
  EXPECT_EQ(input_access_c::GetTop(), bottom);
}

// A reader that, like an archive reader, keeps the current directory empty
// for its whole life, so that names are taken as the archive stores them.
class archive_like_reader_c : public memory_reader_c {
public:
  // As a member of the derived class it is destroyed before the base, so the outer directory is
  // back before the reader leaves the stack.
  directory_cache_c top_level;
};

TEST(ReaderStack, AReaderMayHoldASavedDirectoryForItsLife) {
  directory_cache_c outside(path_c("data\\scenes\\s1.lws"));
  {
    archive_like_reader_c archive;
    archive.AddFile("tex\\a.png", "png");
    // Were the outer directory still in force, the name would become data\scenes\tex\a.png, which
    // the archive does not hold.
    EXPECT_EQ(ifs_file_c("tex\\a.png").GetSize(), 3u);
  }
  EXPECT_STREQ(GetCurrentPath().GetData(), "data\\scenes\\");
}

TEST(ReaderStack, AReaderThatFailsToConstructLeavesTheStackAsItWas) {
  struct failing_reader_c : memory_reader_c {
    // The base is fully constructed, and so on the stack, when this body throws. The language then
    // runs the base destructor, which has to take the reader off again.
    failing_reader_c() { throw file_error_c("data.zrp", file_error_c::cause_does_not_exist); }
  };
  input_access_c* top = input_access_c::GetTop();
  EXPECT_THROW(failing_reader_c(), file_error_c);
  EXPECT_EQ(input_access_c::GetTop(), top);
}

TEST(WriterStack, ANamedFileIsDeliveredWholeOnceOnDestruction) {
  recording_writer_c writer;
  {
    ofs_file_c file("out/a.dat");
    // The uint is aligned to its size: 'a' takes byte 0, bytes 1 to 3 are zero padding and the 7
    // starts at byte 4.
    file << 'a' << uint(7);
    // Going back overwrites byte 2 in the padding and does not cut the file, so all eight bytes
    // are still delivered.
    file.Seek(2, 0);
    file.WriteByte(0x55);
  }
  ASSERT_EQ(writer.writes.size(), 1u);
  EXPECT_EQ(writer.writes[0].first, "out\\a.dat");
  EXPECT_EQ(writer.writes[0].second, std::string("a\0\x55\0\x07\0\0\0", 8));

  {
    ofs_file_c memory_only;
    memory_only << uint(1);
  }
  EXPECT_EQ(writer.writes.size(), 1u) << "a file without a name is written nowhere";
}

TEST(WriterStack, FlushAndAssignmentDeliverEarlier) {
  recording_writer_c writer;
  {
    ofs_file_c file("a.txt");
    file << 'x';
    file.Flush();
    ASSERT_EQ(writer.writes.size(), 1u);
    // Writing after a flush makes the file due again, and the next delivery holds the whole
    // content "xy", not just the new byte.
    file << 'y';
    ofs_file_c other("b.txt");
    other << 'z';
    // The target first delivers its own content under its old name, then takes over the name and
    // content of other. Its position starts at 0 again.
    file = other;
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[1], std::make_pair(std::string("a.txt"), std::string("xy")));
    EXPECT_STREQ(file.GetPath(), "b.txt");
    EXPECT_EQ(file.GetPosition(), 0u);
  }
  // Both now name b.txt and both are written.
  ASSERT_EQ(writer.writes.size(), 4u);
  EXPECT_EQ(writer.writes[2], std::make_pair(std::string("b.txt"), std::string("z")));
  EXPECT_EQ(writer.writes[3], std::make_pair(std::string("b.txt"), std::string("z")));
}

TEST(WriterStack, AFailedWriteIsRaisedWhenNothingUnwinds) {
  recording_writer_c writer;
  writer.fail_cause = file_error_c::cause_disk_full;
  try {
    // The failure is raised by the destructor at the end of the try block. Destructors are
    // noexcept by default, so this one must allow exceptions or the program would terminate.
    ofs_file_c file("full.dat");
    file << 'x';
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_disk_full);
    return;
  }
  ADD_FAILURE() << "the failed write vanished";
}

TEST(WriterStack, AShortWriteIsAFailure) {
  recording_writer_c writer;
  writer.write_limit = 2;
  ofs_file_c file("short.dat");
  file << uint(1);
  EXPECT_THROW(file.Flush(), file_error_c);
  // The limit is lifted because file is destroyed after this line, and a write from its destructor
  // must not fail outside the check above.
  writer.write_limit = ~0u;
}

TEST(WriterStack, AFailedWriteDuringUnwindingIsReportedWithoutTerminating) {
  recording_writer_c writer;
  writer.fail_cause = file_error_c::cause_disk_full;
  testing::internal::CaptureStderr();
  try {
    ofs_file_c file("full.dat");
    file << 'x';
    // This exception destroys file while the stack unwinds. A second exception leaving the
    // destructor would call std::terminate, so the failed write goes to stderr and the first
    // exception arrives unchanged.
    throw std::runtime_error("saving failed");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "saving failed");
  }
  std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("full.dat"), std::string::npos) << reported;
  EXPECT_NE(reported.find("Disk full"), std::string::npos) << reported;
}

TEST(TextStream, ReadsTheFileWithoutCarriageReturnsAndNuls) {
  const char bytes[] = "a\r\nb\0c\r\nlast";
  // The length leaves out the closing NUL of the literal but keeps the one between b and c.
  ifs_file_c file(bytes, sizeof(bytes) - 1);
  // The position is moved to the b, yet the first line read is still "a": the stream takes the
  // content from its start.
  file.Seek(3, 0);
  ifs_text_stream_c stream(file);
  mbstring_c first;
  std::string standard;
  GetLine(stream, first);
  EXPECT_STREQ(first.GetData(), "a");
  GetLine(stream, standard);
  EXPECT_EQ(standard, "bc");
  string_c line;
  std::string word;
  stream >> word;
  EXPECT_EQ(word, "last");
  // The word before was the last of the text, so nothing is left: the string is emptied and the
  // stream fails.
  GetLine(stream, line);
  EXPECT_STREQ(line.GetData(), "");
  EXPECT_TRUE(stream.fail());
}

TEST(TextStream, ALineTooLongForTheBufferEmptiesTheString) {
  std::string text(2000, 'x');
  text += "\nnext\n";
  ifs_file_c file(text.data(), static_cast<uint>(text.size()));
  ifs_text_stream_c stream(file);
  // The old text shows that a failed read clears the string instead of leaving it alone or keeping
  // part of the line.
  string_c line("old");
  GetLine(stream, line);
  EXPECT_STREQ(line.GetData(), "");
  EXPECT_TRUE(stream.fail());
}

TEST(TextStream, LoadsByNameThroughTheReaderStack) {
  memory_reader_c reader;
  reader.AddFile("menu.txt", "first\r\nsecond\r\n");
  ifs_text_stream_c stream("menu.txt");
  std::string line;
  GetLine(stream, line);
  GetLine(stream, line);
  EXPECT_EQ(line, "second");
  EXPECT_THROW(ifs_text_stream_c("absent.txt"), file_error_c);
}

} // namespace
