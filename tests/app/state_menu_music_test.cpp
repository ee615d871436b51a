// The front end's music from a data tree whose menu music is hostile.
#include "menu_state_fixture.h"

#include "audio/sound_source.h"
#include "audio/waveout/waveout_sound_system.h"
#include "foundation/memory_ceiling.h"
#include "menu/music_player.h"
#include "platform/fake_wave_out.h"
#include "support/ogg_builder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t mib = size_t(1) << 20;

// The checkout's data, its menu music replaced, under a game's ceiling
// lowered to a little above what the tests hold. The menus open their
// music outside any mission.
class StateMenuMusicFile : public velmora_test::menu_state_fixture {
protected:
  virtual std::vector<uint8> MakeMenuMusic() const = 0;
  virtual size_t GetRoom() const = 0;

  void Configure() override
  {
    namespace fs = std::filesystem;
    const fs::path data = velmora_test::CheckoutFolder() / "data";
    if (!fs::exists(data / "music" / "credits.ogg"))
      GTEST_SKIP() << "the demo music was not generated";
    // A copy of a few MiB: the files a tree holds must lie inside it.
    fs::remove("data");
    fs::copy(data, "data", fs::copy_options::recursive);
    const std::vector<uint8> music = MakeMenuMusic();
    std::ofstream("data/music/menu.ogg", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(music.data()), std::streamsize(music.size()));

    saved = memory_ceiling_c::GetGameLimits();
    memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + GetRoom(), saved.resident});
    backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* {
      return new waveout_sound_system_c(std::make_unique<fake_wave_out_c>(), 2, 44100, 16, 8);
    };
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override
  {
    menu_state_fixture::TearDown();
    memory_ceiling_c::SetGameLimits(saved);
  }

  memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
};

// Menu music whose few dozen bytes of codebooks take libvorbis 500 MiB to
// make ready, under a ceiling 192 MiB above what the tests hold.
class StateMenuHostileMusic : public StateMenuMusicFile {
protected:
  std::vector<uint8> MakeMenuMusic() const override
  {
    return velmora_test::MakeOggVorbisWith(
        velmora_test::MakeVorbisSetup(std::vector<velmora_test::vorbis_book_t>(16, {127, 65536, 1})));
  }
  size_t GetRoom() const override { return 192 * mib; }
};

// Menu music of 2,500 one-second links, as a long chained file is, under a
// ceiling 512 MiB above what the tests hold: libvorbis keeps a few dozen
// KiB for each link.
class StateMenuChainedMusic : public StateMenuMusicFile {
protected:
  std::vector<uint8> MakeMenuMusic() const override
  {
    return velmora_test::MakeChainedOgg(velmora_test::MakeOggVorbis(2, 44100, 44100), 2500);
  }
  size_t GetRoom() const override { return 512 * mib; }
};

TEST_F(StateMenuHostileMusic, TheMenusRunWithoutTheirMusicAndSayWhy)
{
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  music_player_c& music = *menu->GetMusicPlayer();
  EXPECT_EQ(music.GetSource("main"), nullptr);
  EXPECT_NE(terminal.find("menu.ogg\" is not played: Vorbis headers too large to unpack"), std::string::npos)
      << terminal;
  // The credits' own music plays on the device the menu's left free.
  ASSERT_NE(music.GetSource("credits"), nullptr);
  menu_state_fixture::Click(0.5f, 0.565f);  // "Credits"
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_credits);
  EXPECT_TRUE(music.GetSource("credits")->IsPlaying());
}

TEST_F(StateMenuChainedMusic, TheMenusPlayALongChainedFile)
{
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(terminal.find("menu.ogg\" is not played"), std::string::npos) << terminal;
  sound_source_c* music = menu->GetMusicPlayer()->GetSource("main");
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_NEAR(music->GetDuration(), 2500.0f, 0.5f);
}

} // namespace
