/*
 * Checks the tagged chunk format from both sides: what CChunkSaver saves is compared with records
 * built by hand, and hand-built, damaged or truncated bytes are read back through the same calls.
 * Most tests go through Load, which opens the bytes for reading and hands the saver to a lambda;
 * document_t supplies one routine that saves and loads depending on the saver's mode. A lookup
 * depends on the open chunk and the read position left by earlier calls, so the order of calls is
 * part of what is tested. Each BeginChunk that opens or misses a chunk is paired with an EndChunk,
 * found or not.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "chunk_records.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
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
  // The defaults double as the "not read" values: a load that misses a field leaves its default,
  // which the tests can tell from the non-default values they save.
  int count = 0;
  float ratio = 0.0f;
  vector3_c offset;
  bool enabled = false;
  string_c title;
  std::string note;
  int inner = 0;
  float deep = 0.0f;

  // The saver's mode decides the direction, so saving and loading cannot drift apart in tags,
  // sizes or order. It takes pointers and references to the fields because a load writes through
  // them.
  void Exchange(CChunkSaver& _saver)
  {
    _saver.BeginChunk("doc");
    _saver.ExchangeData("cnt", &count, 4);
    _saver.ExchangeData("rati", &ratio, 4);
    ExchangeVector3(_saver, "offs", offset);
    // Saved as a single byte, so the records after it start off a 4-byte boundary.
    _saver.ExchangeData("enab", &enabled, 1);
    _saver.ExchangeString("titl", title);
    _saver.ExchangeString("note", note);
    // Only the reads are skipped when "sub" is absent. The EndChunk that closes it stands outside
    // the condition, because a failed BeginChunk also takes a level that must be given back;
    // otherwise the last EndChunk would close "sub" instead of "doc".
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

// The document is not const because Exchange is also the loading routine.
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
  // The size is passed along because the bytes contain zeros. An empty string is refused by
  // OpenBuffer and fails here, and the assertion leaves only Load, so the caller carries on
  // without its action having run.
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())));
  _action(saver);
}

} // namespace

// The inner records take 8, 9 and 11 bytes, so "obj" must store the size 28. The "name" record
// starts right after the single flag byte; padding there would change both the bytes and the size.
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

  // The explicit length 3 keeps the terminating zero, which is part of a saved string's payload.
  // Built from the plain literal, the string would stop at "ab".
  const std::string inner = Record("empt", "") + Record("flag", "\x01") + Record("name", std::string("ab\0", 3));
  EXPECT_EQ(SavedBytes(saver), Record("obj", inner));
}

// The size is not known when a chunk begins, so the header is written with -1 and gets its real
// size at EndChunk. A reader treats a negative size as damage, so a chunk left open is not taken
// for a complete one.
TEST(ChunkSaverTest, OpenChunkHoldsMinusOneUntilClosed)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  saver.BeginChunk("open");
  EXPECT_EQ(SavedBytes(saver), RecordWithSize("open", -1, ""));
}

// Each value differs from its default in document_t, so a field skipped in either direction fails
// its comparison. The strings cover both string types, and "deep" lies three chunks down.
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
  // "wide" stores 12 bytes and is asked for 4; "narr" stores 4 and is asked for 12.
  const std::string bytes = Record("wide", F32(1.0f) + F32(2.0f) + F32(3.0f)) + Record("narr", F32(4.0f));
  Load(bytes, [](CChunkSaver& _saver) {
    float one = 0.0f;
    _saver.ExchangeData("wide", &one, 4);
    EXPECT_EQ(one, 1.0f);
    // Only the first float is overwritten, by 4.0; 8.0 and 9.0 must survive, since the missing
    // bytes are neither zeroed nor taken from beyond the record. GetFoundSize then gives 4, which
    // tells the caller how much was there.
    float three[3] = {7.0f, 8.0f, 9.0f};
    _saver.ExchangeData("narr", three, 12);
    EXPECT_EQ(three[0], 4.0f);
    EXPECT_EQ(three[1], 8.0f);
    EXPECT_EQ(three[2], 9.0f);
    EXPECT_EQ(_saver.GetFoundSize(), 4);
  });
}

namespace {

// One call of a reading routine: open a chunk, close one, or read an int
// record; what it should find, and the value read (-7, the value held
// before, when nothing is found).
struct read_step_t {
  // Selects the call made for a step. For begin, found is the expected result of BeginChunk; for
  // data, both found and value are checked; for end, neither is used.
  enum kind_e { begin, end, data } kind;
  const char* tag = nullptr;
  bool found = true;
  // Absent leaves this default in place, so a failed read is also checked for not touching its
  // target.
  int value = -7;
};

read_step_t Begin(const char* _tag, bool _found = true) { return {read_step_t::begin, _tag, _found}; }
read_step_t End() { return {read_step_t::end}; }
read_step_t Read(const char* _tag, int _value) { return {read_step_t::data, _tag, true, _value}; }
read_step_t Absent(const char* _tag) { return {read_step_t::data, _tag, false}; }

} // namespace

// The record at the read position when it has the tag, else the first child
// of the innermost open chunk with it; the read position moves past what is
// found, stays where it was when nothing is, and is just past a chunk once
// it is closed. A tag asked again after it was found in the chunk goes on
// after the read position, in stored order.
TEST(ChunkSaverTest, ReadingOrdersFollowTheLookupRule)
{
  // "tail" is a sibling of "blok", not a child: it must be absent while "blok" is open and
  // readable once it is closed.
  const std::string blok =
      Record("blok", Record("aaaa", U32(1)) + Record("junk", "ignored") + Record("bbbb", U32(2)) + Record("cccc", U32(3))) +
      Record("tail", U32(99));
  // "aaaa" and "dddd" surround "innr", so the cases can check that an open inner chunk does not
  // see its parent's records, nor the parent those of the inner chunk.
  const std::string nested =
      Record("outr", Record("aaaa", U32(1)) + Record("innr", Record("bbbb", U32(2)) + Record("cccc", U32(3))) +
                         Record("dddd", U32(4))) +
      Record("eeee", U32(5));
  // Three "item" chunks with an unrelated record among them. After the third is closed, a fourth
  // BeginChunk must fail rather than return to the first, and "last" must still be readable
  // because a failed lookup leaves the read position alone.
  const std::string run = Record("list", Record("cnt", U32(3)) + Record("item", Record("val", U32(1))) +
                                             Record("junk", "x") + Record("item", Record("val", U32(2))) +
                                             Record("item", Record("val", U32(3))) + Record("last", U32(8)));
  // Each case is a script run against a fresh saver. A script may stop with chunks still open, as
  // the data-record run does.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<read_step_t> steps;
  } cases[] = {
      {"written order", blok,
       {Begin("blok"), Read("aaaa", 1), Read("bbbb", 2), Read("cccc", 3), End(), Read("tail", 99)}},
      {"backward", blok, {Begin("blok"), Read("cccc", 3), Read("bbbb", 2), Read("aaaa", 1), End(), Read("tail", 99)}},
      {"out of order with an absent tag", blok,
       {Begin("blok"), Read("cccc", 3), Read("aaaa", 1), Absent("zzzz"), Read("bbbb", 2), End(), Read("tail", 99)}},
      {"absent and unknown tags between", blok,
       {Absent("aaaa"), Begin("blok"), Absent("tail"), Read("bbbb", 2), Absent("qqqq"), Read("aaaa", 1), Absent("zzzz"),
        Read("cccc", 3), End(), Absent("cccc"), Read("tail", 99), Begin("none", false), Absent("aaaa"), End()}},
      {"a later record first, then the chunk before it", blok,
       {Read("tail", 99), Begin("blok"), Read("cccc", 3), Read("aaaa", 1), End(), Absent("aaaa")}},
      {"nested chunks", nested,
       {Read("eeee", 5), Begin("outr"), Read("dddd", 4), Begin("innr"), Read("cccc", 3), Absent("aaaa"), Absent("dddd"),
        Read("bbbb", 2), End(), Read("aaaa", 1), Absent("bbbb"), End(), Absent("aaaa")}},
      {"past a closed chunk", Record("aaaa", U32(1)) + Record("blok", Record("bbbb", U32(2))) + Record("aaaa", U32(3)),
       {Begin("blok"), End(), Read("aaaa", 3)}},
      {"a run in stored order", run,
       {Begin("list"), Read("cnt", 3), Begin("item"), Read("val", 1), End(), Absent("zzzz"), Begin("item"),
        Read("val", 2), End(), Begin("item"), Read("val", 3), End(), Begin("item", false), Absent("val"), End(),
        Read("last", 8)}},
      {"a run after its count, read first", run,
       {Begin("list"), Begin("item"), Read("val", 1), End(), Begin("item"), Read("val", 2), End(), Read("cnt", 3),
        Read("last", 8), Begin("item", false), End()}},
      {"a run of data records",
       Record("blok", Record("aaaa", U32(1)) + Record("bbbb", U32(2)) + Record("junk", "") + Record("aaaa", U32(3))),
       {Begin("blok"), Read("aaaa", 1), Read("bbbb", 2), Read("aaaa", 3), Absent("aaaa"), Absent("bbbb")}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Load(test.bytes, [&](CChunkSaver& _saver) {
      for (size_t i = 0; i < test.steps.size(); ++i) {
        const read_step_t& step = test.steps[i];
        // End steps have no tag, hence the null check before it is added to the trace.
        SCOPED_TRACE("step " + std::to_string(i) + (step.tag != nullptr ? std::string(" ") + step.tag : ""));
        if (step.kind == read_step_t::begin) {
          EXPECT_EQ(_saver.BeginChunk(step.tag), step.found);
        } else if (step.kind == read_step_t::end) {
          _saver.EndChunk();
        } else {
          // Reset for each step, so a value left by an earlier read cannot pass for a fresh one.
          int value = -7;
          EXPECT_EQ(_saver.ExchangeData(step.tag, &value, 4), step.found);
          EXPECT_EQ(value, step.value);
        }
      }
    });
  }
}

// Fields read in any order are each found with a few record headers read:
// the chunk's children are walked once, not once a field (which would read
// some eight million headers here).
TEST(ChunkSaverTest, FieldsInAnyOrderReadEachHeaderBoundedTimes)
{
  constexpr int count = 4096;
  std::string fields;
  // Writes the number in base 26 after an "f", giving a distinct four-letter tag for each index
  // below 17576. For 4095 the digits are 6, 1 and 13, which gives "fgbn".
  const auto tag = [](int _i) {
    return std::string{'f', char('a' + _i / 676 % 26), char('a' + _i / 26 % 26), char('a' + _i % 26)};
  };
  for (int i = 0; i < count; ++i)
    fields += Record(tag(i), U32(uint32(i)));
  const std::string bytes = Record("blok", fields);
  // Neither order matches the stored one. The second reads 0, 2, ... 4094 and then 1, 3, ... 4095,
  // so it keeps skipping forward and jumps back once halfway.
  for (const bool backward : {true, false}) {
    SCOPED_TRACE(backward ? "backward" : "every other one, then the rest");
    Load(bytes, [&](CChunkSaver& _saver) {
      ASSERT_TRUE(_saver.BeginChunk("blok"));
      std::vector<int> order;
      for (int i = 0; i < count; ++i)
        order.push_back(backward ? count - 1 - i : (i < count / 2 ? 2 * i : 2 * (i - count / 2) + 1));
      for (const int i : order) {
        int value = -1;
        EXPECT_TRUE(_saver.ExchangeData(tag(i).c_str(), &value, 4));
        EXPECT_EQ(value, i);
      }
      _saver.EndChunk();
      // Allows six header reads a field, 24576 in total, which leaves room for a few passes over
      // the children but not for a scan per field.
      EXPECT_LE(_saver.GetHeadersRead(), uint64(6 * count));
    });
  }
}

// The index of a chunk's children is memory a file sizes: it is asked of
// the memory ceiling before it is built, and a reading in the written order
// builds none.
TEST(ChunkSaverTest, TheIndexOfAChunkIsAskedOfTheMemoryCeiling)
{
  // The 512 KiB of zeros read as 65536 empty records of 8 bytes each, so a small header yields a
  // chunk with a very large number of children to index.
  const std::string bytes = Record("blok", Record("aaaa", U32(1)) + std::string(512u << 10, '\0'));
  Load(bytes, [&](CChunkSaver& _saver) {
    // Set only after the document has been built and opened, and lifted when the lambda returns.
    const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(1u << 20));
    ASSERT_TRUE(_saver.BeginChunk("blok"));
    int value = -1;
    // "aaaa" is at the read position, so it is found without an index and must succeed under the
    // ceiling.
    EXPECT_TRUE(_saver.ExchangeData("aaaa", &value, 4));
    EXPECT_EQ(value, 1);
    // "bbbb" is not at the read position, so the children have to be indexed, and the refusal must
    // come out as an exception rather than as an absent record.
    EXPECT_THROW(_saver.ExchangeData("bbbb", &value, 4), memory_ceiling_error_c);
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
      // Starts at 0 on each pass, so the third pass, which finds no chunk, records 0 instead of
      // repeating the 2 before it.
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
  // 64 KiB of zeros make 8192 records with an empty payload, the densest layout possible, since a
  // record is never smaller than its 8-byte header.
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
      // Guards the test itself: with only a few passes the limit on header reads below would hold
      // even for a reader that rescans the chunk each time.
      EXPECT_GT(count, 4096);
      for (int i = 0; i < count; ++i) {
        // The result is ignored on purpose, as a careless reader would do. Once the entries run
        // out, the reads inside the missing chunk must cost no further scanning.
        _saver.BeginChunk("item");
        int a = 0;
        std::string name;
        _saver.ExchangeData("a", &a, 4);
        _saver.ExchangeString("name", name);
        _saver.EndChunk();
      }
      _saver.EndChunk();
      // Dividing by the header size gives the most records the bytes can hold. The first case has
      // 65556 bytes, so 8194 records and a limit of 32776 reads; rescanning on each of over 4096
      // passes would take more than 33 million.
      const uint64 records = test.bytes.size() / 8;
      EXPECT_LE(_saver.GetHeadersRead(), 4 * records);
    });
  }
}

// Both "val" records are within the data, yet neither may be read while the missing chunk is open.
// The two failed BeginChunk calls need two EndChunk calls: after the first the saver is still
// inside "miss", and only after the second does "val" give 8.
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

// "objx" is stored first, so a comparison of just three letters would return 1 instead of 2. The
// second document holds only "objx" and must leave the value at 0.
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

// The same tag is absent inside "blk" and found after EndChunk, so the failed search must not have
// moved the reader out of the chunk or used up the outer record.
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
  // "cut" has text after its zero, which must be dropped. "open" has no zero and is the last
  // record, so only its payload size keeps the read from running past the end of the data.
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
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* label;
  std::string bytes;
};

class ChunkSaverDamagedTest : public testing::TestWithParam<damaged_case_t> {};

// Looks for "val" inside "blk" and then at the top level, so one body serves damage in either
// place. Where "blk" cannot be opened, EndChunk still pairs with the failed BeginChunk.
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

// A size of -8 would lead from the end of the header back to its start, 0 + 8 - 8 = 0, and the
// scan would never end. Records behind a damaged one count as absent, because their start cannot
// be known. In child_past_its_parent, "val" claims bytes 16 to 55 of 60: inside the data, but past
// the end of "blk" at 20, so checking against the data alone would not catch it.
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

// The search for "bad" runs into the damage first. That failure must not spoil the lookup of the
// intact record before it.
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

// Covers a null pointer, a zero size and a negative size. The mode reads mode_load even after the
// refusal, so only the result of OpenBuffer tells whether the saver can be used.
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

// Exactly max_levels chunks may be open. The refused call must not take a level: if it did, the
// one EndChunk would not make room for the last BeginChunk.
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

// Calls EndChunk with nothing open, both before the first chunk and after the last. Neither may
// write bytes or alter the size already stored for "a".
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
  // Never passed to the saver, yet the file's bytes arrive in it, so it has to exist before Close
  // and outlive it.
  velmora_test::recording_writer_c writer;
  CChunkSaver saver;
  ASSERT_TRUE(saver.Open(CChunkSaver::mode_save, "doc.scn"));
  int value = 42;
  saver.ExchangeData("val", &value, 4);
  EXPECT_TRUE(writer.writes.empty());
  saver.Close();
  ASSERT_EQ(writer.writes.size(), 1u);
  // The saver is given a relative name, but the writer receives the full path.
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
  // The error comes out of Close, so a caller that saves a file has to call it explicitly to learn
  // of a failure. The saver must be closed even when Close throws.
  EXPECT_THROW(saver.Close(), file_error_c);
  EXPECT_EQ(saver.GetMode(), CChunkSaver::mode_closed);
}

TEST(ChunkSaverTest, FileLoadReadsThroughTheReaderStack)
{
  velmora_test::memory_reader_c reader;
  // Registered under the full path, because that is the name Open looks up. The failed Open of
  // "absent.scn" must leave the saver able to open another file.
  reader.AddFile(MakeFullPath("doc.scn").GetData(), Record("val", U32(11)));
  CChunkSaver saver;
  EXPECT_FALSE(saver.Open(CChunkSaver::mode_load, "absent.scn"));
  ASSERT_TRUE(saver.Open(CChunkSaver::mode_load, "doc.scn"));
  int value = 0;
  saver.ExchangeData("val", &value, 4);
  EXPECT_EQ(value, 11);
}

// With a null pointer the requested 12 bytes are ignored and the stored size is 0, so the size
// field still matches the payload.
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
  // Not zero, so a 0.0 after loading a shortened document shows that the innermost field was not
  // read.
  saved.deep = 1.0f;
  const std::string bytes = Save(saved);
  // Starts at 1 because OpenBuffer refuses an empty buffer, which would fail the assertion in
  // Load.
  for (size_t length = 1; length <= bytes.size(); ++length) {
    document_t loaded;
    Load(bytes.substr(0, length), [&](CChunkSaver& _saver) { loaded.Exchange(_saver); });
    if (length < bytes.size()) {
      EXPECT_EQ(loaded.deep, 0.0f) << length;  // the outer chunk no longer fits
    }
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // The mask is not zero, so each byte really changes. In the high byte of a size field 0x00
    // becomes 0xA5, which makes the size negative; in a payload the change is simply another
    // value, so the loaded fields are not compared and the loop only requires that loading comes
    // to an end.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    document_t loaded;
    Load(damaged, [&](CChunkSaver& _saver) { loaded.Exchange(_saver); });
  }
}
