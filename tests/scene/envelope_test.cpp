/*
 * Checks envelope_c, a list of timed keys evaluated to one float, from curve evaluation through
 * its binary chunk to loading and saving by path. The value tests build envelopes with Key and
 * Envelope and compare GetValue with results worked out by hand. The chunk tests assemble the
 * expected bytes themselves or pass an envelope through an output and an input file, and the file
 * tests put in-memory readers and writers behind Load and Save. The text reader is shared state,
 * so the test that installs one also removes it.
 */
#include "scene/envelope.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"

namespace {

using namespace std::string_literals;
using velmora_test::Bytes;
using velmora_test::ExpectFileError;
using velmora_test::U32;

// Tension, continuity, bias and the four params keep their zero defaults; tests that need them set
// them afterwards.
envelope_key_t Key(float _time, float _value, uint _shape)
{
  envelope_key_t key;
  key.time = _time;
  key.value = _value;
  key.shape = _shape;
  return key;
}

// The keys are stored in the order given, so callers list them by ascending time.
envelope_c Envelope(std::vector<envelope_key_t> _keys, int _pre = envelope_behaviour_constant,
                    int _post = envelope_behaviour_constant)
{
  envelope_c envelope("e");
  envelope.keys = std::move(_keys);
  envelope.pre_behaviour = _pre;
  envelope.post_behaviour = _post;
  return envelope;
}

// The behaviours are plain ints so that rows can also use numbers outside the known set.
struct behaviour_case_t {
  int pre;
  int post;
  float time;
  float value;
};

TEST(EnvelopeValue, BehavioursOutsideTheKeys)
{
  // Keys (0 s, 2) and (1 s, 10), both linear.
  const std::vector<envelope_key_t> keys{Key(0.0f, 2.0f, envelope_shape_linear),
                                         Key(1.0f, 10.0f, envelope_shape_linear)};
  // The rows use the numbers 0 reset, 1 constant, 2 repeat, 3 oscillate, 4 offset and 5 linear. At
  // 1.25 s the time wraps to 0.25 s, so repeat gives 2 + 8 * 0.25 = 4; oscillate mirrors it to
  // 0.75 s and gives 8; offset adds the rise of one period, 4 + 8 = 12; linear continues the last
  // slope, 10 + 8 * 0.25 = 12. The times of 1e30 lie far outside the range of an int, so a period
  // count kept in one could not represent them.
  const behaviour_case_t cases[] = {
      {1, 1, 0.5f, 6.0f},
      {0, 1, -1.0f, 0.0f},
      {1, 1, -1.0f, 2.0f},
      {2, 1, -0.25f, 8.0f},   // wrapped to 0.75 s
      {3, 1, -0.25f, 4.0f},   // period -1 is odd: mirrored to 0.25 s
      {4, 1, -0.25f, 0.0f},   // 0.75 s lowered by one period of 8
      {5, 1, -1.0f, -6.0f},   // the line through the first key
      {1, 0, 1.25f, 0.0f},
      {1, 1, 1.25f, 10.0f},
      {1, 2, 1.25f, 4.0f},
      {1, 3, 1.25f, 8.0f},
      {1, 4, 1.25f, 12.0f},
      {1, 5, 1.25f, 12.0f},
      {1, 4, 3.25f, 28.0f},   // three periods up
      {1, 3, 2.25f, 4.0f},    // period 2 is even: not mirrored
      // Unknown behaviours hold the end keys' values.
      {6, 6, -3.0f, 2.0f},
      {6, 6, 7.0f, 10.0f},
      {255, 200, 1e30f, 10.0f},
      {-1, -1, -1e30f, 2.0f},
  };
  for (const behaviour_case_t& c : cases) {
    const envelope_c envelope = Envelope(keys, c.pre, c.post);
    EXPECT_FLOAT_EQ(envelope.GetValue(c.time), c.value) << "pre " << c.pre << " post " << c.post << " at " << c.time;
  }
}

// Periods are counted from the first key, and one is 2 s long here. At 5.5 s, 3.5 s have passed
// since that key, so period 1 mirrors 3.5 s to 2.5 s, value 2.5. At 6.5 s period 2 is even and the
// time is simply 2.5 s again.
TEST(EnvelopeValue, OscillationMirrorsOddPeriods)
{
  const envelope_c envelope = Envelope({Key(2.0f, 0.0f, envelope_shape_linear),
                                        Key(4.0f, 10.0f, envelope_shape_linear)},
                                       envelope_behaviour_constant, envelope_behaviour_oscillate);
  EXPECT_FLOAT_EQ(envelope.GetValue(5.0f), 5.0f);
  EXPECT_FLOAT_EQ(envelope.GetValue(5.5f), 2.5f);
  EXPECT_FLOAT_EQ(envelope.GetValue(6.5f), 2.5f);
}

TEST(EnvelopeValue, UnknownBehavioursAfterManyKeysEnd)
{
  // Walking the keys with a time past the last one must stop at the last
  // segment rather than run off the key list.
  envelope_c envelope = Envelope({Key(0.0f, 1.0f, envelope_shape_linear), Key(1.0f, 2.0f, envelope_shape_tcb),
                                  Key(2.0f, 3.0f, envelope_shape_bezier)},
                                 9, 9);
  // The end keys' values hold whatever shape those keys have.
  EXPECT_FLOAT_EQ(envelope.GetValue(100.0f), 3.0f);
  EXPECT_FLOAT_EQ(envelope.GetValue(-100.0f), 1.0f);
}

// One list of keys, a time to ask for and the value worked out by hand.
struct segment_case_t {
  const char* what;
  std::vector<envelope_key_t> keys;
  float time;
  float value;
};

std::vector<segment_case_t> SegmentCases()
{
  // At the middle of a one-second segment a cubic with end slopes m0 and m1 has the value (v0 +
  // v1) / 2 + (m0 - m1) / 8, which checks the TCB and Hermite rows. Without neighbours both TCB
  // slopes are 10, giving 5; tension 0.5 halves the first, 5 + (5 - 10) / 8 = 4.375. A following
  // key at 0 averages the slopes 10 and -10 to 0, giving 5 + 10 / 8 = 6.25.
  envelope_key_t tense = Key(0.0f, 0.0f, envelope_shape_tcb);
  tense.tension = 0.5f;
  envelope_key_t hermite0 = Key(0.0f, 0.0f, envelope_shape_hermite);
  // A Hermite key keeps its outgoing slope in params[1] and its incoming slope in params[0], so
  // the middle is 5 + (4 - 2) / 8 = 5.25.
  hermite0.params[1] = 4.0f;
  envelope_key_t hermite1 = Key(1.0f, 10.0f, envelope_shape_hermite);
  hermite1.params[0] = 2.0f;
  // Time handles at the thirds make the curve's time linear in its
  // parameter; flat value handles give 10·(3s² - 2s³).
  envelope_key_t bezier0 = Key(0.0f, 0.0f, envelope_shape_bezier);
  // Bezier handles are offsets from their own key: params[2] and params[3] are time and value
  // towards the next key, params[0] and params[1] towards the previous one, hence the negative
  // time on the second key.
  bezier0.params[2] = 1.0f / 3.0f;
  envelope_key_t bezier1 = Key(1.0f, 10.0f, envelope_shape_bezier);
  bezier1.params[0] = -1.0f / 3.0f;
  envelope_key_t straight0 = bezier0;
  // With the value handles at the thirds as well, the curve is the straight line between the keys,
  // 7 at 0.7 s.
  straight0.params[3] = 10.0f / 3.0f;
  envelope_key_t straight1 = bezier1;
  straight1.params[1] = -10.0f / 3.0f;

  // The later key's shape governs a segment, which is why the stepped and unknown rows can start
  // with a linear key. An unknown shape gives 0 between its keys, yet the offset behaviour still
  // adds the rise of a period: at 1.5 s that is 0 + 8 = 8.
  return {
      {"TCB without neighbours", {Key(0, 0, envelope_shape_tcb), Key(1, 10, envelope_shape_tcb)}, 0.5f, 5.0f},
      {"TCB with tension on the first key", {tense, Key(1, 10, envelope_shape_tcb)}, 0.5f, 4.375f},
      {"TCB with a next key",
       {Key(0, 0, envelope_shape_tcb), Key(1, 10, envelope_shape_tcb), Key(2, 0, envelope_shape_tcb)},
       0.5f,
       6.25f},
      {"TCB with a previous key",
       {Key(0, 0, envelope_shape_tcb), Key(1, 10, envelope_shape_tcb), Key(2, 0, envelope_shape_tcb)},
       1.5f,
       6.25f},
      {"Hermite slopes", {hermite0, hermite1}, 0.5f, 5.25f},
      {"Bezier ease", {bezier0, bezier1}, 0.25f, 1.5625f},
      {"Bezier straight", {straight0, straight1}, 0.7f, 7.0f},
      {"linear", {Key(0, 2, envelope_shape_linear), Key(1, 10, envelope_shape_linear)}, 0.25f, 4.0f},
      {"stepped just before the key",
       {Key(0, 2, envelope_shape_linear), Key(1, 10, envelope_shape_stepped)},
       0.999f,
       2.0f},
      {"unknown shape", {Key(0, 2, envelope_shape_linear), Key(1, 10, 7)}, 0.5f, 0.0f},
      {"unknown shape under offset repeat", {Key(0, 2, envelope_shape_linear), Key(1, 10, 7)}, 1.5f, 8.0f},
  };
}

TEST(EnvelopeValue, EachShapeBetweenKeys)
{
  for (const segment_case_t& c : SegmentCases()) {
    // The offset behaviour matters only to the row that asks for a time past its last key; the
    // others stay inside their keys.
    envelope_c envelope = Envelope(c.keys, envelope_behaviour_constant, envelope_behaviour_offset);
    // The tolerance is wide because a Bezier segment finds its parameter by bisection, so its
    // result is approximate.
    EXPECT_NEAR(envelope.GetValue(c.time), c.value, 2e-3f) << c.what;
  }
}

TEST(EnvelopeValue, KeyTimesGiveTheKeyValuesExactly)
{
  envelope_key_t bezier = Key(2.0f, -3.5f, envelope_shape_bezier);
  bezier.params[0] = -0.4f;
  bezier.params[1] = 7.0f;
  bezier.params[2] = 0.3f;
  bezier.params[3] = -2.0f;
  envelope_key_t tcb = Key(1.0f, 0.1f, envelope_shape_tcb);
  tcb.tension = 0.3f;
  tcb.bias = -0.7f;
  // Neighbouring keys use different shapes, including the unknown 9, which gives 0 inside its
  // segment but must still return its own value at its own time.
  const std::vector<envelope_key_t> keys{Key(0.0f, 1.25f, envelope_shape_hermite), tcb, bezier,
                                         Key(3.0f, 9.0f, envelope_shape_stepped), Key(4.0f, -2.0f, 9),
                                         Key(5.0f, 4.0f, envelope_shape_linear)};
  for (int behaviour = 0; behaviour <= 6; ++behaviour) {
    const envelope_c envelope = Envelope(keys, behaviour, behaviour);
    // Compared without tolerance: a key's time has to return the stored number, not one recomputed
    // from the curve. The end keys count as inside, so even the reset behaviour gives their values
    // rather than 0.
    for (const envelope_key_t& key : keys) EXPECT_EQ(envelope.GetValue(key.time), key.value) << "at " << key.time;
  }
}

TEST(EnvelopeValue, SteppedHoldsUntilTheLaterKey)
{
  // The linear shape of the first key has no effect, because the segment takes its shape from the
  // key at its end.
  const envelope_c envelope = Envelope({Key(0, 2, envelope_shape_linear), Key(1, 10, envelope_shape_stepped)});
  for (float time : {0.0f, 0.25f, 0.999f}) EXPECT_EQ(envelope.GetValue(time), 2.0f) << time;
  EXPECT_EQ(envelope.GetValue(1.0f), 10.0f);
}

// A single key spans no time, so there is no period to wrap by and no slope to extend. Its value
// is returned for every behaviour, even reset, while an empty list gives 0.
TEST(EnvelopeValue, NoKeysAndOneKey)
{
  EXPECT_EQ(Envelope({}).GetValue(3.0f), 0.0f);
  for (int behaviour = 0; behaviour <= 6; ++behaviour) {
    const envelope_c envelope = Envelope({Key(1.0f, 7.0f, envelope_shape_bezier)}, behaviour, behaviour);
    for (float time : {-5.0f, 1.0f, 8.0f}) EXPECT_EQ(envelope.GetValue(time), 7.0f);
  }
}

TEST(EnvelopeValue, BezierSegmentsWithSteepHandlesEnd)
{
  // So steep a curve jumps over the asked time by more than the bisection's
  // tolerance between two neighbouring float parameters.
  envelope_key_t k0 = Key(41.6454353f, 0.0f, envelope_shape_bezier);
  // The time handles reach 334 forward and 17478 back across a segment only 38.3 long.
  k0.params[2] = 333.974915f;
  envelope_key_t k1 = Key(41.6454353f + 38.3305435f, 10.0f, envelope_shape_bezier);
  k1.params[0] = -17478.2051f;
  const envelope_c envelope = Envelope({k0, k1});
  // The precise value does not matter here; the call has to return, and with a finite number.
  EXPECT_TRUE(std::isfinite(envelope.GetValue(42.09272f)));
}

TEST(EnvelopeValue, ResetAndEvaluateWriteTheTarget)
{
  envelope_c envelope = Envelope({Key(0, 2, envelope_shape_linear), Key(1, 10, envelope_shape_linear)});
  // The second float is a guard that shows whether Evaluate writes past its single channel.
  float target[2] = {-1.0f, -1.0f};
  envelope.Evaluate(channel_targets_c(target, 2), 0.5f);
  EXPECT_EQ(target[0], 6.0f);
  EXPECT_EQ(target[1], -1.0f) << "an envelope drives one float";
  envelope.Reset(channel_targets_c(target, 2));
  // Reset writes 2, which here is both the first key's value and the value at 0 s.
  EXPECT_EQ(target[0], 2.0f);
  Envelope({}).Reset(channel_targets_c(target, 1));
  EXPECT_EQ(target[0], 0.0f);
  // A default-constructed target has no float behind it, so the call must return without writing.
  envelope.Evaluate(channel_targets_c(), 0.5f);  // nothing to write
}

// --- Chunks

envelope_c RichEnvelope()
{
  // The first key's fields have distinct nonzero values, so a field dropped or swapped in the
  // chunk shows up. Shape 200 is not a known one and must be preserved as it stands.
  envelope_key_t a = Key(-1.5f, 3.0f, envelope_shape_bezier);
  a.tension = 0.1f;
  a.continuity = -0.2f;
  a.bias = 0.3f;
  for (int i = 0; i < 4; ++i) a.params[i] = 0.5f * static_cast<float>(i + 1);
  envelope_c envelope = Envelope({a, Key(2.0f, -4.0f, envelope_shape_stepped), Key(2.5f, 1.0f, 200)},
                                 envelope_behaviour_oscillate, envelope_behaviour_linear);
  envelope.name = "flap";
  return envelope;
}

// Floats are compared exactly, because the chunk stores their bits and loses nothing.
void ExpectSameEnvelope(const envelope_c& _read, const envelope_c& _written)
{
  EXPECT_STREQ(_read.name.GetData(), _written.name.GetData());
  EXPECT_EQ(_read.GetChannelIndex(), _written.GetChannelIndex());
  EXPECT_EQ(_read.pre_behaviour, _written.pre_behaviour);
  EXPECT_EQ(_read.post_behaviour, _written.post_behaviour);
  // Stops this helper before the loop can index past the shorter list. The calling test carries
  // on, since ASSERT leaves just the current function.
  ASSERT_EQ(_read.keys.size(), _written.keys.size());
  for (size_t i = 0; i < _read.keys.size(); ++i) {
    const envelope_key_t& r = _read.keys[i];
    const envelope_key_t& w = _written.keys[i];
    EXPECT_EQ(r.value, w.value);
    EXPECT_EQ(r.time, w.time);
    EXPECT_EQ(r.shape, w.shape);
    EXPECT_EQ(r.tension, w.tension);
    EXPECT_EQ(r.continuity, w.continuity);
    EXPECT_EQ(r.bias, w.bias);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(r.params[p], w.params[p]);
  }
}

TEST(EnvelopeChunk, FramesTheControllerPartKeysAndBehaviours)
{
  envelope_c envelope("e");
  envelope_key_t key = Key(1.0f, 2.0f, envelope_shape_linear);
  key.params[3] = 0.5f;
  envelope.keys = {key};
  envelope.pre_behaviour = envelope_behaviour_repeat;
  envelope.post_behaviour = envelope_behaviour_reset;
  ofs_file_c file;
  envelope.Write(file);

  // The controller part is 12 bytes: the name length, the name with its terminator, padding to a
  // multiple of four, and the channel index. The s suffix matters throughout, as a plain literal
  // would be cut at its first zero byte.
  const std::string part = U32(1) + "e\0"s + "\0\0"s + U32(0);
  // value 2, time 1, the shape byte and three zero bytes, then 7 floats.
  const std::string key_bytes = "\x00\x00\x00\x40"s + "\x00\x00\x80\x3f"s + "\x03\0\0\0"s + std::string(24, '\0') +
                                "\x00\x00\x00\x3f"s;
  // The body is 4 + 12 + 4 + 40 + 2 = 62 bytes: the part's size, the part, the key count, one key,
  // and a single byte for each behaviour.
  const std::string body = U32(part.size()) + part + U32(1) + key_bytes + "\x02\x00"s;
  EXPECT_EQ(Bytes(file), "ENVL"s + U32(1) + U32(body.size()) + body);
}

TEST(EnvelopeChunk, RoundTrips)
{
  const envelope_c written = RichEnvelope();
  ofs_file_c file;
  written.Write(file);
  file << uint(0xABCD);  // what follows stays in place
  ifs_file_c input(file.GetData(), file.GetSize());
  std::unique_ptr<envelope_c> read(envelope_c::Read(input));
  ASSERT_NE(read, nullptr);
  ExpectSameEnvelope(*read, written);
  uint after = 0;
  input >> after;
  EXPECT_EQ(after, 0xABCDu);

  // The same bytes read through the base class must be recognised by their tag and come back as an
  // envelope.
  input.Seek(0, 0);
  std::unique_ptr<channel_controller_c> any(channel_controller_c::Read(input));
  ASSERT_NE(dynamic_cast<envelope_c*>(any.get()), nullptr);
  std::unique_ptr<channel_controller_c> clone(any->Clone());
  // The cast to a reference throws if the clone has another type, so a clone cut down to the base
  // class cannot pass.
  ExpectSameEnvelope(dynamic_cast<envelope_c&>(*clone), written);
}

TEST(EnvelopeChunk, RefusesOtherData)
{
  // The right tag with another version is skipped whole: 12 bytes of header and 4 of body put the
  // position at 16, just before MORE. A different tag leaves the position at 0, so another reader
  // can still try the chunk.
  const std::string other_version = "ENVL"s + U32(2) + U32(4) + U32(0) + "MORE";
  ifs_file_c old(other_version.data(), static_cast<uint>(other_version.size()));
  EXPECT_EQ(envelope_c::Read(old), nullptr);
  EXPECT_EQ(old.GetPosition(), 16u) << "the refused chunk is consumed";

  const std::string other = "CALC"s + U32(1) + U32(0);
  ifs_file_c calc(other.data(), static_cast<uint>(other.size()));
  EXPECT_EQ(envelope_c::Read(calc), nullptr);
  EXPECT_EQ(calc.GetPosition(), 0u);

  ifs_file_c empty;
  EXPECT_EQ(envelope_c::Read(empty), nullptr);
}

TEST(EnvelopeChunk, AKeyCountBeyondTheBlockRaises)
{
  const std::string part = U32(0) + U32(0);
  // At 40 bytes a key this count needs 10737418240 bytes, more than 32 bits can hold, while the
  // block has room for one key. It has to end in an error and not in a huge allocation.
  const std::string body = U32(part.size()) + part + U32(0x10000000) + std::string(40, '\0');
  const std::string bytes = "ENVL"s + U32(1) + U32(body.size()) + body;
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  ExpectFileError([&] { return envelope_c::Read(file); }, file_error_c::cause_unexpected_end_of_file);
}

TEST(EnvelopeChunk, AShortBlockKeepsTheDefaults)
{
  const std::string part = U32(1) + "x\0\0\0"s + U32(9);
  // The body ends after the first behaviour byte, 3, so the second is absent and post_behaviour
  // keeps its constructed value.
  const std::string body = U32(part.size()) + part + U32(1) + std::string(40, '\0') + "\x03"s;
  const std::string bytes = "ENVL"s + U32(1) + U32(body.size()) + body;
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  std::unique_ptr<envelope_c> read(envelope_c::Read(file));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->name.GetData(), "x");
  EXPECT_EQ(read->GetChannelIndex(), 9u);
  EXPECT_EQ(read->keys.size(), 1u);
  EXPECT_EQ(read->pre_behaviour, 3);
  EXPECT_EQ(read->post_behaviour, envelope_behaviour_constant);
}

// Minimal text reader: it ignores the text, installs one recognisable key and moves to the end of
// the file.
void ReadOneTextKey(ifs_file_c& _file, envelope_c& _envelope)
{
  _envelope.keys = {Key(0.0f, 42.0f, envelope_shape_tcb)};
  _file.Seek(0, 2);
}

TEST(EnvelopeFile, TextEnvelopesGoToTheInstalledReader)
{
  velmora_test::memory_reader_c reader;
  reader.AddFile("motions\\wing.flap.env", "{ Envelope\n  1\n}\n");

  EXPECT_THROW(delete envelope_c::Load("motions\\wing.flap.env"), file_error_c) << "no text reader installed";

  // The reader is global, so it is removed straight after the load and before the assertion below,
  // which could leave the test early and let the reader affect later ones.
  SetEnvelopeTextReader(ReadOneTextKey);
  std::unique_ptr<envelope_c> envelope(envelope_c::Load("motions\\wing.flap.env"));
  SetEnvelopeTextReader(nullptr);
  ASSERT_NE(envelope, nullptr);
  // Load takes the name from the path: the directory goes, and so does the last extension alone,
  // which keeps the inner dot. The text reader sets no name itself.
  EXPECT_STREQ(envelope->name.GetData(), "wing.flap");
  EXPECT_EQ(envelope->GetValue(3.0f), 42.0f);
}

TEST(EnvelopeFile, SavesAndLoadsThroughTheFileShell)
{
  velmora_test::recording_writer_c writer;
  const envelope_c written = RichEnvelope();
  written.Save("anim\\flap.env");
  ASSERT_EQ(writer.writes.size(), 1u);
  EXPECT_EQ(writer.writes[0].first, "anim\\flap.env");

  velmora_test::memory_reader_c reader;
  // The recorded bytes are served back under the same path, so the load sees exactly what Save
  // produced.
  reader.AddFile("anim\\flap.env", writer.writes[0].second);
  reader.AddFile("anim\\junk.env", "JUNK");
  std::unique_ptr<envelope_c> read(envelope_c::Load("anim\\flap.env"));
  ExpectSameEnvelope(*read, written);
  // Where Read returns null for a tag it does not know, Load raises an error.
  ExpectFileError([] { return channel_controller_c::Load("anim\\junk.env"); }, file_error_c::cause_unknown_format);
}

} // namespace
