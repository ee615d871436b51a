#pragma once

// Writes what the OpenGL device sends to GL for one frame to a file, so that
// a plain GL program can replay the same frame: the programs' sources (as
// they are built, from the start), then for the recorded frame the
// textures and buffers its draws use (read back from GL as they are first
// used, and again after they are written), its render targets, clears
// and draws with all the state they run with, and the present. The
// benchmarks use it to measure a plain program that draws what the game
// draws; the game never makes one.
//
// The file opens with gl_record_magic and gl_record_version, then holds
// records: a gl_record_e tag, the byte count of the record's payload, the
// payload. Payloads are little-endian 32-bit words (64-bit where said);
// strings and blobs in them are a byte count and the bytes. The layout of
// each payload is in gl_frame_recorder.cpp beside the code that writes it.

#include "platform/graphics/device_state.h"
#include "platform/graphics/gl_api.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

class gl_texture_store_c;

enum class gl_record_e : uint32 {
  program = 1,
  texture = 2,
  buffer = 3,
  target = 4,
  clear = 5,
  draw = 6,
  present = 7,
};

inline constexpr uint32 gl_record_magic = 0x4d524656;  // "VFRM"
inline constexpr uint32 gl_record_version = 2;

// The draw call itself, as the device makes it.
struct gl_recorded_call_t {
  bool indexed = false;
  GLenum mode = GL_TRIANGLES;
  GLint first = 0;
  GLsizei count = 0;
  GLenum index_type = 0;
  uint64 index_offset = 0;
  GLint base_vertex = 0;
};

class gl_frame_recorder_c {
public:
  // Opens _path for writing; Valid() tells whether that worked.
  explicit gl_frame_recorder_c(const std::string& _path);
  ~gl_frame_recorder_c();
  gl_frame_recorder_c(const gl_frame_recorder_c&) = delete;
  gl_frame_recorder_c& operator=(const gl_frame_recorder_c&) = delete;

  bool Valid() const { return file != nullptr; }
  // The frame after the next present is recorded.
  void RecordNextFrame() { armed = true; }
  bool Recording() const { return recording; }
  // A frame was recorded completely, and the file is closed.
  bool Done() const { return done; }

  void ProgramBuilt(GLuint _program, const char* _vertex_source, const char* _fragment_source);
  // A buffer's or texture's contents changed: it is written again when
  // next used.
  void BufferWritten(GLuint _buffer) { sent_buffers.erase(_buffer); }
  void TextureWritten(GLuint _texture) { sent_textures.erase(_texture); }
  // Before a clear or a draw the device has brought GL in line with.
  void Clear(uint _flags, const float _rgba[4], float _depth, GLint _stencil, GLint _draw_buffer, const GLint _box[4]);
  void Draw(const gfx_device_state_t& _state, const gl_recorded_call_t& _call);
  // The device presented _texture; ends the recorded frame, or starts the
  // next when one was asked for.
  void Present(GLuint _texture);

private:
  void U32(uint32 _value);
  void I32(int32 _value) { U32(uint32(_value)); }
  void F32(float _value);
  void U64(uint64 _value);
  void Bytes(const void* _data, size_t _size);
  // A record is gathered whole, then written with its size.
  void Begin(gl_record_e _tag);
  void End();
  // Writes the bytes to the file and empties them.
  void Write(std::vector<uint8>& _bytes);

  void Target();
  // Defines a texture the first time the frame uses it; its levels only
  // when the store is known (a texture that is only drawn into has none).
  // Whether it is a cube map comes from the store, else from _cube.
  void SendTexture(GLuint _name, const gl_texture_store_c* _store, bool _cube);
  void SendBuffer(GLuint _buffer);
  void Close();

  std::FILE* file = nullptr;
  gl_record_e tag = gl_record_e::program;
  std::vector<uint8> payload;
  bool armed = false, recording = false, done = false;
  std::unordered_set<GLuint> sent_textures, sent_buffers;
};

// The recorder the OpenGL device reports to: null but while a benchmark
// records.
gl_frame_recorder_c* GlFrameRecorder();
void SetGlFrameRecorder(gl_frame_recorder_c* _recorder);
