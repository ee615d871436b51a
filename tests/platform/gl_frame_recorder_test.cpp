// The frame recorder of the OpenGL device: which frame it takes, and that
// what it writes of textures, buffers, draws and programs is what the
// device gave GL.

#include "gl_device_fixture.h"

#include "platform/graphics/gl_frame_recorder.h"
#include "platform/graphics/gl_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct record_t {
  gl_record_e tag;
  std::vector<uint8> payload;

  uint32 WordAt(size_t _byte) const
  {
    uint32 value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | payload.at(_byte + size_t(i));
    return value;
  }
  uint32 Word(size_t _index) const { return WordAt(_index * 4); }
  // The word _back words before the end (strings leave the words before
  // it unaligned to the start).
  uint32 WordFromEnd(size_t _back) const { return WordAt(payload.size() - _back * 4); }
};

class gl_frame_recorder_test : public gl_device_test {
protected:
  void SetUp() override
  {
    gl_device_test::SetUp();
    path = (std::filesystem::temp_directory_path() / ("velmora_frame_" + std::to_string(::getpid()) + ".rec")).string();
  }
  void TearDown() override
  {
    SetGlFrameRecorder(nullptr);
    gl_device_test::TearDown();
    std::remove(path.c_str());
  }

  // Records the frame _draw makes, between two presents.
  void RecordFrame(const std::function<void()>& _draw)
  {
    gl_frame_recorder_c recorder(path);
    ASSERT_TRUE(recorder.Valid());
    SetGlFrameRecorder(&recorder);
    recorder.RecordNextFrame();
    ASSERT_EQ(Device().EndScene(), gfx_result_e::ok);
    ASSERT_EQ(Device().Present(), gfx_result_e::ok);
    ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
    _draw();
    ASSERT_EQ(Device().EndScene(), gfx_result_e::ok);
    ASSERT_EQ(Device().Present(), gfx_result_e::ok);
    ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
    EXPECT_TRUE(recorder.Done());
    SetGlFrameRecorder(nullptr);
  }

  // The records of the file, programs left out unless asked for.
  std::vector<record_t> Read(bool _programs = false) const
  {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto word = [&bytes](size_t _at) {
      uint32 value = 0;
      for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes.at(_at + size_t(i));
      return value;
    };
    EXPECT_EQ(word(0), gl_record_magic);
    EXPECT_EQ(word(4), gl_record_version);
    std::vector<record_t> records;
    for (size_t at = 8; at < bytes.size();) {
      const uint32 size = word(at + 4);
      if (at + 8 + size > bytes.size()) {
        ADD_FAILURE() << "a record runs past the end of the file";
        break;
      }
      record_t record{gl_record_e(word(at)), std::vector<uint8>(bytes.begin() + std::ptrdiff_t(at + 8),
                                                                bytes.begin() + std::ptrdiff_t(at + 8 + size))};
      if (_programs || record.tag != gl_record_e::program)
        records.push_back(std::move(record));
      at += 8 + size;
    }
    return records;
  }

  static std::vector<gl_record_e> Tags(const std::vector<record_t>& _records)
  {
    std::vector<gl_record_e> tags;
    for (const record_t& record : _records)
      tags.push_back(record.tag);
    return tags;
  }

  std::string path;
};

TEST_F(gl_frame_recorder_test, TakesTheFrameAfterTheNextPresentAndNothingElse)
{
  // Drawn once before, so that its program is built already.
  Quad(0, 0, 4, 4, 0xFFFF0000);
  gl_frame_recorder_c recorder(path);
  ASSERT_TRUE(recorder.Valid());
  SetGlFrameRecorder(&recorder);
  Quad(0, 0, 4, 4, 0xFFFF0000);
  recorder.RecordNextFrame();
  Quad(0, 0, 4, 4, 0xFFFF0000);
  EXPECT_FALSE(recorder.Recording());
  ASSERT_EQ(Device().EndScene(), gfx_result_e::ok);
  ASSERT_EQ(Device().Present(), gfx_result_e::ok);
  ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
  EXPECT_TRUE(recorder.Recording());
  ASSERT_EQ(Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0), gfx_result_e::ok);
  Quad(0, 0, 8, 8, 0xFF00FF00);
  ASSERT_EQ(Device().EndScene(), gfx_result_e::ok);
  ASSERT_EQ(Device().Present(), gfx_result_e::ok);
  ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
  EXPECT_TRUE(recorder.Done());
  Quad(0, 0, 4, 4, 0xFFFF0000);
  SetGlFrameRecorder(nullptr);

  const std::vector<record_t> records = Read();
  // The back buffer is defined before its first target; the user vertices
  // before the draw that reads them.
  ASSERT_EQ(Tags(records), (std::vector<gl_record_e>{gl_record_e::texture, gl_record_e::target, gl_record_e::clear, gl_record_e::target,
                                                        gl_record_e::buffer, gl_record_e::draw, gl_record_e::present}));
  const uint32 back_buffer = records[0].Word(0);
  // A replay allocates the back buffer with the sized format it holds.
  EXPECT_EQ(records[0].Word(2), 1u) << "levels";
  EXPECT_EQ(records[0].Word(3), uint32(GL_RGBA8)) << "internal format";
  EXPECT_EQ(records[1].Word(0), back_buffer);
  EXPECT_EQ(records[6].Word(0), back_buffer) << "the present shows the texture drawn to";
  EXPECT_EQ(records[2].Word(0), uint32(gfx_clear_target));
  EXPECT_EQ(records[2].Word(4), 0x3F800000u) << "blue of the clear colour";

  // The buffer holds the four vertices of the recorded quad.
  const record_t& vertices = records[4];
  ASSERT_EQ(vertices.Word(1), 4 * sizeof(screen_vertex_t));
  uint32 color = 0;
  std::memcpy(&color, vertices.payload.data() + 8 + offsetof(screen_vertex_t, color), sizeof(color));
  EXPECT_EQ(color, 0xFF00FF00u);
  // The call ends the draw: not indexed, a strip of 4 vertices from 0.
  const record_t& call = records[5];
  EXPECT_EQ(call.WordFromEnd(8), 0u);
  EXPECT_EQ(call.WordFromEnd(7), uint32(GL_TRIANGLE_STRIP));
  EXPECT_EQ(call.WordFromEnd(6), 0u);
  EXPECT_EQ(call.WordFromEnd(5), 4u);
}

// Textures come back as GL holds them: uncompressed ones as uploaded,
// compressed ones decoded, so that a plain program replays the frame as
// it was drawn.
TEST_F(gl_frame_recorder_test, TexturesComeBackAsTheyWereUploaded)
{
  auto ramp = [](size_t _size) {
    std::vector<uint8> bytes(_size);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8(i * 37 + 11);
    return bytes;
  };
  // A DXT1 block with both colours pure red and every index 0: 4 x 4 red,
  // opaque, in RGBA byte order.
  std::vector<uint8> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 0xFF;
    red[i + 3] = 0xFF;
  }
  struct case_t {
    gfx_format_e format;
    uint width, height;
    std::vector<uint8> uploaded, recorded;
    GLenum held;
  };
  const case_t cases[] = {{gfx_format_e::a8r8g8b8, 4, 4, ramp(64), ramp(64), GL_RGBA8},
                          {gfx_format_e::r5g6b5, 4, 2, ramp(16), ramp(16), GL_RGB565},
                          {gfx_format_e::l8, 8, 2, ramp(16), ramp(16), GL_R8},
                          {gfx_format_e::dxt1, 4, 4, {0x00, 0xF8, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00}, red, GL_RGBA8}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(uint(c.format));
    std::shared_ptr<gfx_texture_c> made = MakeTexture(c.format, c.width, c.height, c.uploaded);
    ASSERT_TRUE(made);
    Device().SetTexture(0, made);
    RecordFrame([&] { TexturedQuad(0, 0, 8, 8); });
    Device().SetTexture(0, nullptr);

    const std::vector<record_t> records = Read();
    const record_t* levels = nullptr;
    for (const record_t& record : records)
      if (record.tag == gl_record_e::texture && record.Word(13) == 1)
        levels = &record;
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->Word(1), 0u) << "not a cube";
    EXPECT_EQ(levels->Word(2), 1u) << "one level";
    EXPECT_EQ(levels->Word(3), uint32(c.held));
    EXPECT_EQ(levels->Word(6), 0u) << "not compressed";
    EXPECT_EQ(levels->Word(11), c.width);
    EXPECT_EQ(levels->Word(12), c.height);
    ASSERT_EQ(levels->Word(14), c.recorded.size());
    EXPECT_TRUE(std::equal(c.recorded.begin(), c.recorded.end(), levels->payload.begin() + 15 * 4));
  }
}

// The benchmark records a frame and later captures the screen: what the
// recorder asked GL must not leave an error for the capture to take as its
// own.
TEST_F(gl_frame_recorder_test, AfterARecordedFrameTheFrontBufferStillReads)
{
  std::shared_ptr<gfx_texture_c> texture = MakeTexture(gfx_format_e::a8r8g8b8, 1, 1, {0x00, 0xFF, 0x00, 0xFF});
  ASSERT_TRUE(texture);
  Device().SetTexture(0, texture);
  RecordFrame([&] {
    ASSERT_EQ(Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0), gfx_result_e::ok);
    TexturedQuad(0, 0, 8, 8);
  });
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the recorder's queries raised an error";
  TexturedQuad(0, 0, 4, 4);
  const std::vector<uint32> pixels = Capture();
  Device().SetTexture(0, nullptr);
  EXPECT_EQ(pixels[1 * size + 1], 0xFF00FF00u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A cube map's six faces go to the file: the replay makes a cube map.
TEST_F(gl_frame_recorder_test, ACubeMapIsRecordedAsOne)
{
  std::shared_ptr<gfx_cube_texture_c> cube;
  ASSERT_EQ(Device().CreateCubeTexture(4, 1, 0, gfx_format_e::a8r8g8b8, gfx_pool_e::managed, cube), gfx_result_e::ok);
  Device().SetTexture(0, cube);
  RecordFrame([&] { Quad(0, 0, 8, 8, 0xFF00FF00); });
  Device().SetTexture(0, nullptr);

  const record_t* levels = nullptr;
  const std::vector<record_t> records = Read();
  for (const record_t& record : records)
    if (record.tag == gl_record_e::texture && record.Word(13) == 1)
      levels = &record;
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->Word(1), 1u) << "a cube";
  EXPECT_EQ(levels->payload.size(), (14 + 6 * (1 + 4 * 4)) * 4u) << "six faces of one 4 x 4 level";
}

// An error raised by someone else's GL call just before a device call stays
// pending for whoever checks it next, exactly as when no frame is recorded:
// the recorder neither clears it nor adds its own.
TEST_F(gl_frame_recorder_test, AnotherCallsErrorStaysPendingWhileAFrameIsRecorded)
{
  struct case_t {
    const char* label;
    std::function<void()> call;
  };
  const case_t cases[] = {
      {"clear", [&] { EXPECT_EQ(Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0), gfx_result_e::ok); }},
      {"draw", [&] { Quad(0, 0, 8, 8, 0xFF00FF00); }},
      {"present",
       [&] {
         EXPECT_EQ(Device().EndScene(), gfx_result_e::ok);
         EXPECT_EQ(Device().Present(), gfx_result_e::ok);
         EXPECT_EQ(Device().BeginScene(), gfx_result_e::ok);
       }},
  };
  // A line width below zero is refused with GL_INVALID_VALUE.
  auto error_after = [](const case_t& _case) {
    glLineWidth(-1.0f);
    _case.call();
    return glGetError();
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.label);
    // Drawn once before, so that its program is built already.
    Quad(0, 0, 4, 4, 0xFFFF0000);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(error_after(c), GLenum(GL_INVALID_VALUE)) << "not recorded";

    gl_frame_recorder_c recorder(path);
    ASSERT_TRUE(recorder.Valid());
    SetGlFrameRecorder(&recorder);
    recorder.RecordNextFrame();
    ASSERT_EQ(Device().EndScene(), gfx_result_e::ok);
    ASSERT_EQ(Device().Present(), gfx_result_e::ok);
    ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
    ASSERT_TRUE(recorder.Recording());
    // Something for the present to end.
    Quad(0, 0, 4, 4, 0xFFFF0000);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(error_after(c), GLenum(GL_INVALID_VALUE)) << "recorded";
    SetGlFrameRecorder(nullptr);
  }
}

// A capture reads the front buffer whatever error an earlier call left.
TEST_F(gl_frame_recorder_test, ACaptureFailsOnlyOnItsOwnErrors)
{
  Quad(0, 0, 8, 8, 0xFF00FF00);
  glLineWidth(-1.0f);
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[1 * size + 1], 0xFF00FF00u);
}

// Drawing into a face of a cube map: the target names the cube and the
// face, and the cube is defined as one (without levels: the recorder knows
// it from the framebuffer only). The device makes no cube render targets
// of its own yet, so the face is attached here as it would attach it.
TEST_F(gl_frame_recorder_test, AFaceOfACubeRenderTargetIsRecordedAsThatFace)
{
  constexpr GLsizei edge = 8;
  GLuint cube = 0, framebuffer = 0;
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &cube);
  glTextureStorage2D(cube, 1, GL_RGBA8, edge, edge);
  glCreateFramebuffers(1, &framebuffer);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (GLint face : {0, 3, 5}) {
    SCOPED_TRACE(face);
    glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, cube, 0, face);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    {
      gl_frame_recorder_c recorder(path);
      ASSERT_TRUE(recorder.Valid());
      recorder.RecordNextFrame();
      recorder.Present(0);
      ASSERT_TRUE(recorder.Recording());
      const float rgba[4] = {0.0f, 0.0f, 1.0f, 1.0f};
      const GLint box[4] = {0, 0, edge, edge};
      recorder.Clear(gfx_clear_target, rgba, 1.0f, 0, 0, box);
      recorder.Present(0);
      EXPECT_TRUE(recorder.Done());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the recorder's queries raised an error";

    const std::vector<record_t> records = Read();
    ASSERT_EQ(Tags(records), (std::vector<gl_record_e>{gl_record_e::texture, gl_record_e::target, gl_record_e::clear,
                                                          gl_record_e::present}));
    const record_t& texture = records[0];
    EXPECT_EQ(texture.Word(0), cube);
    EXPECT_EQ(texture.Word(1), 1u) << "a cube";
    EXPECT_EQ(texture.Word(2), 1u) << "levels";
    EXPECT_EQ(texture.Word(3), uint32(GL_RGBA8));
    EXPECT_EQ(texture.Word(11), uint32(edge));
    EXPECT_EQ(texture.Word(12), uint32(edge));
    EXPECT_EQ(texture.Word(13), 0u) << "no levels";
    const record_t& target = records[1];
    EXPECT_EQ(target.Word(0), cube);
    EXPECT_EQ(target.Word(1), 0u) << "level";
    EXPECT_EQ(target.Word(2), uint32(face)) << "layer";
  }
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &cube);
}

TEST_F(gl_frame_recorder_test, ABufferIsSentAgainOnlyAfterItIsWritten)
{
  auto write = [](gfx_vertex_buffer_c& _buffer, uint32 _color) {
    const screen_vertex_t vertices[4] = {{-0.5f, -0.5f, 0.5f, 1, _color, 0, 0},
                                         {7.5f, -0.5f, 0.5f, 1, _color, 0, 0},
                                         {-0.5f, 7.5f, 0.5f, 1, _color, 0, 0},
                                         {7.5f, 7.5f, 0.5f, 1, _color, 0, 0}};
    void* data = nullptr;
    ASSERT_EQ(_buffer.Lock(0, 0, &data, gfx_lock_discard), gfx_result_e::ok);
    std::memcpy(data, vertices, sizeof(vertices));
    ASSERT_EQ(_buffer.Unlock(), gfx_result_e::ok);
  };
  std::shared_ptr<gfx_vertex_buffer_c> vertices;
  ASSERT_EQ(Device().CreateVertexBuffer(4 * sizeof(screen_vertex_t), gfx_usage_dynamic | gfx_usage_write_only,
                                        gfx_pool_e::default_pool, vertices),
            gfx_result_e::ok);
  write(*vertices, 0xFFFF0000);
  Device().SetStreamSource(0, vertices, 0, sizeof(screen_vertex_t));
  RecordFrame([&] {
    EXPECT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::ok);
    EXPECT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::ok);
    write(*vertices, 0xFF00FF00);
    EXPECT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::ok);
  });
  Device().SetStreamSource(0, nullptr, 0, 0);

  std::vector<uint32> colors;
  for (const record_t& record : Read())
    if (record.tag == gl_record_e::buffer) {
      uint32 color = 0;
      std::memcpy(&color, record.payload.data() + 8 + offsetof(screen_vertex_t, color), sizeof(color));
      colors.push_back(color);
    }
  EXPECT_EQ(colors, (std::vector<uint32>{0xFFFF0000, 0xFF00FF00}));
}

TEST_F(gl_frame_recorder_test, ProgramsAreWrittenAsTheyAreBuiltWhetherOrNotAFrameIsRecorded)
{
  const char* vertex = "#version 450\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
  const char* fragment = "#version 450\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  GLuint built = 0;
  {
    gl_frame_recorder_c recorder(path);
    SetGlFrameRecorder(&recorder);
    std::string log;
    built = GlBuildProgram(vertex, fragment, log);
    EXPECT_NE(built, 0u) << log;
    EXPECT_EQ(GlBuildProgram(vertex, "#version 450\nnot a shader\n", log), 0u);
    SetGlFrameRecorder(nullptr);
  }
  glDeleteProgram(built);

  // Only the program that built, by its name and its two sources.
  std::string expected;
  auto append = [&expected](uint32 _word) {
    for (int i = 0; i < 4; ++i)
      expected.push_back(char(_word >> (8 * i)));
  };
  append(built);
  append(uint32(std::strlen(vertex)));
  expected += vertex;
  append(uint32(std::strlen(fragment)));
  expected += fragment;
  const std::vector<record_t> records = Read(true);
  ASSERT_EQ(Tags(records), (std::vector<gl_record_e>{gl_record_e::program}));
  EXPECT_EQ(std::string(records[0].payload.begin(), records[0].payload.end()), expected);
}

} // namespace
