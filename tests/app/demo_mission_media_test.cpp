// The demo missions' pictures and music in the formats beside PNG and Ogg:
// the dogfight's sky box is JPEG and its music MP3 (played through the
// engine's own MPEG audio decoder), the ground base's sky box PSD. Each
// mission is entered as the career starts it; the files must have been read
// and decoded, not merely named.

#include "demo_level_fixture.h"

#include "app/state_game.h"
#include "audio/mp3_stream.h"
#include "image/image.h"
#include "support/memory_access.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

class demo_mission_media_test : public demo_level_fixture {
protected:
  void Enter(const char* _script)
  {
    recorder = std::make_unique<loads_recorder_c>();
    MakeLevel();
    application->GetProgress().mission = 0;
    application->GetProgress().progress = 0;
    application->SwitchState(MakeClassId("level"), _script);
    ASSERT_EQ(application->GetCurrentState(), level.get()) << "the mission did not load";
    for (int frame = 0; frame < 5; ++frame)
      level->Tick(start_time);
  }

  bool Loaded(const std::string& _path) const
  {
    const std::vector<std::string>& paths = recorder->loaded_paths;
    return std::find(paths.begin(), paths.end(), _path) != paths.end();
  }

  // Every sky face of the ending, read from the tree and decoded the way the
  // game's image loader does it.
  void ExpectSkyRead(const char* _ending)
  {
    for (const char* face : {"right", "left", "up", "down", "front", "back"}) {
      const std::string path = std::string("data\\sky\\sky_") + face + _ending;
      EXPECT_TRUE(Loaded(path)) << path << " was not read";
      const image_c image((checkout_data / "sky" / (std::string("sky_") + face + _ending)).c_str());
      EXPECT_TRUE(image.IsValid()) << path;
      EXPECT_EQ(image.GetWidth(), 256) << path;
    }
  }

  // A reader's end may raise, which a fixture member's may not.
  std::unique_ptr<loads_recorder_c> recorder;
};

TEST_F(demo_mission_media_test, DogfightReadsItsJpegSkyAndPlaysItsMp3Music)
{
  Enter("data\\missions\\mission02.lua");
  ExpectSkyRead(".jpg");
  EXPECT_TRUE(Loaded("data\\music\\dogfight.mp3"));
  sound_source_c* music = application->GetMusic();
  ASSERT_NE(music, nullptr);
  EXPECT_NE(dynamic_cast<mp3_stream_c*>(music), nullptr) << "the .mp3 track was not given to the MPEG decoder";
  EXPECT_EQ(music->GetChannels(), 2);
  EXPECT_EQ(music->GetSampleRate(), 22050);
  // The generated track is some twenty seconds long.
  EXPECT_GT(music->GetDuration(), 15.0f);
  EXPECT_LT(music->GetDuration(), 30.0f);
}

TEST_F(demo_mission_media_test, GroundBaseReadsItsPsdSky)
{
  Enter("data\\missions\\mission03.lua");
  ExpectSkyRead(".psd");
}

} // namespace
} // namespace velmora_test
