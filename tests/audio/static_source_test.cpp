/*
 * Tests static sources from wave file to device buffer, using files held in memory and the
 * recording back end. Creating or cloning a source fills its buffer from the file, and playing a
 * lost buffer fills it again, so changing or removing a file between those steps shows how each
 * one copes. Other tests cover flag checks, deferred listener settings, cloning, assignment and
 * the order in which sources are listed and deleted. Sources held by the test itself are destroyed
 * before the fixture's system, which deletes those still listed.
 */
#include "audio/static_source.h"
#include "foundation/file_error.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"

#include "memory_files.h"
#include "recording_device.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using velmora_test::DataChunk;
using velmora_test::FormatChunk;
using velmora_test::MakeRiffFile;
using velmora_test::recording_buffer_c;
using velmora_test::recording_sound_system_c;

std::vector<sound_source_c*> Listed(const sound_system_c& _system) {
  return {_system.GetSources().begin(), _system.GetSources().end()};
}

// The source must come from the recording system's own factory. recording_buffer_c inherits
// sound_source_c virtually, and static_cast cannot go down from a virtual base, hence the
// dynamic_cast.
recording_buffer_c& Device(sound_source_c* _source) {
  return *dynamic_cast<recording_buffer_c*>(_source);
}

class StaticSource : public ::testing::Test {
protected:
  // Both files hold three sample frames: shot.wav has 12 bytes at 2 channels of 2 bytes, click.wav
  // has 3 bytes at 1 channel of 1 byte. The data bytes count up from 0, so a comparison also
  // reveals a shifted or reordered fill.
  StaticSource() {
    files.Put("shot.wav", MakeRiffFile({FormatChunk(2, 22050, 16), DataChunk(12)}));
    files.Put("click.wav", MakeRiffFile({FormatChunk(1, 11025, 8), DataChunk(3)}));
  }

  velmora_test::wave_files_c files;
  // Declared last: it deletes the sources it still lists before the files go.
  recording_sound_system_c system{control_3d};
};

TEST_F(StaticSource, TheDeviceIsFilledWithTheWholeWave) {
  sound_source_c* source = system.CreateStaticSource("shot.wav", 11);
  EXPECT_EQ(Device(source).pcm, (std::vector<uint8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Device(source).delivered, 12u);
  EXPECT_EQ(files.GetReads("shot.wav"), 2) << "once for the header, once for the fill";
  EXPECT_EQ(source->GetChannels(), 2);
  EXPECT_EQ(source->GetSampleRate(), 22050);
  EXPECT_EQ(source->GetBitsPerSample(), 16);
}

TEST_F(StaticSource, FlagsDecideWhichSettingsTheDeviceTakes) {
  struct case_t {
    int flags;
    bool pitch, volume, pan, three_d;
  };
  const case_t cases[] = {
      {0, false, false, false, false},
      {pitch_control, true, false, false, false},
      {volume_control, false, true, false, false},  // menu controls
      {pan_control, false, false, true, false},
      {control_3d, false, false, false, true},
      {pitch_control | volume_control | control_3d, true, true, false, true},  // game effects
      {0x7fff0000, false, false, false, false},                              // bits not listed do nothing
  };
  const vector3_c somewhere(1.0f, 2.0f, 3.0f);
  for (const case_t& c : cases) {
    // Owned by the loop body, so each case starts with a new buffer at its default settings and
    // the previous source is gone.
    std::unique_ptr<sound_source_c> source(system.CreateStaticSource("click.wav", c.flags));
    // The flags come back exactly as given, including bits that enable nothing.
    EXPECT_EQ(source->GetFlags(), c.flags);
    EXPECT_EQ(source->SetPitch(2.0f), c.pitch) << c.flags;
    EXPECT_EQ(source->SetVolume(-6.0f), c.volume) << c.flags;
    EXPECT_EQ(source->SetPan(-3.0f), c.pan) << c.flags;
    EXPECT_EQ(source->SetNominalDistance(50.0f), c.three_d) << c.flags;
    EXPECT_EQ(source->SetPosition(somewhere), c.three_d) << c.flags;
    EXPECT_EQ(source->SetVelocity(somewhere), c.three_d) << c.flags;
    // A refused setting changes nothing.
    EXPECT_EQ(Device(source.get()).pitch, c.pitch ? 2.0f : 1.0f);
    // The value expected after a refusal is the member's default: 1 for pitch, 0 for volume and
    // distance.
    EXPECT_EQ(Device(source.get()).volume, c.volume ? -6.0f : 0.0f);
    EXPECT_EQ(Device(source.get()).distance, c.three_d ? 50.0f : 0.0f);
    EXPECT_EQ(Device(source.get()).position, c.three_d ? somewhere : vector3_c());
  }
}

TEST_F(StaticSource, ListenerSettingsNeedA3dSystemAndWaitForTheCommit) {
  matrix33_c camera;
  camera.SetIdentity();
  // The level's refresh: factors once, then position, orientation, velocity and the commit.
  EXPECT_TRUE(system.SetRolloffFactor(2.0f));
  EXPECT_TRUE(system.SetListenerPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_TRUE(system.SetListenerOrientation(camera));
  EXPECT_TRUE(system.SetListenerVelocity(vector3_c(0.0f, 0.0f, -5.0f)));
  // Accepted settings must not take effect before the commit, so all four are still waiting here.
  EXPECT_TRUE(system.committed.empty());
  EXPECT_TRUE(system.CommitSettings());
  // One line per call in call order, with the values as Text prints them: -5.0f becomes "-5".
  EXPECT_EQ(system.committed, (std::vector<std::string>{"rolloff 2", "listener position 1 2 3",
                                                        "listener front up 0 0 1 0 1 0", "listener velocity 0 0 -5"}));
  EXPECT_TRUE(system.pending.empty());
  EXPECT_FALSE(system.SetParameter(1));

  // A system without control_3d refuses the setting and must not queue it either, which is why
  // `pending` is checked at the end.
  recording_sound_system_c flat(0);
  EXPECT_FALSE(flat.SetDopplerFactor(1.0f));
  EXPECT_FALSE(flat.SetListenerPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(flat.SetListenerOrientation(camera));
  EXPECT_FALSE(flat.CommitSettings());
  EXPECT_TRUE(flat.pending.empty());
}

TEST_F(StaticSource, OneMasterPerFileAndAClonePerUse) {
  // The way the game's resource cache hands out effects.
  std::unique_ptr<sound_source_c> master(system.CreateStaticSource("shot.wav", 11));
  // The flags passed as 11 have to admit volume and 3D settings; otherwise these calls would be
  // refused and the clones would have nothing to copy.
  master->SetVolume(-10.0f);
  master->SetPosition(vector3_c(4.0f, 5.0f, 6.0f));
  // The master has to be playing for the check that a clone starts stopped to mean anything.
  master->Play();
  std::unique_ptr<sound_source_c> first(master->Clone());
  std::unique_ptr<sound_source_c> second(master->Clone());
  // Different priorities on the two clones show that each has its own settings after the copy.
  first->SetPriority(0.25f);
  second->SetPriority(0.75f);

  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{master.get(), first.get(), second.get()}));
  EXPECT_EQ(first->GetSystem(), &system);
  EXPECT_EQ(first->GetFlags(), 11);
  EXPECT_FALSE(first->IsPlaying()) << "a clone starts stopped";
  EXPECT_EQ(Device(first.get()).volume, -10.0f) << "the device copies the settings";
  EXPECT_EQ(Device(first.get()).position, vector3_c(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(Device(first.get()).pcm, Device(master.get()).pcm);
  EXPECT_EQ(Device(first.get()).priority, 0.25f);
  EXPECT_EQ(Device(second.get()).priority, 0.75f);
  // Two reads for the master (header and fill) plus one fill for each of the two clones make 4;
  // cloning does not read the header again.
  EXPECT_EQ(files.GetReads("shot.wav"), 4) << "each clone fills its device from the file";

  // Independent: the master can go while its clones play on.
  master.reset();
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{first.get(), second.get()}));
  EXPECT_TRUE(first->Play());
  std::vector<uint8> pcm(12);
  // The clone's own fill has already gone through the wave once, yet Read must still deliver all
  // 12 bytes, without help from the deleted master.
  EXPECT_EQ(second->Read(pcm.data(), 12), 12u);
  // 22050 frames of 2 channels and 2 bytes make 88200 bytes a second.
  EXPECT_EQ(second->GetDuration(), 12.0f / 88200.0f);
  second.reset();
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{first.get()}));
}

TEST_F(StaticSource, DeletingTheSystemDeletesItsSourcesInCreationOrder) {
  auto system_of_level = std::make_unique<recording_sound_system_c>(control_3d);
  sound_source_c* shot = system_of_level->CreateStaticSource("shot.wav", 11);
  system_of_level->CreateStaticSource("click.wav", 2);
  // The clone is left to the system. It copies the master's name, so "shot.wav" appears twice in
  // the record, at the first and third place.
  shot->Clone();
  std::vector<std::string>* deleted = &system_of_level->deleted;
  EXPECT_EQ(deleted->size(), 0u);
  // The record outlives the sources but not the system: look before it goes.
  system_of_level->DeleteAllSources();
  EXPECT_EQ(*deleted, (std::vector<std::string>{"shot.wav", "click.wav", "shot.wav"}));
  EXPECT_TRUE(system_of_level->GetSources().empty());
}

TEST_F(StaticSource, AFileThatHasGoneFailsTheFillInsteadOfPlayingSilence) {
  std::unique_ptr<sound_source_c> master(system.CreateStaticSource("shot.wav", 11));
  files.Remove("shot.wav");

  // A new buffer cannot be filled: the clone is not made, nothing is listed.
  try {
    // The copy's bases are already built when its Fill throws. Unwinding them has to take the
    // half-made clone off the system's list, which is checked after the catch.
    std::unique_ptr<sound_source_c> clone(master->Clone());
    ADD_FAILURE() << "a clone of a file that has gone was made";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_EQ(error.path, "shot.wav");
  }
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{master.get()}));

  // A buffer the device lost cannot be filled again: Play says so.
  Device(master.get()).LoseBuffer();
  // Play turns the file error into false and leaves the buffer marked as lost.
  EXPECT_FALSE(master->Play());
  EXPECT_FALSE(master->IsPlaying());
  files.Put("shot.wav", MakeRiffFile({FormatChunk(2, 22050, 16), DataChunk(12)}));
  // Since the mark is still set, this Play fills the buffer again now that the file is back; no
  // new source is needed.
  EXPECT_TRUE(master->Play());
  EXPECT_EQ(Device(master.get()).delivered, 12u);
}

TEST_F(StaticSource, ShortDataIsPaddedWithSilenceOfItsSampleSize) {
  // No flags are needed here, because Play and the refill do not check them.
  std::unique_ptr<sound_source_c> wide(system.CreateStaticSource("shot.wav", 0));
  std::unique_ptr<sound_source_c> narrow(system.CreateStaticSource("click.wav", 0));
  // The files shrink after the headers were read; a lost buffer refills.
  files.Put("shot.wav", MakeRiffFile({FormatChunk(2, 22050, 16), DataChunk(4)}));
  files.Put("click.wav", MakeRiffFile({FormatChunk(1, 11025, 8), DataChunk(1)}));
  Device(wide.get()).LoseBuffer();
  Device(narrow.get()).LoseBuffer();
  ASSERT_TRUE(wide->Play());
  ASSERT_TRUE(narrow->Play());
  // The buffer stays at 12 bytes because Play refills it at its old size. The file now gives 4,
  // and the other 8 become 0, the silence of signed 16-bit samples.
  EXPECT_EQ(Device(wide.get()).pcm, (std::vector<uint8>{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  // One byte comes from the file and two are padding. 8-bit wave samples are unsigned, so their
  // silence is the midpoint 0x80 and not 0.
  EXPECT_EQ(Device(narrow.get()).pcm, (std::vector<uint8>{0, 0x80, 0x80}));
}

TEST_F(StaticSource, BaseFactoryMakesASilentSourceThatStillReads) {
  // The qualified name bypasses the recording override and runs the base factory on the same
  // system.
  std::unique_ptr<sound_source_c> plain(system.sound_system_c::CreateStaticSource("shot.wav", 11));
  EXPECT_EQ(dynamic_cast<recording_buffer_c*>(plain.get()), nullptr);
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{plain.get()}));
  EXPECT_FALSE(plain->Play());
  EXPECT_FALSE(plain->IsPlaying());
  EXPECT_FALSE(plain->SetVolume(-3.0f));
  std::vector<uint8> pcm(20, 0xee);
  // Asking for 20 bytes delivers the 12 that exist; Read reports the short count and padding is
  // not its task.
  EXPECT_EQ(plain->Read(pcm.data(), 20), 12u);
  EXPECT_EQ(pcm[11], 11);

  std::unique_ptr<sound_source_c> clone(plain->Clone());
  EXPECT_EQ(dynamic_cast<static_source_c*>(clone.get()) != nullptr, true);
  // The original was read to its end just before, so these 5 bytes show that a clone does not
  // inherit an exhausted read position.
  EXPECT_EQ(clone->Read(pcm.data(), 5), 5u);
  EXPECT_EQ(clone->GetFlags(), 11);
}

TEST_F(StaticSource, AFailedConstructionLeavesNothingRegistered) {
  // Only the four-byte tag is there, too little for a RIFF header, so construction fails on the
  // content; the second case below fails on a file that does not exist.
  files.Put("bad.wav", {'R', 'I', 'F', 'F'});
  EXPECT_THROW(system.CreateStaticSource("bad.wav", 11), file_error_c);
  EXPECT_THROW(system.sound_system_c::CreateStaticSource("missing.wav", 11), file_error_c);
  EXPECT_TRUE(system.GetSources().empty());
}

TEST_F(StaticSource, AssignmentTakesACloneOfTheOthersWave) {
  static_source_c shot(&system, "shot.wav", 11);
  {
    static_source_c click(&system, "click.wav", 2);
    // `click` is destroyed at the end of this block, so `shot` needs a wave of its own to be read
    // afterwards.
    shot = click;
  }
  EXPECT_EQ(shot.GetFlags(), 2);
  EXPECT_EQ(shot.GetChannels(), 1);
  uint8 pcm[8];
  // Of the 8 bytes asked for, 3 arrive: the length of click.wav, where shot.wav would have filled
  // all 8.
  EXPECT_EQ(shot.Read(pcm, 8), 3u);
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{&shot}));
}

} // namespace
