/*
 * These tests pin down how a map picks a texture for a time, holds textures of a renderer and
 * survives being written and read back. Sequences are built from generated frame names, so a
 * chosen frame can be told by its image path. The renderer tests use a recording renderer whose
 * textures count their acquisitions, releases and rebuilds, which shows leaks and double releases
 * as plain numbers. The chunk tests write a map to memory, read it again through the common reader
 * and then feed that reader headers it must turn down.
 */
#include "scene/map.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

std::vector<texture_def_c> Frames(int _count)
{
  std::vector<texture_def_c> frames;
  for (int i = 0; i < _count; ++i) frames.emplace_back(("frame" + std::to_string(i) + ".png").c_str(), true, false);
  return frames;
}

TEST(SequentMap, SelectsTheFrameForTheTime)
{
  struct case_t {
    int first_frame;
    bool looping;
    bool ping_pong;
    float time;
    int frame;
  };
  // The frame is the time times the rate of 10, rounded down, less the first frame. At 0.55 that
  // is 5: it holds at 3 without looping, wraps to 5 - 4 = 1 with it, and ping-pong, which runs 0 1
  // 2 3 3 2 1 0, gives 2. Ping-pong without looping still holds the last frame. Negative and huge
  // times must also land on an existing frame.
  const case_t cases[] = {
      {0, false, false, 0.25f, 2},  {0, false, false, 0.55f, 3},  {0, true, false, 0.55f, 1},
      {0, true, true, 0.55f, 2},    {0, true, true, 0.95f, 1},    {0, true, true, 1.25f, 3},
      {0, false, true, 0.95f, 3},   {0, true, false, -0.5f, 0},   {5, false, false, 0.55f, 0},
      {5, false, false, 0.6f, 1},   {0, true, false, 1e30f, 0},   {0, false, false, -1e30f, 0},
      {0, false, false, 1e30f, 3},
  };
  for (const case_t& c : cases) {
    sequent_map_c map(Frames(4), c.first_frame, 10.0f, c.looping, c.ping_pong, nullptr);
    EXPECT_EQ(map.SelectFrame(c.time), c.frame)
        << "first " << c.first_frame << " looping " << c.looping << " ping-pong " << c.ping_pong << " time "
        << c.time;
  }
}

TEST(SequentMap, WithoutFramesOrRendererGivesNothing)
{
  sequent_map_c empty({}, 0, 10.0f, true, false, nullptr);
  EXPECT_EQ(empty.GetTextureDef(1.0f), nullptr);
  EXPECT_EQ(empty.GetTexture(1.0f), nullptr);
  EXPECT_EQ(empty.GetFrameCount(), 0);

  // Definitions need no renderer, only textures do: 0.15 at ten frames a second is 1.5, so frame
  // 1.
  sequent_map_c unattached(Frames(3), 0, 10.0f, false, false, nullptr);
  EXPECT_EQ(unattached.GetTexture(0.15f), nullptr);
  ASSERT_NE(unattached.GetTextureDef(0.15f), nullptr);
  EXPECT_EQ(unattached.GetTextureDef(0.15f)->image_path, unattached.GetFrames()[1].image_path);
}

TEST(Map, TextureSetAndTransformation)
{
  still_map_c map(texture_def_c(), nullptr);
  struct case_t {
    uint set;
    uint stored;
  };
  for (const case_t& c : {case_t{0, 0}, case_t{2, 2}, case_t{3, 0}, case_t{~0u, 0}}) {
    // Starting from 1 shows that an out-of-range set is stored as 0; if it were merely ignored, 1
    // would remain.
    map.SetTextureSet(1);
    map.SetTextureSet(c.set);
    EXPECT_EQ(map.GetTextureSet(), c.stored) << c.set;
  }

  matrix34_c transformation;
  transformation.SetIdentity();
  map.SetTransformation(transformation);
  // An identity transformation is reported as none, so callers must expect null here.
  EXPECT_EQ(map.GetTransformation(), nullptr);
  transformation.SetTranslationPart({0.5f, 0, 0});
  map.SetTransformation(transformation);
  ASSERT_NE(map.GetTransformation(), nullptr);
  EXPECT_EQ(*map.GetTransformation(), transformation);
}

// Handles of the recording renderer: how often each was acquired, released
// and rebuilt, in acquisition order.
std::vector<std::string> Counts(const recording_renderer_c& _renderer)
{
  std::vector<std::string> counts;
  for (const auto& texture : _renderer.textures)
    counts.push_back(std::to_string(texture->acquisitions) + "/" + std::to_string(texture->releases) + "/" +
                     std::to_string(texture->rebuilds));
  return counts;
}

TEST(Map, RendererAttachRebuildMoveAndDetach)
{
  recording_renderer_c first;
  recording_renderer_c second;
  for (bool sequence : {false, true}) {
    SCOPED_TRACE(sequence ? "sequence" : "still");
    // The recorders serve both passes. Clearing them makes index 0 the current map's first
    // texture; the previous map was detached before it was destroyed.
    first.textures.clear();
    second.textures.clear();
    std::unique_ptr<map_c> map;
    if (sequence)
      map = std::make_unique<sequent_map_c>(Frames(2), 0, 1.0f, false, false, nullptr);
    else
      map = std::make_unique<still_map_c>(texture_def_c("a.png", true, false), nullptr);
    const std::size_t frames = sequence ? 2 : 1;

    map->SetRenderer(&first);
    ASSERT_EQ(first.textures.size(), frames);
    EXPECT_EQ(map->GetTexture(0.0f), first.textures[0].get());
    map->SetRenderer(&first);
    EXPECT_EQ(first.textures.size(), frames) << "the same renderer rebuilds instead of acquiring";
    // One acquisition, no release, one rebuild.
    EXPECT_EQ(Counts(first)[0], "1/0/1");

    map->SetRenderer(&second);
    // Moving to another renderer gives the texture back to the first one, once.
    EXPECT_EQ(Counts(first)[0], "1/1/1");
    ASSERT_EQ(second.textures.size(), frames);

    std::unique_ptr<map_c> copy(map->Clone());
    EXPECT_EQ(second.textures.size(), 2 * frames) << "a copy holds textures of its own";
    // The copy has to let go of its textures here, since the counts below cover every texture of
    // the second renderer, the copy's included.
    copy.reset();

    map->SetRenderer(nullptr);
    EXPECT_EQ(map->GetTexture(0.0f), nullptr);
    for (const std::string& counts : Counts(second)) EXPECT_EQ(counts, "1/1/0");
    // Detaching twice must not release twice, so the counts stay as they were.
    map->SetRenderer(nullptr);
    for (const std::string& counts : Counts(second)) EXPECT_EQ(counts, "1/1/0");
  }
}

TEST(Map, AssignmentReleasesItsOwnTexturesFirst)
{
  recording_renderer_c renderer;
  still_map_c target(texture_def_c("a.png", true, false), &renderer);
  still_map_c source(texture_def_c("b.png", true, false), &renderer);
  target = source;
  // In order: the target's old texture, released; the source's, untouched; and a new one the
  // target acquired for itself instead of sharing the source's.
  EXPECT_EQ(Counts(renderer), (std::vector<std::string>{"1/1/0", "1/0/0", "1/0/0"}));
  EXPECT_EQ(target.GetTextureDef(0)->image_path, source.GetTextureDef(0)->image_path);
}

TEST(MapChunks, StillMapRoundTrip)
{
  recording_renderer_c renderer;
  still_map_c map(texture_def_c(texture_type_alpha, "x.png", true, true), nullptr);
  map.SetTextureSet(2);
  matrix34_c transformation;
  transformation.SetScale({2, 3, 1});
  map.SetTransformation(transformation);
  map.wrap = false;
  map.filtering = false;
  map.blending = 4;
  ofs_file_c out;
  map.Write(out);
  EXPECT_EQ(out.GetSize() % 4, 0u);

  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<map_c> copy(map_c::Read(in, &renderer));
  ASSERT_NE(copy, nullptr);
  auto* still = dynamic_cast<still_map_c*>(copy.get());
  ASSERT_NE(still, nullptr);
  // The reader must consume exactly what Write produced, or whatever follows the map in a larger
  // file would be misread.
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_EQ(still->GetTextureSet(), 2u);
  ASSERT_NE(still->GetTransformation(), nullptr);
  EXPECT_EQ(*still->GetTransformation(), transformation);
  EXPECT_FALSE(still->wrap);
  EXPECT_FALSE(still->filtering);
  EXPECT_EQ(still->blending, 4);
  EXPECT_EQ(still->GetTextureDef(0)->type, texture_type_alpha);
  EXPECT_EQ(still->GetTextureDef(0)->GetKey(), map.GetTextureDef(0)->GetKey());
  // Reading with a renderer attaches the map at once, acquiring its one texture.
  ASSERT_EQ(renderer.textures.size(), 1u);
  EXPECT_EQ(still->GetTexture(0), renderer.textures[0].get());
}

TEST(MapChunks, SequenceRoundTrip)
{
  sequent_map_c map(Frames(3), 2, 12.5f, true, true, nullptr);
  map.blending = 1;
  ofs_file_c out;
  map.Write(out);

  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<map_c> copy(map_c::Read(in, nullptr));
  auto* sequence = dynamic_cast<sequent_map_c*>(copy.get());
  // The cast of a null pointer is null too, so this also catches a failed read.
  ASSERT_NE(sequence, nullptr);
  ASSERT_EQ(sequence->GetFrameCount(), 3);
  EXPECT_EQ(sequence->GetFrames()[2].image_path, map.GetFrames()[2].image_path);
  EXPECT_EQ(sequence->first_frame, 2);
  EXPECT_EQ(sequence->frame_rate, 12.5f);
  EXPECT_TRUE(sequence->looping);
  EXPECT_TRUE(sequence->ping_pong);
  EXPECT_EQ(sequence->blending, 1);
}

// A "SQNT" chunk whose body is the given bytes.
ofs_file_c SequenceChunk(uint _count, uint _version = 3)
{
  // The body is the frame count alone, so any count above zero promises frames that the chunk does
  // not hold.
  ofs_file_c body;
  body << _count;
  ofs_file_c file;
  file.WriteDword(ChunkTag("SQNT"));
  file.WriteDword(_version);
  file << body;
  return file;
}

TEST(MapChunks, RefusesOtherVersionsAndImpossibleFrameCounts)
{
  ofs_file_c old = SequenceChunk(0, 2);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  EXPECT_EQ(map_c::Read(old_in, nullptr), nullptr);
  EXPECT_EQ(old_in.GetRemaining(), 0u) << "a refused version is consumed";

  // The default version is accepted, so it is the count of 2^30 frames that raises the error.
  ofs_file_c huge = SequenceChunk(0x40000000);
  ifs_file_c huge_in(huge.GetData(), huge.GetSize());
  velmora_test::ExpectFileError([&] { return map_c::Read(huge_in, nullptr); }, file_error_c::cause_invalid_data);

  ofs_file_c other;
  other.WriteDword(ChunkTag("MTRL"));
  ifs_file_c other_in(other.GetData(), other.GetSize());
  EXPECT_EQ(map_c::Read(other_in, nullptr), nullptr);
  // A foreign tag is left unread, unlike a refused version, so the caller can still read that
  // chunk as something else.
  EXPECT_EQ(other_in.GetPosition(), 0u);
}

TEST(MapChunks, LoadRefusesAFileWithoutAMap)
{
  velmora_test::memory_reader_c reader;
  // The file is registered under its full path but loaded by its short name. Where Read answers a
  // foreign tag with null, Load throws.
  reader.AddFile(MakeFullPath("nomap.bin").GetData(), "MTRL....");
  velmora_test::ExpectFileError([] { return map_c::Load("nomap.bin", nullptr); }, file_error_c::cause_unknown_format);
}

} // namespace
