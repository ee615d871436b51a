// The game's effects as a player sees them: frames captured from the real
// program, flown by scripted keys, and compared with frames of the same run
// (or of a run that differs only in the option under test) without the
// effect. The checks count pixels by colour over parts of the screen, never
// single pixels, so that a changed model or texture shifts them a little
// without failing them.
#include "played_run.h"

#include "image/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using velmora_test::ExpectCleanEnd;
using velmora_test::played_run_c;
using namespace std::chrono_literals;

using velmora_test::run_limit;
using velmora_test::run_settings;
// The detail above which planes cast shadows, and one at which they do not
// (the woods stay at both).
constexpr float detail_with_shadows = 0.7f;
constexpr float detail_without_shadows = 0.5f;

// Main menu, career page, "Start": the mission the stored career is at.
constexpr const char* start_mission = "0 wait page main\n"
                                      "0 click 0.5 0.425\n"
                                      "0 wait page career\n"
                                      "5 click 0.84 0.825\n"
                                      "0 wait state level\n";

// The missions by their place in the career.
constexpr int first_flight = 0;
constexpr int dogfight = 1;
constexpr int ground_base = 2;

struct region_t {
  float left, top, right, bottom;
};

using colour_test_t = std::function<bool(int _r, int _g, int _b)>;

// A captured frame, its pixels counted by colour over parts of the screen
// given as fractions.
class picture_c {
public:
  explicit picture_c(const std::filesystem::path& _file) : image(_file.c_str())
  {
    if (image.IsValid())
      image.ChangeFormat(format_e::bgra);
  }

  bool IsValid() const { return image.IsValid(); }
  int GetWidth() const { return image.GetWidth(); }
  int GetHeight() const { return image.GetHeight(); }

  // The share (0 to 1) of the region's pixels that pass.
  float Share(region_t _region, const colour_test_t& _test) const
  {
    int passed = 0, total = 0;
    ForEach(_region, [&](const uint8* _pixel, int, int) {
      ++total;
      passed += _test(_pixel[2], _pixel[1], _pixel[0]) ? 1 : 0;
    });
    return total > 0 ? float(passed) / float(total) : 0.0f;
  }

  // The mean of the region's pixels' channels, 0 to 255.
  float Brightness(region_t _region) const
  {
    double sum = 0.0;
    long count = 0;
    ForEach(_region, [&](const uint8* _pixel, int, int) {
      sum += (double(_pixel[0]) + _pixel[1] + _pixel[2]) / 3.0;
      ++count;
    });
    return count > 0 ? float(sum / double(count)) : 0.0f;
  }

  // The share of the region's pixels that are darker in this frame than
  // in the other (of the same size) by more than the step, summed over
  // the three channels.
  float ShareDarkerThan(const picture_c& _other, region_t _region, int _step) const
  {
    int darker = 0, total = 0;
    ForEach(_region, [&](const uint8* _pixel, int _x, int _y) {
      const uint8* other = _other.Pixel(_x, _y);
      ++total;
      darker += int(other[0]) + other[1] + other[2] - (int(_pixel[0]) + _pixel[1] + _pixel[2]) > _step ? 1 : 0;
    });
    return total > 0 ? float(darker) / float(total) : 0.0f;
  }

private:
  const uint8* Pixel(int _x, int _y) const
  {
    return image.GetData() + size_t(_y) * size_t(image.GetPitch()) + size_t(_x) * 4;
  }

  void ForEach(region_t _region, const std::function<void(const uint8*, int, int)>& _visit) const
  {
    const int width = image.GetWidth(), height = image.GetHeight();
    const int x0 = int(_region.left * float(width)), x1 = int(_region.right * float(width));
    const int y0 = int(_region.top * float(height)), y1 = int(_region.bottom * float(height));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        _visit(Pixel(x, y), x, y);
  }

  image_c image;
};

// Fire: orange to yellow, far more red than blue.
bool IsFire(int _r, int _g, int _b)
{
  return _r >= 200 && _g >= 90 && _g <= 235 && _b <= _g - 50;
}

// The explosion's smoke, thick and nearly black.
bool IsThickSmoke(int _r, int _g, int _b)
{
  return std::max({_r, _g, _b}) < 70;
}

// A thin smoke trail over the sky: a grey, neither the sky's blue nor a
// cloud's white.
bool IsGreySmoke(int _r, int _g, int _b)
{
  const int high = std::max({_r, _g, _b}), low = std::min({_r, _g, _b});
  return high - low <= 24 && high >= 40 && high <= 170;
}

// The sun's glare: white to the last bit, brighter than any cloud.
bool IsGlare(int _r, int _g, int _b)
{
  return _r >= 250 && _g >= 250 && _b >= 250;
}

bool IsBlack(int _r, int _g, int _b)
{
  return _r + _g + _b < 12;
}

// Flies the mission the career is stored at, with the options' detail, on
// the steps that follow the mission's start; the run must end cleanly.
void Fly(played_run_c& _run, float _detail, int _mission, const std::string& _steps)
{
  _run.StoreSettings(800, 600, _detail, _mission);
  _run.Run(std::string(run_settings) + start_mission + _steps, run_limit);
  ExpectCleanEnd(_run);
}

// Capture steps for frames "<name><i>.png", i from 0: the first the given
// frames after the step before, the others one frame apart.
std::string CaptureSeries(int _first_delay, const std::string& _name, int _count)
{
  std::string steps;
  for (int i = 0; i < _count; ++i)
    steps += std::to_string(i == 0 ? _first_delay : 1) + " capture " + _name + std::to_string(i) + ".png\n";
  return steps;
}

std::vector<picture_c> LoadSeries(const played_run_c& _run, const std::string& _name, int _count)
{
  std::vector<picture_c> frames;
  for (int i = 0; i < _count; ++i) {
    frames.emplace_back(_run.GetPath((_name + std::to_string(i) + ".png").c_str()));
    EXPECT_TRUE(frames.back().IsValid()) << _name << i;
  }
  return frames;
}

float BestShare(const std::vector<picture_c>& _frames, region_t _region, const colour_test_t& _test)
{
  float best = 0.0f;
  for (const picture_c& frame : _frames)
    best = std::max(best, frame.Share(_region, _test));
  return best;
}

// The dogfight sat out: the fighters shoot the plane down, and where it
// dies, in the middle of the screen that follows it, a ball of fire and
// black smoke stands that was not there while it flew.
TEST(effects_frames, ExplosionWhereThePlaneIsShotDown)
{
  played_run_c run;
  Fly(run, detail_with_shadows, dogfight,
      "20 capture flying.png\n"
      "0 wait player destroyed\n"
      "3 capture blast.png\n"
      "0 quit\n");
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 1", "captured flying.png", "player destroyed",
                                    "captured blast.png"}));
  const picture_c flying(run.GetPath("flying.png")), blast(run.GetPath("blast.png"));
  ASSERT_TRUE(flying.IsValid());
  ASSERT_TRUE(blast.IsValid());
  const region_t middle{0.25f, 0.4f, 0.75f, 0.9f};
  EXPECT_GT(blast.Share(middle, IsFire), flying.Share(middle, IsFire) + 0.02f);
  EXPECT_GT(blast.Share(middle, IsThickSmoke), flying.Share(middle, IsThickSmoke) + 0.02f);
  // The fire is where the plane was, not all over the screen.
  const region_t sky_above{0.0f, 0.1f, 1.0f, 0.3f};
  EXPECT_LT(blast.Share(sky_above, IsFire), 0.005f);
  EXPECT_GT(run.ReadUsage()["draw emitter"], 0);
}

// The input of a flight over the ground base that fires a rocket (Tab)
// straight ahead, captures the sky as "before.png" just after, then holds
// the key and captures the series.
std::string LaunchRocketThenHold(const std::string& _key, const char* _series, int _count)
{
  return "0 key down A\n"
         "20 key press Tab\n"
         "5 key down Left Ctrl\n"
         "5 capture before.png\n"
         "1 key up Left Ctrl\n"
         "0 key down " +
         _key + "\n" + CaptureSeries(1, _series, _count) + "0 quit\n";
}

// Over the ground base the rocket launcher (Tab) fires a rocket straight
// ahead, so that its smoke trail begins on the plane's path, which the chase
// camera follows through it; the plane then turns left, away from the
// rocket. The trail is drawn, and from the first frame of the turn all of it
// that lies ahead of the eye runs to the right of the picture's middle,
// from near the eye up to the rocket: the sky there may show its smoke. Where
// the trail runs through or close by the eye it spreads no translucent sheet,
// which, however thin the smoke, would reach across to the sky on the left;
// that stays as clear as it was before the launch. (The rocket climbs away,
// out of these frames: the next flight follows it and sees its smoke.)
TEST(effects_frames, SmokeTrailThroughTheEyeSpreadsNoSheet)
{
  played_run_c run;
  Fly(run, detail_with_shadows, ground_base, LaunchRocketThenHold("Left", "trail", 8));
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 2", "captured before.png", "captured trail1.png"}));
  const picture_c before(run.GetPath("before.png"));
  ASSERT_TRUE(before.IsValid());
  const std::vector<picture_c> trail = LoadSeries(run, "trail", 8);
  const region_t ahead_left{0.0f, 0.0f, 0.5f, 0.35f};
  EXPECT_LT(before.Share(ahead_left, IsGreySmoke), 0.002f);
  for (size_t i = 0; i < trail.size(); ++i)
    EXPECT_LT(trail[i].Share(ahead_left, IsGreySmoke), 0.002f) << "trail" << i;
  // The player's plane launched the rocket (the level's start reserves
  // rockets, so their class alone would not tell).
  auto usage = run.ReadUsage();
  EXPECT_GT(usage["shot usrp rckt"], 0);
  EXPECT_GT(usage["draw trail"], 0);
}

// The same launch, the plane then pulled up after the rocket, which climbs
// away from its path: the chase camera looks along the trail from behind,
// and the smoke is seen as a grey plume above the plane, from near the eye
// up to the rocket, in the middle of the sky straight above the plane's
// nose. (Leaving out the segments that come near the eye must not leave out
// those it sees.)
TEST(effects_frames, SmokeTrailSeenFromBehindTheRocket)
{
  played_run_c run;
  // Launched as in the flight above, frame for frame.
  Fly(run, detail_with_shadows, ground_base, LaunchRocketThenHold("Up", "climb", 6));
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 2", "captured before.png", "captured climb5.png"}));
  const region_t middle_sky{0.4f, 0.1f, 0.6f, 0.6f};
  EXPECT_GT(BestShare(LoadSeries(run, "climb", 6), middle_sky, IsGreySmoke), 0.01f);
  auto usage = run.ReadUsage();
  EXPECT_GT(usage["shot usrp rckt"], 0);
  EXPECT_GT(usage["draw trail"], 0);
}

// The first flight, its nose pushed down into a dive towards the valley
// floor, seen just before it flies into the hills beyond, flown twice: with the detail at which planes cast shadows and
// with one at which they do not. The runs are the same to the pixel except
// where the plane's shadow volume darkens what it falls on (the fuselage
// shades its own wing and tail) at the foot of the screen, where the plane
// is seen.
TEST(effects_frames, ShadowOfALowPlane)
{
  const std::string dive = "0 key down A\n"
                           "10 key down Down\n"
                           "3 key up Down\n" +
                           CaptureSeries(25, "low", 3) + "0 quit\n";
  std::vector<picture_c> frames[2];
  const float details[2] = {detail_with_shadows, detail_without_shadows};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("detail " + std::to_string(details[i]));
    played_run_c run;
    Fly(run, details[i], first_flight, dive);
    ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 0", "captured low2.png"}));
    // Low, not yet in the hills beyond the valley.
    EXPECT_FALSE(run.HasEventsInOrder({"player destroyed", "captured low2.png"}));
    frames[i] = LoadSeries(run, "low", 3);
    EXPECT_EQ(run.ReadUsage()["draw shadow volume"] > 0, i == 0);
  }
  const region_t plane{0.15f, 0.7f, 0.85f, 1.0f};
  const region_t above{0.0f, 0.1f, 1.0f, 0.6f};
  for (size_t i = 0; i < frames[0].size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_GT(frames[0][i].ShareDarkerThan(frames[1][i], plane, 60), 0.02f);
    EXPECT_LT(frames[0][i].ShareDarkerThan(frames[1][i], above, 60), 0.001f);
    // Shadows only darken.
    EXPECT_LT(frames[1][i].ShareDarkerThan(frames[0][i], plane, 60), 0.001f);
  }
}

// The first flight looped through the sky behind the plane, where the sun
// stands: among the frames of the loop's back half, one shows the sun's
// flare, a glare whiter than any cloud at the screen's left, where the
// frames before the loop show none. The level opens out of black, and
// leaving the game through the menus dissolves the screen to black.
TEST(effects_frames, SunFlareAndTheFades)
{
  played_run_c run;
  Fly(run, detail_with_shadows, first_flight,
      "0 key down A\n"
      "1 capture opening.png\n"
      "9 capture level.png\n"
      "0 key down Down\n" +
      CaptureSeries(16, "loop", 8) +
      "0 key up Down\n"
      "0 key up A\n"
      "0 key press Escape\n"
      "10 click 0.5 0.495\n"
      "0 wait page career\n"
      "5 click 0.84 0.925\n"
      "0 wait page exit\n"
      "10 capture dialog.png\n"
      "0 click 0.395 0.545\n"
      "5 capture closing.png\n");
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 0", "captured opening.png", "captured level.png",
                                    "captured loop7.png", "state menu", "page career", "page exit",
                                    "captured dialog.png", "captured closing.png"}));
  const picture_c level(run.GetPath("level.png"));
  ASSERT_TRUE(level.IsValid());
  const region_t left_sky{0.0f, 0.1f, 0.29f, 0.8f};
  EXPECT_EQ(level.Share(left_sky, IsGlare), 0.0f);
  EXPECT_GT(BestShare(LoadSeries(run, "loop", 8), left_sky, IsGlare), 0.002f);
  const auto usage = run.ReadUsage();
  EXPECT_GT(usage.at("draw flare"), 0);

  // The level's first frames come out of black; ten frames on, the world
  // shows in full.
  const region_t screen{0.0f, 0.0f, 1.0f, 1.0f};
  const picture_c opening(run.GetPath("opening.png"));
  ASSERT_TRUE(opening.IsValid());
  EXPECT_LT(opening.Brightness(screen), 0.45f * level.Brightness(screen));
  EXPECT_LT(level.Share(screen, IsBlack), 0.05f);
  EXPECT_GT(usage.at("draw blend"), 0);

  // Closing: part of the screen has gone black, in patches, not all of it.
  const picture_c dialog(run.GetPath("dialog.png")), closing(run.GetPath("closing.png"));
  ASSERT_TRUE(dialog.IsValid());
  ASSERT_TRUE(closing.IsValid());
  const float black = closing.Share(screen, IsBlack);
  EXPECT_GT(black, dialog.Share(screen, IsBlack) + 0.1f);
  EXPECT_LT(black, 0.95f);
  EXPECT_GT(usage.at("draw blend map"), 0);
}

} // namespace
