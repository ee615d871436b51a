/*
 * Makes the OpenGL device, owns its back and front buffers, creates its resources and shows
 * finished frames. Create takes or makes a context and Initialise builds the programs and
 * long-lived GL objects, while the back buffer is made apart from them so that Reset can replace
 * it alone. The setters check that an object belongs to this backend and then write to the shared
 * state member, without calling GL themselves. Present resolves samples, swaps or copies back to
 * front and draws to the window, and is refused between BeginScene and EndScene. Methods that call
 * GL make the context current first or are called from one that has.
 */
#include "platform/graphics/gl_device.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_program.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The shift and mask turn vertex ids 0, 1 and 2 into corners (0,0), (4,0) and (0,4), so positions
// (-1,-1), (3,-1) and (-1,3): one triangle larger than the window, with no vertex buffer. At the
// window's bottom edge v is 1 and at its top edge 0, which turns the image upright under a
// lower-left origin.
const char* const present_vertex_source = R"(#version 450 core
out vec2 v_uv;
void main()
{
  // One triangle over the window; v runs down the image, whose row 0 is its top.
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  v_uv = vec2(corner.x * 0.5, 1.0 - corner.y * 0.5);
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// Each channel is rounded to its 8-bit index and looked up by texelFetch, so neighbouring ramp
// entries are not blended. A red of 0.2 gives 0.2 * 255 + 0.5 = 51.5, hence entry 51 of the red
// ramp.
const char* const present_fragment_source = R"(#version 450 core
in vec2 v_uv;
uniform sampler2D u_image;
uniform sampler2D u_ramp;   // 256 x 1, red, green and blue ramps
layout(location = 0) out vec4 o_color;
void main()
{
  vec3 c = texture(u_image, v_uv).rgb;
  ivec3 i = ivec3(c * 255.0 + 0.5);
  o_color = vec4(texelFetch(u_ramp, ivec2(i.r, 0), 0).r, texelFetch(u_ramp, ivec2(i.g, 0), 0).g,
                 texelFetch(u_ramp, ivec2(i.b, 0), 0).b, 1.0);
}
)";

} // namespace

// Returns null on failure. Size and format left open in _parameters are filled in by
// CreateBackBuffer, so the caller reads the values chosen from the same structure.
std::unique_ptr<gl_device_c> gl_device_c::Create(gfx_window_t _window, const gfx_caps_t& _caps, uint _behaviour,
                                                 gfx_present_parameters_t& _parameters,
                                                 std::shared_ptr<gl_context_c> _context)
{
  // A given context is kept only if it can be moved to the window; otherwise a new one is made for
  // it.
  std::shared_ptr<gl_context_c> context =
      _context && _context->Retarget(_window) ? std::move(_context) : gl_context_c::Create(_window);
  if (!context)
    return nullptr;
  // The constructor is private, which rules out std::make_unique. If Initialise fails, the
  // destructor cleans up what was built so far; GL ignores the name 0 in its delete calls.
  std::unique_ptr<gl_device_c> device(new gl_device_c(std::move(context), _caps, _behaviour));
  if (!device->Initialise(_parameters))
    return nullptr;
  return device;
}

// The order matters: the framebuffers must exist before CreateBackBuffer attaches to them, and the
// ramp texture needs its storage before SetGammaRamp fills it.
bool gl_device_c::Initialise(gfx_present_parameters_t& _parameters)
{
  context->MakeCurrent();
  GlApplyConventions();
  // A program that does not build means no device.
  programs = gl_program_cache_c::Create(context);
  if (!programs || !BuildPresentProgram())
    return false;
  // glCreate calls make real objects at once, where glGen would only reserve names until the first
  // bind. The glNamed and glTexture calls used below rely on that.
  glCreateFramebuffers(1, &framebuffer);
  glCreateFramebuffers(1, &multisample_framebuffer);
  glCreateFramebuffers(1, &resolve_framebuffer);
  glCreateFramebuffers(1, &present_framebuffer);
  glCreateVertexArrays(1, &vertex_array);
  glCreateVertexArrays(1, &present_vertex_array);
  glCreateBuffers(1, &user_buffer);
  glCreateSamplers(gfx_max_samplers, samplers);
  glCreateTextures(GL_TEXTURE_2D, 1, &gamma_texture);
  // Sixteen bits a channel hold the ramp's entries without loss.
  glTextureStorage2D(gamma_texture, 1, GL_RGB16, 256, 1);
  gfx_gamma_ramp_t identity;
  // 257 spreads 0..255 evenly over 0..65535: 255 * 257 = 65535 and 128 * 257 = 32896.
  for (uint i = 0; i < 256; ++i)
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16(i * 257);
  SetGammaRamp(identity);
  // Comes last because it also sets the default state and the first render target.
  return CreateBackBuffer(_parameters);
}

bool gl_device_c::BuildPresentProgram()
{
  std::string log;
  present_program = GlBuildProgram(present_vertex_source, present_fragment_source, log);
  if (!present_program)
    return false;
  // Units 0 and 1 must match the glBindTextureUnit calls in Present. glProgramUniform1i sets them
  // without making the program current.
  glProgramUniform1i(present_program, glGetUniformLocation(present_program, "u_image"), 0);
  glProgramUniform1i(present_program, glGetUniformLocation(present_program, "u_ramp"), 1);
  return true;
}

gl_device_c::~gl_device_c()
{
  // Another context may be current on this thread, and the names below mean something only in this
  // one.
  context->MakeCurrent();
  // Drops the references to bound textures, buffers and shaders first, so those held by nobody
  // else go while the context is current and alive.
  state = {};
  ReleaseBackBuffer();
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteFramebuffers(1, &multisample_framebuffer);
  glDeleteFramebuffers(1, &resolve_framebuffer);
  glDeleteFramebuffers(1, &present_framebuffer);
  glDeleteVertexArrays(1, &vertex_array);
  glDeleteVertexArrays(1, &present_vertex_array);
  glDeleteBuffers(1, &user_buffer);
  glDeleteSamplers(gfx_max_samplers, samplers);
  glDeleteTextures(1, &gamma_texture);
  glDeleteProgram(present_program);
  // Released here rather than with the other members, so that it happens while the context is
  // surely current.
  programs.reset();
}

// Builds the colour, front and depth buffers and resets the state to its defaults. The parameters
// member is written only once everything has succeeded, which lets Reset go back to the old values
// after a failure.
bool gl_device_c::CreateBackBuffer(gfx_present_parameters_t& _parameters)
{
  // One zero replaces both sizes: a request of 0 x 600 becomes the window's full drawable size.
  // The lower bound of 1 covers a window that reports no area.
  if (_parameters.back_buffer_width == 0 || _parameters.back_buffer_height == 0) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(context->GetWindow(), &width, &height);
    _parameters.back_buffer_width = uint(std::max(width, 1));
    _parameters.back_buffer_height = uint(std::max(height, 1));
  }
  if (_parameters.back_buffer_format == gfx_format_e::unknown)
    _parameters.back_buffer_format = gfx_format_e::x8r8g8b8;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // multisample_type is used directly as the number of samples, so it is compared with GL's own
  // limit.
  if (!GlIsRenderTargetFormat(_parameters.back_buffer_format) || _parameters.multisample_type > uint(max_samples))
    return false;
  // A count of 1 becomes 0, since the rest of the class reads any nonzero value as a separate
  // multisampled buffer that needs a resolve. 4 stays 4.
  samples = _parameters.multisample_type > 1 ? _parameters.multisample_type : 0;
  GLenum depth_format = 0;
  if (_parameters.enable_auto_depth_stencil) {
    depth_format = GlDepthStencilFormat(_parameters.auto_depth_stencil_format);
    if (!depth_format)
      return false;
  }
  const uint width = _parameters.back_buffer_width, height = _parameters.back_buffer_height;
  back_texture = std::make_shared<gl_texture_c>(context, false, width, height, 1, gfx_usage_render_target,
                                                _parameters.back_buffer_format, gfx_pool_e::default_pool);
  if (!back_texture->GetStore().Valid())
    return false;
  back_surface = back_texture->GetSurfaceLevel(0);
  // The front buffer trades places with the back buffer at every present,
  // so it is made just like it.
  const gl_texture_format_t front_format = GlTextureFormat(_parameters.back_buffer_format);
  glCreateTextures(GL_TEXTURE_2D, 1, &front_texture);
  if (!GlAllocateTexture(front_texture, false, width, height, 1, gfx_usage_render_target, front_format)) {
    // Deleting does not change the variable. Zeroing it keeps ReleaseBackBuffer from deleting the
    // same name again.
    glDeleteTextures(1, &front_texture);
    front_texture = 0;
    return false;
  }
  // After a trade this texture is the one behind the back buffer, so its parameters must match as
  // well as its storage.
  glTextureParameteriv(front_texture, GL_TEXTURE_SWIZZLE_RGBA, front_format.swizzle);
  glTextureParameteri(front_texture, GL_TEXTURE_MAX_LEVEL, 0);
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // New storage has undefined contents; clearing gives GetFrontBufferData a defined picture before
  // the first Present.
  glClearTexImage(front_texture, 0, GL_RGBA, GL_FLOAT, black);
  // Present reads the front buffer once the buffers have traded places,
  // the back buffer when they keep theirs.
  glNamedFramebufferTexture(present_framebuffer, GL_COLOR_ATTACHMENT0,
                            _parameters.swap_effect == gfx_swap_effect_e::copy ? back_texture->GetStore().GetName() : front_texture, 0);
  // A multisampled back buffer is drawn in a framebuffer of its own and
  // resolved into the back-buffer texture by Present.
  if (samples) {
    glCreateRenderbuffers(1, &multisample_color);
    glNamedRenderbufferStorageMultisample(multisample_color, GLsizei(samples), GlTextureFormat(_parameters.back_buffer_format).internal_format,
                                          GLsizei(width), GLsizei(height));
    glNamedFramebufferRenderbuffer(multisample_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisample_color);
    // Holds the texture's name at this moment; Present attaches the new one after each trade.
    glNamedFramebufferTexture(resolve_framebuffer, GL_COLOR_ATTACHMENT0, back_texture->GetStore().GetName(), 0);
  }
  if (depth_format) {
    glCreateRenderbuffers(1, &depth_buffer);
    // With samples 0 this call gives ordinary single-sample storage, so one call serves both
    // cases.
    glNamedRenderbufferStorageMultisample(depth_buffer, GLsizei(samples), depth_format, GLsizei(width), GLsizei(height));
    // Only the packed format has stencil bits to attach; other formats go to the depth attachment
    // alone.
    const GLenum depth_attachment = depth_format == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // Samples of depth and colour must agree: with a multisampled back
    // buffer, other targets are drawn without a depth buffer.
    glNamedFramebufferRenderbuffer(samples ? multisample_framebuffer : framebuffer, depth_attachment, GL_RENDERBUFFER, depth_buffer);
  }
  parameters = _parameters;
  // An interval of 0 swaps at once, 1 waits for the display's refresh.
  SDL_GL_SetSwapInterval((parameters.presentation_interval & gfx_present_interval_immediate) ? 0 : 1);
  state.SetDefaults(depth_format != 0, width, height);
  // A device made for mixed processing starts with this off, here and again after each Reset,
  // until SetSoftwareVertexProcessing turns it on.
  state.software_vertex_processing = behaviour == gfx_create_software_vertex_processing;
  state.render_targets[0] = back_surface;
  // The largest name stands for nothing known to be attached, so the record of the framebuffer
  // cannot match a texture from before.
  attached_texture = GLuint(-1);
  return true;
}

// Detaches before deleting. GL detaches a deleted image by itself only from framebuffers bound at
// that moment; on any other, the attachment would keep its storage alive.
void gl_device_c::ReleaseBackBuffer()
{
  DetachBesideTexture();
  // The depth buffer hangs on one framebuffer or the other depending on samples, so both are
  // cleared. Depth and stencil are detached separately, which covers the combined attachment too,
  // and renderbuffer 0 also removes a texture from the colour attachment.
  for (GLuint target : {framebuffer, multisample_framebuffer}) {
    glNamedFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glNamedFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glNamedFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  }
  glNamedFramebufferTexture(resolve_framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
  glNamedFramebufferTexture(present_framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
  attached_texture = GLuint(-1);
  if (depth_buffer)
    glDeleteRenderbuffers(1, &depth_buffer);
  if (multisample_color)
    glDeleteRenderbuffers(1, &multisample_color);
  if (front_texture)
    glDeleteTextures(1, &front_texture);
  // Zero marks them as gone, so that a second call, such as the destructor's after a failed Reset,
  // deletes nothing twice.
  depth_buffer = multisample_color = front_texture = 0;
  samples = 0;
  // The state, back_surface and back_texture each hold on to the back buffer. A caller that got
  // the surface from GetRenderTarget can still keep it alive.
  state.render_targets = {};
  back_surface.reset();
  back_texture.reset();
}

gfx_result_e gl_device_c::GetDeviceCaps(gfx_caps_t& _caps) const
{
  _caps = caps;
  return gfx_result_e::ok;
}

// Replaces the back buffer and returns the state to its defaults, so textures, buffers and shaders
// must be set again afterwards, even when it fails. Programs, samplers and the gamma ramp stay.
gfx_result_e gl_device_c::Reset(gfx_present_parameters_t& _parameters)
{
  context->MakeCurrent();
  // A scene left open is dropped, so the next BeginScene is accepted.
  in_scene = false;
  ReleaseBackBuffer();
  state = {};
  if (!CreateBackBuffer(_parameters)) {
    // Back to a usable device with the old parameters.
    gfx_present_parameters_t old = parameters;
    // A copy is passed because CreateBackBuffer writes both to its argument and to parameters. The
    // old values already have size and format filled in, so the former size returns rather than
    // the window's current one. The caller still gets fail, as its request was not met.
    CreateBackBuffer(old);
    return gfx_result_e::fail;
  }
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::BeginScene()
{
  if (in_scene)
    return gfx_result_e::invalid_call;
  in_scene = true;
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::EndScene()
{
  if (!in_scene)
    return gfx_result_e::invalid_call;
  in_scene = false;
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::SetSoftwareVertexProcessing(bool _software)
{
  if (behaviour != gfx_create_mixed_vertex_processing)
    return gfx_result_e::invalid_call;
  state.software_vertex_processing = _software;
  return gfx_result_e::ok;
}

// Uploads the ramp and decides whether Present can use a plain blit instead of the ramp pass.
void gl_device_c::SetGammaRamp(const gfx_gamma_ramp_t& _ramp)
{
  context->MakeCurrent();
  uint16 texels[256 * 3];
  // The window has 8 bits a channel: a ramp whose every entry comes out as
  // its own index there changes nothing.
  auto unchanged = [](uint16 _value, uint _index) { return (uint(_value) * 255 + 32767) / 65535 == _index; };
  // The test rounds a 16-bit entry to 8 bits. Entry 128 passes with 32896, as (32896 * 255 +
  // 32767) / 65535 is 128, and still with 33024, but 33025 gives 129 and fails. The largest
  // product, 65535 * 255, fits in 32 bits with room for the rounding term.
  gamma_identity = true;
  for (uint i = 0; i < 256; ++i) {
    // The three separate ramps are interleaved as the GL_RGB upload below expects them.
    texels[i * 3] = _ramp.red[i];
    texels[i * 3 + 1] = _ramp.green[i];
    texels[i * 3 + 2] = _ramp.blue[i];
    gamma_identity = gamma_identity && unchanged(_ramp.red[i], i) && unchanged(_ramp.green[i], i) && unchanged(_ramp.blue[i], i);
  }
  glTextureSubImage2D(gamma_texture, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, texels);
}

// Runs in a fixed order: resolve the samples, record, move the picture to the front texture, then
// draw it to the window. Each step reads what the one before it wrote.
gfx_result_e gl_device_c::Present()
{
  if (in_scene)
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  const GLsizei width = GLsizei(parameters.back_buffer_width), height = GLsizei(parameters.back_buffer_height);
  if (samples) {
    // The scissor test also cuts blits, so a rectangle left from drawing would resolve only part
    // of the picture.
    glDisable(GL_SCISSOR_TEST);
    glBlitNamedFramebuffer(multisample_framebuffer, resolve_framebuffer, 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
  }
  // Comes after the resolve, so the texture is complete, and before the trade, after which
  // back_texture names the older picture.
  if (gl_frame_recorder_c* recorder = GlFrameRecorder())
    recorder->Present(back_texture->GetStore().GetName());
  // With copy, present_framebuffer stays on the back texture for good, as CreateBackBuffer
  // attached it. Both textures have the same size and format, so the copy needs no conversion.
  if (parameters.swap_effect == gfx_swap_effect_e::copy) {
    // The back buffer keeps its picture: the front buffer gets a copy.
    glCopyImageSubData(back_texture->GetStore().GetName(), GL_TEXTURE_2D, 0, 0, 0, 0, front_texture, GL_TEXTURE_2D, 0, 0, 0, 0,
                       width, height, 1);
  } else {
    // The back buffer's contents are undefined after a present: the two
    // buffers trade places instead of a full-screen copy every frame.
    back_texture->GetStore().ExchangeName(front_texture);
    // ExchangeName leaves the finished picture in front_texture and the old front texture in the
    // back buffer's store. Framebuffers hold on to the textures themselves, not to these
    // variables, so both must be attached anew.
    glNamedFramebufferTexture(present_framebuffer, GL_COLOR_ATTACHMENT0, front_texture, 0);
    if (samples)
      glNamedFramebufferTexture(resolve_framebuffer, GL_COLOR_ATTACHMENT0, back_texture->GetStore().GetName(), 0);
  }

  // Asked for at each present because the window may have changed size since the back buffer was
  // made; the picture is then stretched to fit.
  int window_width = 0, window_height = 0;
  SDL_GL_GetDrawableSize(context->GetWindow(), &window_width, &window_height);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The destination's y runs from window_height down to 0, so source row 0 lands on the window's
  // top row. Equal sizes copy texel for texel; 640 x 480 into 1280 x 960 is filtered.
  if (gamma_identity) {
    // The window shows row 0 at the bottom: the image is turned over.
    glBlitNamedFramebuffer(present_framebuffer, 0, 0, 0, width, height, 0, window_height, window_width, 0, GL_COLOR_BUFFER_BIT,
                           width == window_width && height == window_height ? GL_NEAREST : GL_LINEAR);
  } else {
    // The ramp pass is an ordinary draw and would be blended, tested, culled or drawn as lines by
    // whatever the last draw left set.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, window_width, window_height);
    // The present program turns the image over, and the default origin
    // keeps its triangle in place.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glUseProgram(present_program);
    glBindTextureUnit(0, front_texture);
    // A sampler object overrides the texture's own parameters, so those left from drawing are
    // taken off both units.
    glBindSampler(0, 0);
    glBindTextureUnit(1, gamma_texture);
    glBindSampler(1, 0);
    // The vertex shader needs no attributes, but a core profile refuses to draw without a vertex
    // array bound.
    glBindVertexArray(present_vertex_array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  SDL_GL_SwapWindow(context->GetWindow());
  // Puts back the upper-left origin that the ramp pass changed; without this the next frame would
  // be drawn upside down.
  GlApplyConventions();
  return gfx_result_e::ok;
}

// Reads the picture of the last Present at the back buffer's size, before the gamma ramp, which is
// applied only on the way to the window.
gfx_result_e gl_device_c::GetFrontBufferData(gfx_surface_c& _destination)
{
  auto* surface = dynamic_cast<gl_surface_c*>(&_destination);
  const gfx_surface_desc_t desc = _destination.GetDesc();
  // The destination may be larger than the back buffer but not smaller, and must have memory of
  // its own to write to.
  if (!surface || !surface->GetMemory() || desc.format != gfx_format_e::a8r8g8b8 ||
      desc.width < parameters.back_buffer_width || desc.height < parameters.back_buffer_height)
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  // Errors of earlier calls are not this read's: only its own make it fail.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The size of the whole destination, given to GL as the limit of what it may write.
  const uint size = GfxFormatLevelSize(desc.format, desc.width, desc.height);
  // Makes rows start at the destination's own pitch. An 800-texel row read into a surface 1024
  // wide is followed by 224 untouched texels, and the picture lies in the top-left corner.
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(desc.width));
  glGetTextureSubImage(front_texture, 0, 0, 0, 0, GLsizei(parameters.back_buffer_width), GLsizei(parameters.back_buffer_height), 1,
                       GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GLsizei(size), surface->GetMemory());
  // Pack state belongs to the context and would skew later reads if left set.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return glGetError() == GL_NO_ERROR ? gfx_result_e::ok : gfx_result_e::fail;
}

// ---------------------------------------------------------------------------
// Resources

gfx_result_e gl_device_c::CreateVertexBuffer(uint _size, uint _usage, gfx_pool_e _pool, std::shared_ptr<gfx_vertex_buffer_c>& _buffer)
{
  if (_size == 0)
    return gfx_result_e::invalid_call;
  // A size of zero is a caller's mistake, while one past the limit is reported as a lack of
  // memory. _buffer is left alone in both cases.
  if (_size > gfx_max_buffer_size)
    return gfx_result_e::out_of_memory;
  context->MakeCurrent();
  _buffer = std::make_shared<gl_vertex_buffer_c>(context, _size, _usage, _pool);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreateIndexBuffer(uint _size, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_index_buffer_c>& _buffer)
{
  if (_size == 0 || (_format != gfx_format_e::index16 && _format != gfx_format_e::index32))
    return gfx_result_e::invalid_call;
  if (_size > gfx_max_buffer_size)
    return gfx_result_e::out_of_memory;
  context->MakeCurrent();
  _buffer = std::make_shared<gl_index_buffer_c>(_format, context, _size, _usage, _pool);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreateTexture(uint _width, uint _height, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_texture_c>& _texture)
{
  if (_width == 0 || _height == 0 || _width > caps.max_texture_width || _height > caps.max_texture_height)
    return gfx_result_e::invalid_call;
  // Render targets must lie in the default pool and have a format that can be drawn to.
  if ((_usage & gfx_usage_render_target) && (!GlIsRenderTargetFormat(_format) || _pool != gfx_pool_e::default_pool))
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  auto texture = std::make_shared<gl_texture_c>(context, false, _width, _height, _levels, _usage, _format, _pool);
  // The arguments passed the checks but the storage could not be made, hence a different result
  // from invalid_call. _texture is written only on success.
  if (!texture->GetStore().Valid())
    return gfx_result_e::not_available;
  _texture = std::move(texture);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreateCubeTexture(uint _edge, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_cube_texture_c>& _texture)
{
  // Cube textures cannot be render targets here, and the edge is held to the width limit of plain
  // textures.
  if (_edge == 0 || _edge > caps.max_texture_width || (_usage & gfx_usage_render_target))
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  auto texture = std::make_shared<gl_cube_texture_c>(context, true, _edge, _edge, _levels, _usage, _format, _pool);
  if (!texture->GetStore().Valid())
    return gfx_result_e::not_available;
  _texture = std::move(texture);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreateOffscreenPlainSurface(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_surface_c>& _surface)
{
  if (_width == 0 || _height == 0 || GfxFormatBitsPerPixel(_format) == 0 || GfxFormatIsDepthStencil(_format))
    return gfx_result_e::invalid_call;
  // Made without a context, unlike a texture, so none is made current here.
  _surface = std::make_shared<gl_surface_c>(_width, _height, _format, _pool);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreateVertexDeclaration(const std::vector<gfx_vertex_element_t>& _elements, std::shared_ptr<gfx_vertex_declaration_c>& _declaration)
{
  // One unusable element refuses the whole declaration: its stream must be in range and its type
  // must have a GL attribute format, which a size of 0 denies. An empty list passes.
  for (const gfx_vertex_element_t& element : _elements)
    if (element.stream >= gfx_max_streams || GlAttributeFormat(element.type).size == 0)
      return gfx_result_e::invalid_call;
  _declaration = std::make_shared<gl_vertex_declaration_c>(_elements);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::GetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c>& _surface)
{
  if (_index >= caps.num_simultaneous_rts)
    return gfx_result_e::invalid_call;
  // An empty slot also sets the caller's pointer to null, along with the result not_available.
  _surface = state.render_targets[_index];
  return _surface ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e gl_device_c::SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface)
{
  auto* surface = dynamic_cast<gl_surface_c*>(_surface.get());
  // A surface must come from this backend and have a texture store behind it. Null passes this
  // test, and state decides whether that slot may be empty.
  if (_surface && (!surface || !surface->GetStore()))
    return gfx_result_e::invalid_call;
  return state.SetRenderTarget(_index, std::move(_surface), caps.num_simultaneous_rts);
}

// ---------------------------------------------------------------------------
// States



gfx_result_e gl_device_c::SetTexture(uint _stage, std::shared_ptr<gfx_base_texture_c> _texture)
{
  // Null is accepted and clears the stage; a texture without a GL store is refused before it can
  // reach a draw.
  if (_stage >= gfx_max_samplers || (_texture && !GlTextureStore(_texture.get())))
    return gfx_result_e::invalid_call;
  state.textures[_stage] = std::move(_texture);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::SetMaterial(const gfx_material_t& _material)
{
  state.material = _material;
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride)
{
  // The cast refuses buffers of another backend, and null passes. The stream, offset and stride go
  // on to state, whose answer is returned.
  if (_buffer && !dynamic_cast<gl_vertex_buffer_c*>(_buffer.get()))
    return gfx_result_e::invalid_call;
  return state.SetStreamSource(_stream, std::move(_buffer), _offset, _stride);
}

gfx_result_e gl_device_c::SetIndices(std::shared_ptr<gfx_index_buffer_c> _buffer)
{
  if (_buffer && !dynamic_cast<gl_index_buffer_c*>(_buffer.get()))
    return gfx_result_e::invalid_call;
  state.indices = std::move(_buffer);
  return gfx_result_e::ok;
}

// ---------------------------------------------------------------------------
// Programmable stages

gfx_result_e gl_device_c::CreateVertexShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_vertex_shader_c>& _shader)
{
  // The version limit does not hold for a behaviour that GfxRunsAnyVertexShader accepts. Pixel
  // shaders have no such exception.
  if (_code.kind != gfx_shader_kind_e::vertex || (_code.version > caps.vertex_shader_version && !GfxRunsAnyVertexShader(behaviour)))
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  std::string log;
  std::shared_ptr<gfx_vertex_shader_c> shader = programs->CreateVertexShader(_code.source, log);
  // The build log is dropped, so a source that does not build looks to the caller like any other
  // invalid call, with _shader unchanged.
  if (!shader)
    return gfx_result_e::invalid_call;
  _shader = std::move(shader);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::CreatePixelShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_pixel_shader_c>& _shader)
{
  if (_code.kind != gfx_shader_kind_e::pixel || _code.version > caps.pixel_shader_version)
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  std::string log;
  std::shared_ptr<gfx_pixel_shader_c> shader = programs->CreatePixelShader(_code.source, log);
  if (!shader)
    return gfx_result_e::invalid_call;
  _shader = std::move(shader);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::SetVertexShader(std::shared_ptr<gfx_vertex_shader_c> _shader)
{
  // Null is valid and unsets the shader; an object of another backend is refused and the current
  // one stays.
  if (_shader && !dynamic_cast<gl_vertex_shader_c*>(_shader.get()))
    return gfx_result_e::invalid_call;
  state.vertex_shader = std::move(_shader);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::SetPixelShader(std::shared_ptr<gfx_pixel_shader_c> _shader)
{
  if (_shader && !dynamic_cast<gl_pixel_shader_c*>(_shader.get()))
    return gfx_result_e::invalid_call;
  state.pixel_shader = std::move(_shader);
  return gfx_result_e::ok;
}
