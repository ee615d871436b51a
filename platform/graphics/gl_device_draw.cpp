// Drawing of the OpenGL device: bringing GL in line with the device state,
// clears and draw calls.

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/gl_frame_recorder.h"

#include <algorithm>

// Brings OpenGL in line with the device's stored state just before it clears or draws, so setting
// a state elsewhere costs no GL call here. Every draw goes through PrepareDraw, which sets vertex
// input, targets, raster state and textures and then picks the program; Clear sets the targets
// alone and issues its own scissor and masks. The target step comes before any colour mask, since
// it chooses draw_buffer, the attachment index that masks and colour clears use. Calls are handed
// to the frame recorder after the state is set and before GL runs them, because the recorder reads
// its data back from GL.
void gl_device_c::ApplyTargets()
{
  auto* surface = static_cast<gl_surface_c*>(state.render_targets[0].get());
  if (samples && state.render_targets[0] == back_surface) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, multisample_framebuffer);
    return;
  }
  gl_texture_store_c* store = surface->GetStore();
  gl_texture_store_c& back = back_texture->GetStore();
  // A texture of the back buffer's size and format (the glow buffer) goes
  // beside the back buffer instead of in its place: draws that switch
  // between the two then keep one framebuffer, and a software rasteriser
  // need not finish its scene at every switch. Colour masks pick the
  // attachment that is written.
  const bool beside = !samples && store != &back && !store->IsCube() && surface->GetLevel() == 0 &&
                      store->GetFormat() == back.GetFormat() &&
                      store->GetLevelDesc(0).width == parameters.back_buffer_width &&
                      store->GetLevelDesc(0).height == parameters.back_buffer_height;
  // A draw that reads the texture beside the back buffer takes it off:
  // a texture attached to the framebuffer is not sampled.
  bool sampled = false;
  // The search runs when a texture sits beside the back buffer and the new target is not itself
  // such a texture. One stage bound to that texture is enough to force the detach below.
  for (uint i = 0; i < gfx_max_texture_stages && beside_texture != 0 && !beside; ++i) {
    const gl_texture_store_c* bound = state.textures[i] ? GlTextureStore(state.textures[i].get()) : nullptr;
    sampled = sampled || (bound != nullptr && bound->GetName() == beside_texture);
  }
  // Two cases keep the shared framebuffer: the target goes beside the back buffer, or it is the
  // back buffer while a texture stays beside it unread. Going glow, back, glow thus changes
  // draw_buffer from 1 to 0 to 1 and attaches nothing new.
  if (beside || (store == &back && beside_texture != 0 && !sampled)) {
    // Attachment 0 may still hold another target from the path at the end of this method, so the
    // back buffer is put back first.
    if (back.GetName() != attached_texture || attached_face != 0 || attached_level != 0) {
      glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, back.GetName(), 0);
      attached_texture = back.GetName();
      attached_face = attached_level = 0;
    }
    if (beside && store->GetName() != beside_texture) {
      glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT1, store->GetName(), 0);
      // The list of two draw buffers is set when the second attachment first appears. Swapping one
      // beside texture for another keeps the list, and DetachBesideTexture shrinks it again.
      if (beside_texture == 0) {
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glNamedFramebufferDrawBuffers(framebuffer, 2, buffers);
      }
      beside_texture = store->GetName();
      beside_surface = state.render_targets[0];
    }
    draw_buffer = beside ? 1 : 0;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    return;
  }
  // From here on the target has the framebuffer to itself. A leftover second attachment would
  // still be bound while a draw samples it, and if smaller would cut the drawable area to what
  // both attachments share.
  DetachBesideTexture();
  draw_buffer = 0;
  // Name, face and level together identify what attachment 0 holds; the attach call is skipped
  // when all three match. Any code that changes the attachment must update all three.
  if (store->GetName() != attached_texture || surface->GetFace() != attached_face || surface->GetLevel() != attached_level) {
    // A cube face is attached as a single layer, with the face as layer number.
    // glNamedFramebufferTexture on a cube map would attach all six faces as a layered target.
    if (store->IsCube())
      glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, store->GetName(), GLint(surface->GetLevel()), GLint(surface->GetFace()));
    else
      glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, store->GetName(), GLint(surface->GetLevel()));
    attached_texture = store->GetName();
    attached_face = surface->GetFace();
    attached_level = surface->GetLevel();
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

// Returns the framebuffer to one attachment and one draw buffer. The texture name and the held
// surface are dropped together, so beside_texture == 0 can stand for "nothing attached"
// everywhere; with nothing attached the call does nothing.
void gl_device_c::DetachBesideTexture()
{
  if (beside_texture == 0)
    return;
  glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT1, 0, 0);
  glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
  beside_texture = 0;
  beside_surface.reset();
}

void gl_device_c::ApplyColorMask(bool _red, bool _green, bool _blue, bool _alpha)
{
  // Only the attachment the draw is for is written.
  glColorMaski(GLuint(draw_buffer), _red, _green, _blue, _alpha);
  // With two attachments, 1 - draw_buffer is the other one: drawing to the glow buffer (1) shuts
  // off the back buffer (0), and the reverse. Masks are kept per draw buffer, so both have to be
  // set each time.
  if (beside_texture != 0)
    glColorMaski(GLuint(1 - draw_buffer), GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

// Sets everything anew from the device state and does not rely on what GL held before. That is why
// Clear can leave its scissor and write masks behind. It must run after ApplyTargets, since the
// colour mask at the end depends on draw_buffer.
void gl_device_c::ApplyRasterState()
{
  const gfx_viewport_t& v = state.viewport;
  glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
  glDepthRangef(v.min_z, v.max_z);

  if (state.Render(gfx_rs_e::scissor_test_enable)) {
    const gfx_rect_t& r = state.scissor;
    glEnable(GL_SCISSOR_TEST);
    // GL rejects a negative size, so an inverted rectangle becomes an empty one: left 30 and right
    // 10 give width 0, and nothing is drawn. The rectangle's top is passed as GL's y without
    // flipping.
    glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }

  GLenum face;
  if (GlCullFace(state.Render(gfx_rs_e::cull_mode), face)) {
    glEnable(GL_CULL_FACE);
    glCullFace(face);
  } else {
    glDisable(GL_CULL_FACE);
  }
  const uint32 fill = state.Render(gfx_rs_e::fill_mode);
  glPolygonMode(GL_FRONT_AND_BACK, fill == uint32(gfx_fill_e::point) ? GL_POINT : fill == uint32(gfx_fill_e::wireframe) ? GL_LINE : GL_FILL);

  // W-buffering is not offered; a request for it gets the z-buffer.
  if (depth_buffer && state.Render(gfx_rs_e::z_enable) != uint32(gfx_zbuffer_e::off)) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GlCompareFunction(state.Render(gfx_rs_e::z_func)));
    glDepthMask(state.Render(gfx_rs_e::z_write_enable) ? GL_TRUE : GL_FALSE);
  } else {
    // With the depth test off GL writes no depth either, so the depth mask can keep its old value.
    glDisable(GL_DEPTH_TEST);
  }

  // Stencil bits exist only in the d24s8 format; with any other depth format the stencil states
  // are ignored here, and Clear refuses a stencil clear by the same test.
  const bool stencil_buffer = depth_buffer && parameters.auto_depth_stencil_format == gfx_format_e::d24s8;
  if (stencil_buffer && state.Render(gfx_rs_e::stencil_enable)) {
    glEnable(GL_STENCIL_TEST);
    // GL would clamp a reference that is too large, while this keeps the low eight bits: 0x100
    // becomes 0 and not 255.
    const GLint ref = GLint(state.Render(gfx_rs_e::stencil_ref) & 0xFF);
    const GLuint mask = state.Render(gfx_rs_e::stencil_mask);
    glStencilFuncSeparate(GL_FRONT, GlCompareFunction(state.Render(gfx_rs_e::stencil_func)), ref, mask);
    glStencilOpSeparate(GL_FRONT, GlStencilOperation(state.Render(gfx_rs_e::stencil_fail)),
                        GlStencilOperation(state.Render(gfx_rs_e::stencil_z_fail)), GlStencilOperation(state.Render(gfx_rs_e::stencil_pass)));
    // Counter-clockwise faces are GL's back faces.
    if (state.Render(gfx_rs_e::two_sided_stencil_mode)) {
      glStencilFuncSeparate(GL_BACK, GlCompareFunction(state.Render(gfx_rs_e::ccw_stencil_func)), ref, mask);
      glStencilOpSeparate(GL_BACK, GlStencilOperation(state.Render(gfx_rs_e::ccw_stencil_fail)),
                          GlStencilOperation(state.Render(gfx_rs_e::ccw_stencil_z_fail)),
                          GlStencilOperation(state.Render(gfx_rs_e::ccw_stencil_pass)));
    } else {
      // GL keeps separate stencil state for back faces, so one-sided mode has to copy the front
      // settings; otherwise values from an earlier two-sided draw would still apply.
      glStencilFuncSeparate(GL_BACK, GlCompareFunction(state.Render(gfx_rs_e::stencil_func)), ref, mask);
      glStencilOpSeparate(GL_BACK, GlStencilOperation(state.Render(gfx_rs_e::stencil_fail)),
                          GlStencilOperation(state.Render(gfx_rs_e::stencil_z_fail)), GlStencilOperation(state.Render(gfx_rs_e::stencil_pass)));
    }
    glStencilMask(state.Render(gfx_rs_e::stencil_write_mask));
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  if (state.Render(gfx_rs_e::alpha_blend_enable)) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GlBlendFactor(state.Render(gfx_rs_e::src_blend)), GlBlendFactor(state.Render(gfx_rs_e::dest_blend)));
  } else {
    glDisable(GL_BLEND);
  }
  const uint32 mask = state.Render(gfx_rs_e::color_write_enable);
  ApplyColorMask((mask & gfx_color_write_red) != 0, (mask & gfx_color_write_green) != 0, (mask & gfx_color_write_blue) != 0,
                 (mask & gfx_color_write_alpha) != 0);
}

// Gives each stage two texture units, i for a 2D texture and gl_cube_unit_base + i for a cube map,
// and reports in _kinds which is filled: 0 none, 1 2D, 2 cube. The unit not in use is bound to 0,
// so a texture of an earlier draw does not linger there. PrepareDraw passes the kinds on to the
// program choice.
void gl_device_c::ApplyTextures(int _kinds[gfx_max_texture_stages])
{
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    gl_texture_store_c* store = state.textures[i] ? GlTextureStore(state.textures[i].get()) : nullptr;
    _kinds[i] = store ? (store->IsCube() ? 2 : 1) : 0;
    glBindTextureUnit(i, store && !store->IsCube() ? store->GetName() : 0);
    glBindTextureUnit(gl_cube_unit_base + i, store && store->IsCube() ? store->GetName() : 0);
    if (!store)
      continue;
    // The base level is set through the texture store and not the sampler object, so it has to
    // follow the stage's state at each draw.
    store->SetBaseLevel(state.Sampler(i, gfx_samp_e::max_mip_level));
    const GLuint sampler = samplers[i];
    const uint32 min = state.Sampler(i, gfx_samp_e::min_filter);
    const uint32 mag = state.Sampler(i, gfx_samp_e::mag_filter);
    const uint32 mip = state.Sampler(i, gfx_samp_e::mip_filter);
    const bool min_linear = min == uint32(gfx_filter_e::linear) || min == uint32(gfx_filter_e::anisotropic);
    GLenum min_filter;
    // GL folds the filter within a level and the filter between levels into one value. Anisotropic
    // counts as linear within a level, so anisotropic with mip point on a texture of several
    // levels gives GL_LINEAR_MIPMAP_NEAREST. A single level needs no mip filter.
    if (mip == uint32(gfx_filter_e::none) || store->GetLevelCount() == 1)
      min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
    else if (mip == uint32(gfx_filter_e::point))
      min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
      min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min_filter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag == uint32(gfx_filter_e::point) ? GL_NEAREST : GL_LINEAR);
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires bounds in order. A
    // request of 16 with a limit of 8 gives 8, and a request of 0 gives 1. Other filters write 1
    // to undo an earlier setting, since the sampler object keeps its values.
    const float anisotropy = min == uint32(gfx_filter_e::anisotropic)
                               ? float(std::clamp<uint32>(state.Sampler(i, gfx_samp_e::max_anisotropy), 1, std::max(1u, caps.max_anisotropy)))
                               : 1.0f;
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GlAddressMode(state.Sampler(i, gfx_samp_e::address_u))));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GlAddressMode(state.Sampler(i, gfx_samp_e::address_v))));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GlAddressMode(state.Sampler(i, gfx_samp_e::address_w))));
    float border[4];
    GlUnpackColor(state.Sampler(i, gfx_samp_e::border_color), border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(state.Sampler(i, gfx_samp_e::mip_map_lod_bias)));
    // Both units of the stage share one sampler object, so the settings hold whichever kind of
    // texture is bound.
    glBindSampler(i, sampler);
    glBindSampler(gl_cube_unit_base + i, sampler);
  }
}

// Describes the vertex layout to GL from the FVF code or, when that is 0, from the declaration.
// Returns false when there is neither, or when a stream that the layout reads has no buffer; the
// vertex array may then be partly changed, which the next successful call overwrites. What it
// finds goes into _inputs for the program choice.
bool gl_device_c::ApplyVertexInput(gl_vertex_inputs_t& _inputs, GLuint _user_buffer, uint _user_stride)
{
  const std::vector<gfx_vertex_element_t> fvf_elements = state.fvf ? GfxFvfElements(state.fvf) : std::vector<gfx_vertex_element_t>();
  const std::vector<gfx_vertex_element_t>* elements = &fvf_elements;
  if (!state.fvf) {
    if (!state.declaration)
      return false;
    elements = &state.declaration->GetElements();
  }
  bool used[gl_attribute_count] = {};
  bool streams[gfx_max_streams] = {};
  _inputs = {};
  for (const gfx_vertex_element_t& element : *elements) {
    const int location = GlAttributeLocation(element.usage, element.usage_index);
    const gl_attribute_format_t format = GlAttributeFormat(element.type);
    // An element without a location, a known format or a valid stream is skipped before its stream
    // is marked, so it does not make a buffer necessary.
    if (location < 0 || format.size == 0 || element.stream >= gfx_max_streams)
      continue;
    if (element.usage == gfx_decl_usage_e::position_t)
      _inputs.screen_space = true;
    // GL_BGRA is passed to GL in place of a component count and is a large enum value, so the real
    // count of 4 is stored instead.
    _inputs.size[location] = uint8(format.size == GL_BGRA ? 4 : format.size);
    used[location] = true;
    streams[element.stream] = true;
    glVertexArrayAttribFormat(vertex_array, GLuint(location), format.size, format.type, format.normalized, element.offset);
    // Stream numbers serve directly as GL binding indices; the loop below attaches the buffers
    // under the same numbers.
    glVertexArrayAttribBinding(vertex_array, GLuint(location), element.stream);
  }
  for (uint i = 0; i < gfx_max_streams; ++i) {
    if (!streams[i])
      continue;
    const gfx_stream_t& stream = state.streams[i];
    // Vertices passed by DrawPrimitiveUP replace whatever stream 0 holds and start at offset 0.
    // Other streams that the layout reads still need their own buffers.
    if (i == 0 && _user_buffer) {
      glVertexArrayVertexBuffer(vertex_array, 0, _user_buffer, 0, GLsizei(_user_stride));
      continue;
    }
    if (!stream.buffer)
      return false;
    glVertexArrayVertexBuffer(vertex_array, i, static_cast<gl_vertex_buffer_c*>(stream.buffer.get())->GetStore().GetName(),
                              GLintptr(stream.offset), GLsizei(stream.stride));
  }
  // The same vertex array serves all draws, so attributes left on by an earlier layout must be
  // turned off. A disabled attribute takes GL's current value, which is what makes the default
  // colours below work.
  for (int location = 0; location < gl_attribute_count; ++location) {
    if (used[location])
      glEnableVertexArrayAttrib(vertex_array, GLuint(location));
    else
      glDisableVertexArrayAttrib(vertex_array, GLuint(location));
  }
  // Without a colour in the vertex, diffuse is white and specular black.
  glVertexAttrib4f(gl_location_color0, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(gl_location_color1, 0.0f, 0.0f, 0.0f, 0.0f);
  const GLuint index_buffer = state.indices ? static_cast<gl_index_buffer_c*>(state.indices.get())->GetStore().GetName() : 0;
  glVertexArrayElementBuffer(vertex_array, index_buffer);
  glBindVertexArray(vertex_array);
  return true;
}

// Vertex input goes first because it can fail before targets and raster state are touched. A false
// result, also from the program cache, means the caller must not draw.
bool gl_device_c::PrepareDraw(gfx_primitive_e _type, GLuint _user_buffer, uint _user_stride)
{
  if (!in_scene)
    return false;
  context->MakeCurrent();
  gl_vertex_inputs_t inputs;
  if (!ApplyVertexInput(inputs, _user_buffer, _user_stride))
    return false;
  // Set after ApplyVertexInput, which resets the whole of inputs.
  inputs.points = _type == gfx_primitive_e::point_list;
  ApplyTargets();
  ApplyRasterState();
  int kinds[gfx_max_texture_stages];
  ApplyTextures(kinds);
  return programs->Use(state, inputs, kinds);
}

gfx_result_e gl_device_c::Clear(uint _flags, uint32 _color, float _z, uint _stencil)
{
  const bool stencil_buffer = depth_buffer && parameters.auto_depth_stencil_format == gfx_format_e::d24s8;
  if (((_flags & gfx_clear_zbuffer) && !depth_buffer) || ((_flags & gfx_clear_stencil) && !stencil_buffer))
    return gfx_result_e::invalid_call;
  context->MakeCurrent();
  ApplyTargets();
  // Only the viewport is cleared, and within it only the scissor rectangle
  // while the scissor test is on; write masks do not apply.
  const gfx_viewport_t& v = state.viewport;
  // A viewport of 640x480 at the origin with a scissor from (100, 50) to (300, 700) leaves (100,
  // 50) to (300, 480), passed to GL as origin 100, 50 and size 200x430.
  int left = int(v.x), top = int(v.y), right = int(v.x + v.width), bottom = int(v.y + v.height);
  if (state.Render(gfx_rs_e::scissor_test_enable)) {
    left = std::max(left, state.scissor.left);
    top = std::max(top, state.scissor.top);
    right = std::min(right, state.scissor.right);
    bottom = std::min(bottom, state.scissor.bottom);
  }
  // An empty area is a successful clear of nothing, and the recorder is not told of it.
  if (left >= right || top >= bottom)
    return gfx_result_e::ok;
  // GL clears ignore the viewport but obey the scissor, so the scissor test is switched on even
  // when the device state has it off.
  glEnable(GL_SCISSOR_TEST);
  glScissor(left, top, right - left, bottom - top);
  float rgba[4];
  GlUnpackColor(_color, rgba);
  const GLfloat depth = std::clamp(_z, 0.0f, 1.0f);
  const GLint stencil = GLint(_stencil & 0xFF);
  // This has to follow ApplyTargets: the recorder finds the target by asking which framebuffer is
  // bound for drawing.
  if (gl_frame_recorder_c* recorder = GlFrameRecorder(); recorder && recorder->Recording()) {
    const GLint box[4] = {left, top, right - left, bottom - top};
    recorder->Clear(_flags & (gfx_clear_target | gfx_clear_zbuffer | gfx_clear_stencil), rgba, depth, stencil, draw_buffer, box);
  }
  if (_flags & gfx_clear_target) {
    // GL clears obey the write masks, so they are opened first. The attachment that is not the
    // target stays masked, and the clear names draw_buffer alone.
    ApplyColorMask(true, true, true, true);
    glClearBufferfv(GL_COLOR, GLint(draw_buffer), rgba);
  }
  if (_flags & (gfx_clear_zbuffer | gfx_clear_stencil)) {
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    if ((_flags & gfx_clear_zbuffer) && (_flags & gfx_clear_stencil))
      glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    else if (_flags & gfx_clear_zbuffer)
      glClearBufferfv(GL_DEPTH, 0, &depth);
    else
      glClearBufferiv(GL_STENCIL, 0, &stencil);
  }
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::DrawPrimitive(gfx_primitive_e _type, uint _start_vertex, uint _primitive_count)
{
  if (!PrepareDraw(_type))
    return gfx_result_e::invalid_call;
  gl_recorded_call_t call;
  call.mode = GlPrimitiveMode(_type);
  call.first = GLint(_start_vertex);
  call.count = GLsizei(GfxPrimitiveVertexCount(_type, _primitive_count));
  Record(call);
  glDrawArrays(call.mode, call.first, call.count);
  return gfx_result_e::ok;
}

// The two unnamed arguments are not used; the GL call below takes no vertex range.
gfx_result_e gl_device_c::DrawIndexedPrimitive(gfx_primitive_e _type, int _base_vertex, uint, uint, uint _start_index, uint _primitive_count)
{
  if (!state.indices || !PrepareDraw(_type))
    return gfx_result_e::invalid_call;
  const bool wide = state.indices->GetFormat() == gfx_format_e::index32;
  // GL wants the offset into the index buffer in bytes: start index 6 is byte 12 with 16-bit
  // indices and byte 24 with 32-bit ones. The cast comes before the multiplication so that it is
  // done in pointer width.
  const uintptr_t offset = uintptr_t(_start_index) * (wide ? 4 : 2);
  gl_recorded_call_t call;
  call.indexed = true;
  call.mode = GlPrimitiveMode(_type);
  call.count = GLsizei(GfxPrimitiveVertexCount(_type, _primitive_count));
  call.index_type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  call.index_offset = offset;
  call.base_vertex = _base_vertex;
  Record(call);
  glDrawElementsBaseVertex(call.mode, call.count, call.index_type, reinterpret_cast<const void*>(offset), _base_vertex);
  return gfx_result_e::ok;
}

gfx_result_e gl_device_c::DrawPrimitiveUP(gfx_primitive_e _type, uint _primitive_count, const void* _data, uint _stride)
{
  // The scene is checked here as well as in PrepareDraw, because a call with no vertices skips
  // PrepareDraw and would otherwise succeed outside a scene. These early returns leave stream 0 as
  // it was.
  if (!_data || _stride == 0 || !in_scene)
    return gfx_result_e::invalid_call;
  const uint vertices = GfxPrimitiveVertexCount(_type, _primitive_count);
  gfx_result_e result = gfx_result_e::ok;
  if (vertices) {
    context->MakeCurrent();
    // Each call gives the buffer new storage of the exact size, so earlier draws still waiting in
    // GL keep the vertices they were issued with.
    glNamedBufferData(user_buffer, GLsizeiptr(size_t(vertices) * _stride), _data, GL_STREAM_DRAW);
    // The recorder sends a buffer once per name and then skips it, so it has to be told that this
    // one has new contents under the same name.
    if (gl_frame_recorder_c* recorder = GlFrameRecorder())
      recorder->BufferWritten(user_buffer);
    if (PrepareDraw(_type, user_buffer, _stride)) {
      gl_recorded_call_t call;
      call.mode = GlPrimitiveMode(_type);
      call.count = GLsizei(vertices);
      Record(call);
      glDrawArrays(call.mode, 0, call.count);
    } else {
      result = gfx_result_e::invalid_call;
    }
  }
  // The user's vertices stood in for stream 0; afterwards it is unset.
  state.streams[0] = {};
  return result;
}

// Must be called between PrepareDraw and the GL draw: the recorder reads program, bindings and
// uniforms from GL's current state and takes from _call what GL does not keep, such as mode and
// counts.
void gl_device_c::Record(const gl_recorded_call_t& _call) const
{
  if (gl_frame_recorder_c* recorder = GlFrameRecorder(); recorder && recorder->Recording())
    recorder->Draw(state, _call);
}
