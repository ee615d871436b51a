#pragma once

// The programs a draw runs: the vertex and pixel stages each either
// generated from the fixed-function state or hosted from a shader object,
// linked into one GL program and kept under a key of everything that shaped
// its text. Use() picks or builds the program for the current state and
// sets its uniforms.

#include "platform/graphics/device_state.h"
#include "platform/graphics/ff_program_key.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_context.h"

#include <memory>
#include <string>
#include <unordered_map>

// Camera-space matrices the vertex stage can blend: world 0 to 63.
inline constexpr uint gl_palette_size = 64;

// Texture units: stage i binds its 2D texture to unit i and its cube
// texture to unit gl_cube_unit_base + i.
inline constexpr uint gl_cube_unit_base = 8;

class gl_program_cache_c;

// A hosted program: its GLSL body and a number no other program shares,
// which keys the linked programs made from it.
class gl_hosted_shader_t {
public:
  gl_hosted_shader_t(std::weak_ptr<gl_program_cache_c> _cache, uint64 _serial, std::string _body)
    : cache(std::move(_cache)), serial(_serial), body(std::move(_body)) {}
  ~gl_hosted_shader_t();
  gl_hosted_shader_t(const gl_hosted_shader_t&) = delete;
  gl_hosted_shader_t& operator=(const gl_hosted_shader_t&) = delete;

  uint64 GetSerial() const { return serial; }
  const std::string& GetBody() const { return body; }

private:
  std::weak_ptr<gl_program_cache_c> cache;
  uint64 serial;
  std::string body;
};

// The shader objects of the device: a hosted program behind each interface.
template <class interface_t>
class gl_shader_c final : public interface_t {
public:
  gl_shader_c(std::weak_ptr<gl_program_cache_c> _cache, uint64 _serial, std::string _body)
    : hosted(std::move(_cache), _serial, std::move(_body)) {}
  const gl_hosted_shader_t& GetHosted() const { return hosted; }

private:
  gl_hosted_shader_t hosted;
};
using gl_vertex_shader_c = gl_shader_c<gfx_vertex_shader_c>;
using gl_pixel_shader_c = gl_shader_c<gfx_pixel_shader_c>;

class gl_program_cache_c : public std::enable_shared_from_this<gl_program_cache_c> {
public:
  static std::shared_ptr<gl_program_cache_c> Create(std::shared_ptr<gl_context_c> _context);
  ~gl_program_cache_c();
  gl_program_cache_c(const gl_program_cache_c&) = delete;
  gl_program_cache_c& operator=(const gl_program_cache_c&) = delete;

  // Compiles a hosted program on its own to see that it builds; null (with
  // the compiler's log) when it does not. The context must be current.
  std::shared_ptr<gfx_vertex_shader_c> CreateVertexShader(std::string_view _body, std::string& _log);
  std::shared_ptr<gfx_pixel_shader_c> CreatePixelShader(std::string_view _body, std::string& _log);

  // Binds the program for this state and sets its uniforms. _kinds as for
  // GlPixelKey. False when the program does not build.
  bool Use(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, const int _kinds[gfx_max_texture_stages]);

  // Drops the programs built from a hosted program that is gone.
  void Forget(uint64 _serial);
  size_t GetProgramCount() const { return programs.size(); }
  // The compiler's words on the last program that did not build.
  const std::string& GetLastLog() const { return last_log; }

  struct key_t {
    uint64 vertex_shader = 0;  // serial of the hosted vertex program, 0 for the generated one
    uint64 pixel_shader = 0;
    gl_ff_vertex_key_t vertex;
    gl_ff_pixel_key_t pixel;
    bool operator==(const key_t&) const = default;
  };
  struct key_hash_t {
    size_t operator()(const key_t& _key) const;
  };
  struct program_t;

private:
  explicit gl_program_cache_c(std::shared_ptr<gl_context_c> _context);
  program_t* Find(const key_t& _key, const gl_hosted_shader_t* _vertex, const gl_hosted_shader_t* _pixel);
  void SetVertexUniforms(const program_t& _program, const gfx_device_state_t& _state, const gl_ff_vertex_key_t& _key);
  void SetPixelUniforms(const program_t& _program, const gfx_device_state_t& _state);
  void UploadPalette(const gfx_device_state_t& _state, const gl_ff_vertex_key_t& _key);

  std::shared_ptr<gl_context_c> context;
  std::unordered_map<key_t, std::unique_ptr<program_t>, key_hash_t> programs;
  GLuint palette_buffer = 0;
  uint64 next_serial = 1;
  std::string last_log;
};
