/*
 * Checks how a sound system keeps track of its sources and what the base classes answer when no
 * back end overrides them. A source enters its system's list when constructed or cloned, leaves it
 * when destroyed, and changes lists when assigned from a source of another system. The tests
 * compare the list's exact order, since deleting the system deletes the remaining sources in that
 * same order. Sources created with a bare `new` are either deleted by the test or left to the
 * system.
 */
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/file_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The smallest complete system and source: they keep the base behaviour and
// record their deletion.
class bare_system_c : public sound_system_c {
public:
  using sound_system_c::sound_system_c;
  // Tests that leave sources behind rely on this call to delete them.
  ~bare_system_c() override { DeleteAllSources(); }
};

// The implicit copy takes over both `name` and `deleted`, so a clone reports its end under the
// original's name unless it is renamed. A null `deleted` turns the recording off; otherwise the
// vector has to outlive the source.
class named_source_c : public sound_source_c {
public:
  named_source_c(sound_system_c* _system, int _flags, std::string _name, std::vector<std::string>* _deleted)
      : sound_source_c(_system, _flags), name(std::move(_name)), deleted(_deleted) {}
  ~named_source_c() override {
    if (deleted != nullptr) deleted->push_back(name);
  }
  sound_source_c* Clone() const override { return new named_source_c(*this); }
  unsigned Read(void*, unsigned) override { return 0; }
  int GetChannels() override { return 1; }
  int GetSampleRate() override { return 8000; }
  int GetBitsPerSample() override { return 8; }
  float GetDuration() override { return 0.0f; }

  std::string name;
  std::vector<std::string>* deleted;
};

// Takes a snapshot as a vector, so one comparison covers both membership and order.
std::vector<sound_source_c*> Listed(const sound_system_c& _system) {
  return {_system.GetSources().begin(), _system.GetSources().end()};
}

TEST(SoundSystem, SourcesRegisterInCreationOrderAndLeaveAlone) {
  bare_system_c system(control_3d);
  auto* first = new named_source_c(&system, 11, "first", nullptr);
  auto* second = new named_source_c(&system, 2, "second", nullptr);
  sound_source_c* clone = first->Clone();
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{first, second, clone}));
  EXPECT_EQ(clone->GetSystem(), &system);
  EXPECT_EQ(clone->GetFlags(), 11);

  delete clone;
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{first, second}));
  delete first;
  EXPECT_EQ(Listed(system), (std::vector<sound_source_c*>{second}));
  delete second;
  EXPECT_TRUE(system.GetSources().empty());
}

// `deleted` is declared outside the inner block because the sources write to it while the system
// is being destroyed at the block's end.
TEST(SoundSystem, DeletingTheSystemDeletesLiveSourcesInCreationOrder) {
  std::vector<std::string> deleted;
  {
    bare_system_c system(control_3d);
    auto* a = new named_source_c(&system, 0, "a", &deleted);
    new named_source_c(&system, 0, "b", &deleted);
    a->Clone();
    // The clone was registered last, so it is at the back. Without the new name the record would
    // hold "a" twice and could not show which of the two went first.
    static_cast<named_source_c*>(system.GetSources().back())->name = "clone of a";
    new named_source_c(&system, 0, "c", &deleted);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b", "clone of a", "c"}));
}

// These sources live on the stack and are declared after the systems, so they are destroyed and
// unlisted first. A system that went earlier would call delete on objects that did not come from
// `new`.
TEST(SoundSystem, AssignmentMovesTheRegistrationWithTheSystem) {
  bare_system_c one(0), other(0);
  named_source_c a(&one, 1, "a", nullptr);
  named_source_c b(&other, 2, "b", nullptr);
  named_source_c c(&one, 4, "c", nullptr);

  a = c;  // same system: the registration stays as it is
  EXPECT_EQ(a.GetFlags(), 4);
  EXPECT_EQ(Listed(one), (std::vector<sound_source_c*>{&a, &c}));

  // The source leaves the list of `one` and joins the end of the other, behind `b`, although it
  // was constructed before `b`.
  a = b;
  EXPECT_EQ(a.GetSystem(), &other);
  EXPECT_EQ(a.GetFlags(), 2);
  EXPECT_EQ(Listed(one), (std::vector<sound_source_c*>{&c}));
  EXPECT_EQ(Listed(other), (std::vector<sound_source_c*>{&b, &a}));
}

TEST(SoundSystem, BaseRefusesEverySettingAndPlayback) {
  bare_system_c system(control_3d);
  EXPECT_FALSE(system.SetCutOffVolume(-20.0f));
  EXPECT_FALSE(system.SetRolloffFactor(1.0f));
  EXPECT_FALSE(system.SetDopplerFactor(1.0f));
  EXPECT_FALSE(system.SetParameter(0x12345678));
  EXPECT_FALSE(system.CommitSettings());
  EXPECT_EQ(system.GetFlags(), control_3d);

  // The source has the flags for pitch, volume, pan and 3D, so a missing flag cannot explain the
  // refusals below.
  named_source_c source(&system, pitch_control | volume_control | pan_control | control_3d, "s", nullptr);
  EXPECT_TRUE(source.HasFlags(pitch_control | control_3d));
  EXPECT_FALSE(source.HasFlags(own_thread));
  EXPECT_FALSE(source.SetPitch(1.0f));
  EXPECT_FALSE(source.SetVolume(0.0f));
  EXPECT_FALSE(source.SetPan(0.0f));
  EXPECT_FALSE(source.SetNominalDistance(10.0f));
  EXPECT_FALSE(source.SetPriority(0.5f));
  EXPECT_FALSE(source.SetLoopStart(0.0f));
  EXPECT_FALSE(source.SetLoop(true));
  EXPECT_FALSE(source.Seek(0.0f));
  EXPECT_FALSE(source.Play());
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_FALSE(source.Stop());
  EXPECT_FALSE(source.Update());
}

TEST(SoundSystem, BaseStreamsOfMissingFilesLeaveNothingRegistered) {
  bare_system_c system(0);
  EXPECT_THROW(system.CreateMp3Stream("music\\missing.mp3", 1.0f, 0x10002), file_error_c);
  EXPECT_THROW(system.CreateOggStream("music\\missing.ogg", 1.0f, 0x10002), file_error_c);
  // A pointer left behind by a failed construction would be deleted again when the system goes.
  EXPECT_TRUE(system.GetSources().empty());
}

} // namespace
