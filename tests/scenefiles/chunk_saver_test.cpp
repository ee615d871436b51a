#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "chunk_records.h"
#include "foundation/file_error.h"
#include "foundation/path.h"
#include "support/memory_access.h"
#include "scenefiles/chunk_saver.h"

using velmora_test::F32;
using velmora_test::Record;
using velmora_test::RecordWithSize;
using velmora_test::SavedBytes;
using velmora_test::U32;

namespace {

// A document of every kind of field, run in both directions by one routine.
struct document_t {
  int count = 0;
  float ratio = 0.0f;
  vector3_c offset;
  bool enabled = false;
  string_c title;
  std::string note;
  int inner = 0;
  float deep = 0.0f;

  void Exchange(CChunkSaver& _saver)
  {
    _saver.BeginChunk("doc");
    _saver.ExchangeData("cnt", &count, 4);
    _saver.ExchangeData("rati", &ratio, 4);
    ExchangeVector3(_saver, "offs", offset);
    _saver.ExchangeData("enab", &enabled, 1);
    _saver.ExchangeString("titl", title);
    _saver.ExchangeString("note", note);
    if (_saver.BeginChunk("sub")) {
      _saver.ExchangeData("innr", &inner, 4);
      _saver.BeginChunk("leaf");
      _saver.ExchangeData("deep", &deep, 4);
      _saver.EndChunk();
    }
    _saver.EndChunk();
    _saver.EndChunk();
  }
};

std::string Save(document_t& _document)
{
  CChunkSaver saver;
  EXPECT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  _document.Exchange(saver);
  return SavedBytes(saver);
}

// Loads the bytes into a fresh chunk file and runs the action on it.
template <typename action_t>
void Load(const std::string& _bytes, action_t&& _action)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())));
  _action(saver);
}

} // namespace

TEST(ChunkSaverTest, WritesTagSizeAndPayloadWithoutPadding)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  saver.BeginChunk("obj");
  saver.BeginChunk("empt");
  saver.EndChunk();
  uint8 flag = 1;
  saver.ExchangeData("flag", &flag, 1);
  string_c text("ab");
  saver.ExchangeString("name", text);
  saver.EndChunk();

  const std::string inner = Record("empt", "") + Record("flag", "\x01") + Record("name", std::string("ab\0", 3));
  EXPECT_EQ(SavedBytes(saver), Record("obj", inner));
}

TEST(ChunkSaverTest, OpenChunkHoldsMinusOneUntilClosed)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  saver.BeginChunk("open");
  EXPECT_EQ(SavedBytes(saver), RecordWithSize("open", -1, ""));
}

TEST(ChunkSaverTest, RoutineRestoresEveryValueFromItsOwnOutput)
{
  document_t saved;
  saved.count = -17;
  saved.ratio = 0.25f;
  saved.offset = vector3_c(1.0f, -2.0f, 3.5f);
  saved.enabled = true;
  saved.title = "Walk";
  saved.note = "a note with spaces";
  saved.inner = 99;
  saved.deep = 6.5f;
  const std::string bytes = Save(saved);

  document_t loaded;
  Load(bytes, [&](CChunkSaver& _saver) { loaded.Exchange(_saver); });
  EXPECT_EQ(loaded.count, -17);
  EXPECT_EQ(loaded.ratio, 0.25f);
  EXPECT_EQ(loaded.offset, saved.offset);
  EXPECT_TRUE(loaded.enabled);
  EXPECT_EQ(loaded.title, "Walk");
  EXPECT_EQ(loaded.note, "a note with spaces");
  EXPECT_EQ(loaded.inner, 99);
  EXPECT_EQ(loaded.deep, 6.5f);
}

TEST(ChunkSaverTest, ReadsMinimumOfStoredAndRequestedSize)
{
  const std::string bytes = Record("wide", F32(1.0f) + F32(2.0f) + F32(3.0f)) + Record("narr", F32(4.0f));
  Load(bytes, [](CChunkSaver& _saver) {
    float one = 0.0f;
    _saver.ExchangeData("wide", &one, 4);
    EXPECT_EQ(one, 1.0f);
    float three[3] = {7.0f, 8.0f, 9.0f};
    _saver.ExchangeData("narr", three, 12);
    EXPECT_EQ(three[0], 4.0f);
    EXPECT_EQ(three[1], 8.0f);
    EXPECT_EQ(three[2], 9.0f);
    EXPECT_EQ(_saver.GetFoundSize(), 4);
  });
}

TEST(ChunkSaverTest, ReadsRecordsInStoredOrderAndSkipsUnknownOnes)
{
  const std::string bytes = Record("blk", Record("aaaa", U32(1)) + Record("zzzz", "unknown") + Record("bbbb", U32(2)) +
                                              Record("cccc", U32(3))) +
                            Record("tail", U32(4));
  Load(bytes, [](CChunkSaver& _saver) {
    int a = 0, b = 0, c = 0, tail = 0;
    ASSERT_TRUE(_saver.BeginChunk("blk"));
    EXPECT_TRUE(_saver.ExchangeData("aaaa", &a, 4));
    EXPECT_TRUE(_saver.ExchangeData("cccc", &c, 4));
    // Stepped over on the way to "cccc", and "aaaa" read already: neither
    // is found again.
    int again = -1;
    EXPECT_FALSE(_saver.ExchangeData("bbbb", &b, 4));
    EXPECT_FALSE(_saver.ExchangeData("aaaa", &again, 4));
    _saver.EndChunk();
    EXPECT_TRUE(_saver.ExchangeData("tail", &tail, 4));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(tail, 4);
  });
}

// A run of chunks of one tag is read in order; one shorter than its reader
// expects leaves the rest absent instead of finding its first chunk again.
TEST(ChunkSaverTest, ARunOfChunksIsReadOnceInOrder)
{
  const std::string bytes = Record("list", Record("item", Record("val", U32(1))) + Record("item", Record("val", U32(2))));
  Load(bytes, [](CChunkSaver& _saver) {
    ASSERT_TRUE(_saver.BeginChunk("list"));
    std::vector<int> values;
    for (int i = 0; i < 3; ++i) {
      int value = 0;
      if (_saver.BeginChunk("item"))
        _saver.ExchangeData("val", &value, 4);
      _saver.EndChunk();
      values.push_back(value);
    }
    _saver.EndChunk();
    EXPECT_EQ(values, (std::vector<int>{1, 2, 0}));
  });
}

// Damaged documents whose counts ask for far more records than they hold:
// every record header is read a bounded number of times, however the
// records are laid out, so the reading ends in time linear in the data.
TEST(ChunkSaverTest, DamagedListsAreReadInLinearTime)
{
  const std::string zeros(64u << 10, '\0');
  const std::string huge_count = Record("cnt", U32(0x7FFFFFFF));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a chunk of zeros after its count", Record("list", huge_count + zeros)},
      {"the one entry after the zeros", Record("list", huge_count + zeros + Record("item", Record("a", U32(1))))},
      {"the one entry holding the zeros", Record("list", huge_count + Record("item", zeros))},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Load(test.bytes, [&](CChunkSaver& _saver) {
      ASSERT_TRUE(_saver.BeginChunk("list"));
      const int count = ExchangeCount(_saver, "cnt", 0);
      EXPECT_GT(count, 4096);
      for (int i = 0; i < count; ++i) {
        _saver.BeginChunk("item");
        int a = 0;
        std::string name;
        _saver.ExchangeData("a", &a, 4);
        _saver.ExchangeString("name", name);
        _saver.EndChunk();
      }
      _saver.EndChunk();
      const uint64 records = test.bytes.size() / 8;
      EXPECT_LE(_saver.GetHeadersRead(), 4 * records);
    });
  }
}

TEST(ChunkSaverTest, AbsentChunkLeavesEverythingInsideUnchanged)
{
  const std::string bytes = Record("xtra", Record("val", U32(5))) + Record("val", U32(8));
  Load(bytes, [](CChunkSaver& _saver) {
    int value = -1;
    EXPECT_FALSE(_saver.BeginChunk("miss"));
    _saver.ExchangeData("val", &value, 4);
    EXPECT_FALSE(_saver.BeginChunk("xtra"));  // inside a missing chunk nothing is searched
    _saver.ExchangeData("val", &value, 4);
    _saver.EndChunk();
    EXPECT_FALSE(_saver.IsFound());
    _saver.EndChunk();
    EXPECT_TRUE(_saver.IsFound());
    EXPECT_EQ(value, -1);
    _saver.ExchangeData("val", &value, 4);
    EXPECT_EQ(value, 8);
  });
}

TEST(ChunkSaverTest, ThreeLetterTagMatchesOnlyAZeroFourthByte)
{
  const std::string bytes = Record("objx", U32(1)) + Record("obj", U32(2));
  Load(bytes, [](CChunkSaver& _saver) {
    int value = 0;
    _saver.ExchangeData("obj", &value, 4);
    EXPECT_EQ(value, 2);
  });
  Load(Record("objx", U32(1)), [](CChunkSaver& _saver) {
    int value = 0;
    _saver.ExchangeData("obj", &value, 4);
    EXPECT_EQ(value, 0);
  });
}

TEST(ChunkSaverTest, SearchStaysInsideTheOpenChunk)
{
  // "val" exists only after the chunk; reading inside it must not reach it.
  const std::string bytes = Record("blk", Record("othr", U32(1))) + Record("val", U32(9));
  Load(bytes, [](CChunkSaver& _saver) {
    int value = 0;
    ASSERT_TRUE(_saver.BeginChunk("blk"));
    int other = 0;
    _saver.ExchangeData("othr", &other, 4);
    _saver.ExchangeData("val", &value, 4);
    EXPECT_EQ(value, 0);
    _saver.EndChunk();
    _saver.ExchangeData("val", &value, 4);
    EXPECT_EQ(value, 9);
  });
}

TEST(ChunkSaverTest, StringTakesTextUpToZeroOrPayloadEnd)
{
  const std::string bytes = Record("cut", std::string("ab\0cd", 5)) + Record("open", "xyz");
  Load(bytes, [](CChunkSaver& _saver) {
    std::string cut = "old";
    string_c open("old");
    std::string missing = "kept";
    _saver.ExchangeString("cut", cut);
    _saver.ExchangeString("open", open);
    _saver.ExchangeString("none", missing);
    EXPECT_EQ(cut, "ab");
    EXPECT_EQ(open, "xyz");
    EXPECT_EQ(missing, "kept");
  });
}

// Damaged sizes: the scan neither loops nor reads outside the data, and the
// value keeps what it held.
struct damaged_case_t {
  const char* label;
  std::string bytes;
};

class ChunkSaverDamagedTest : public testing::TestWithParam<damaged_case_t> {};

TEST_P(ChunkSaverDamagedTest, LeavesValueUnchanged)
{
  Load(GetParam().bytes, [](CChunkSaver& _saver) {
    int value = 77;
    if (_saver.BeginChunk("blk")) {
      _saver.ExchangeData("val", &value, 4);
    }
    _saver.EndChunk();
    _saver.ExchangeData("val", &value, 4);
    EXPECT_EQ(value, 77);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ChunkSaverDamagedTest,
    testing::Values(
        damaged_case_t{"negative_size", RecordWithSize("skip", -8, "") + Record("val", U32(1))},
        damaged_case_t{"zero_sized_loop_guard", RecordWithSize("skip", -4, U32(0)) + Record("val", U32(1))},
        damaged_case_t{"past_the_data", RecordWithSize("val", 400, U32(1))},
        damaged_case_t{"child_past_its_parent",
                       RecordWithSize("blk", 12, RecordWithSize("val", 40, U32(1))) + std::string(40, 'x')},
        damaged_case_t{"chunk_past_the_data", RecordWithSize("blk", 1000, Record("val", U32(1)))},
        damaged_case_t{"truncated_header", std::string("val\0\x04\0", 6)},
        damaged_case_t{"sibling_after_damage", RecordWithSize("skip", -1, "") + Record("val", U32(1))}),
    [](const testing::TestParamInfo<damaged_case_t>& _info) { return std::string(_info.param.label); });

TEST(ChunkSaverTest, RecordBeforeADamagedOneIsStillFound)
{
  const std::string bytes = Record("good", U32(5)) + RecordWithSize("bad", -3, "");
  Load(bytes, [](CChunkSaver& _saver) {
    int bad = 0;
    int good = 0;
    _saver.ExchangeData("bad", &bad, 4);
    _saver.ExchangeData("good", &good, 4);
    EXPECT_EQ(good, 5);
  });
}

TEST(ChunkSaverTest, InvalidBufferRefusesAndLeavesFileUnusable)
{
  const char bytes[4] = {};
  for (const auto& [data, size] : {std::pair<const void*, int>{nullptr, 8}, {bytes, 0}, {bytes, -5}}) {
    CChunkSaver saver;
    EXPECT_FALSE(saver.OpenBuffer(CChunkSaver::mode_load, data, size));
    int value = 3;
    EXPECT_FALSE(saver.BeginChunk("any"));
    saver.ExchangeData("val", &value, 4);
    saver.EndChunk();
    EXPECT_EQ(value, 3);
    EXPECT_EQ(saver.GetMode(), CChunkSaver::mode_load);
  }
}

TEST(ChunkSaverTest, NestingBeyondTheStackIsRefused)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  for (int i = 0; i < CChunkSaver::max_levels; ++i)
    saver.BeginChunk("lvl");
  EXPECT_THROW(saver.BeginChunk("lvl"), std::logic_error);
  saver.EndChunk();
  EXPECT_NO_THROW(saver.BeginChunk("lvl"));
}

TEST(ChunkSaverTest, ExtraEndChunkChangesNothing)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  saver.EndChunk();
  saver.BeginChunk("a");
  saver.EndChunk();
  saver.EndChunk();
  EXPECT_EQ(SavedBytes(saver), Record("a", ""));
}

TEST(ChunkSaverTest, FileSaveReachesTheWriterOnlyAtClose)
{
  velmora_test::recording_writer_c writer;
  CChunkSaver saver;
  ASSERT_TRUE(saver.Open(CChunkSaver::mode_save, "doc.scn"));
  int value = 42;
  saver.ExchangeData("val", &value, 4);
  EXPECT_TRUE(writer.writes.empty());
  saver.Close();
  ASSERT_EQ(writer.writes.size(), 1u);
  EXPECT_EQ(writer.writes[0].first, MakeFullPath("doc.scn").GetData());
  EXPECT_EQ(writer.writes[0].second, Record("val", U32(42)));
  EXPECT_EQ(saver.GetMode(), CChunkSaver::mode_closed);
}

TEST(ChunkSaverTest, FailedFileWriteIsRaisedFromClose)
{
  velmora_test::recording_writer_c writer;
  writer.fail_cause = file_error_c::cause_disk_full;
  CChunkSaver saver;
  ASSERT_TRUE(saver.Open(CChunkSaver::mode_save, "full.scn"));
  EXPECT_THROW(saver.Close(), file_error_c);
  EXPECT_EQ(saver.GetMode(), CChunkSaver::mode_closed);
}

TEST(ChunkSaverTest, FileLoadReadsThroughTheReaderStack)
{
  velmora_test::memory_reader_c reader;
  reader.AddFile(MakeFullPath("doc.scn").GetData(), Record("val", U32(11)));
  CChunkSaver saver;
  EXPECT_FALSE(saver.Open(CChunkSaver::mode_load, "absent.scn"));
  ASSERT_TRUE(saver.Open(CChunkSaver::mode_load, "doc.scn"));
  int value = 0;
  saver.ExchangeData("val", &value, 4);
  EXPECT_EQ(value, 11);
}

TEST(ChunkSaverTest, NullDataIsSavedAsAnEmptyRecord)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  saver.ExchangeData("none", nullptr, 12);
  EXPECT_EQ(SavedBytes(saver), Record("none", ""));
}

TEST(ChunkSaverTest, EveryTruncationAndFlippedByteLoadsSafely)
{
  document_t saved;
  saved.count = 3;
  saved.title = "Title";
  saved.inner = 4;
  saved.deep = 1.0f;
  const std::string bytes = Save(saved);
  for (size_t length = 1; length <= bytes.size(); ++length) {
    document_t loaded;
    Load(bytes.substr(0, length), [&](CChunkSaver& _saver) { loaded.Exchange(_saver); });
    if (length < bytes.size()) {
      EXPECT_EQ(loaded.deep, 0.0f) << length;  // the outer chunk no longer fits
    }
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    document_t loaded;
    Load(damaged, [&](CChunkSaver& _saver) { loaded.Exchange(_saver); });
  }
}
