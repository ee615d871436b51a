// The usage record's "talk head drawn": the speaker's face counts when its
// scene handed a draw to the device, not when the HUD merely rendered it.
#include "hud_fixture.h"

#include "support/usage_recording.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmora_test::hud_fixture;

class hud_talk_head_usage_test : public hud_fixture {
protected:
  velmora_test::usage_recording_c recording;
};

TEST_F(hud_talk_head_usage_test, HeadCountsOnlyWhenItsSceneDraws)
{
  // A head with nothing to show, and one whose camera sees a square.
  scene_c("empty head", nullptr).Save("hud\\empty.k7s");
  {
    scene_c face("face", nullptr);
    face.CreateCamera("face camera")->zoom = hud_zoom;
    face.LoadObject("hud\\sight.k7s", 0)->position = vector3_c(0.0f, 0.0f, 30.0f);
    face.Save("hud\\face.k7s");
  }
  struct case_t {
    const char* file;
    long drawn;
  };
  for (const case_t& c : {case_t{"hud\\empty.k7s", 0}, case_t{"hud\\face.k7s", 1}}) {
    SCOPED_TRACE(c.file);
    LoadHud(FullFile(std::string("add_talking_head ") + c.file + " 0 0 1 1\n"));
    hud->ShowTalkingHead(0, 10.0f);
    usage_record_c::Clear();
    DrawFrame(1.0f);
    ASSERT_EQ(hud->GetCurrentTalkingHead(), 0);
    const auto counts = usage_record_c::GetCounts();
    const auto head = counts.find({"talk", "head drawn"});
    EXPECT_EQ(head == counts.end() ? 0 : head->second, c.drawn);
  }
}

} // namespace
