// Frames through the renderer beside a plain OpenGL program drawing the
// same picture, in one run, on the same GL (llvmpipe when headless):
//  - a frame of a lit, textured sphere of 100352 triangles at 800 x 600,
//    the plain program drawing it from one interleaved buffer with the same
//    per-vertex light and the same trilinear filtering;
//  - the empty frame (clear and present);
//  - start-up to the first presented frame.
// Each renderer benchmark reports "plain_ratio": its frame rate as a share
// of the plain program's, measured just before it, and the frame benchmarks
// "mean_colour", which must agree between the two. Both draw off screen and
// copy the frame to the window.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/texture_image.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_program.h"
#include "renderer/d3d_renderer.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/texture_def.h"

namespace {

// Both programs size their window, off-screen buffer and projection from these, so the two frames
// hold the same number of pixels.
constexpr int width = 800, height = 600;
constexpr int rings = 224, segments = 224;  // 2 x 224 x 224 = 100352 triangles
constexpr float distance = 5.0f, near_clip = 0.1f, far_clip = 100.0f;

// Seconds per iteration of the plain program's benchmarks, by name.
double plain_seconds[3] = {};
// Picks the slot of plain_seconds: the plain benchmark of a kind writes it and the renderer
// benchmark of the same kind reads it.
enum plain_e { plain_sphere, plain_empty, plain_startup };

// A ratio of frame rates is the inverse ratio of times: 2 ms for the plain program against 4 ms
// here gives 0.5. The counter is left out while the slot is still zero, as when a filter has left
// the plain benchmark out.
void ReportRatio(benchmark::State& _state, plain_e _plain, double _seconds)
{
  if (plain_seconds[_plain] > 0.0 && _seconds > 0.0)
    _state.counters["plain_ratio"] = plain_seconds[_plain] / _seconds;
}

// Times whole iterations with a clock of our own, so the ratio compares
// like with like.
class stopwatch_c {
public:
  void Start() { start = std::chrono::steady_clock::now(); }
  // Adds to the total, so the time between a Stop and the next Start is not counted.
  void Stop() { total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
  // Zero when nothing ran, which ReportRatio takes as no measurement.
  double PerIteration(const benchmark::State& _state) const
  {
    return _state.iterations() ? total / double(_state.iterations()) : 0.0;
  }

private:
  std::chrono::steady_clock::time_point start;
  double total = 0.0;
};

// Eight floats without padding, 32 bytes: position at byte 0, normal at 12, uv at 24. BuildScene
// computes its attribute offsets from this layout, so a change of the order or the types has to be
// made there too.
struct sphere_vertex_t {
  float position[3];
  float normal[3];
  float uv[2];
};

// Appends a unit sphere around the origin to both vectors. The indices count from zero, so the
// vectors must come in empty.
void BuildSphere(std::vector<sphere_vertex_t>& _vertices, std::vector<uint32>& _indices)
{
  // Both loops include their upper bound: 225 x 225 = 50625 vertices. The last column lies on the
  // first but carries u = 8 instead of 0; with shared vertices the last strip of triangles would
  // run the texture backwards from 7.96 to 0.
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const float theta = std::numbers::pi_v<float> * float(r) / rings;
      const float phi = 2.0f * std::numbers::pi_v<float> * float(s) / segments;
      // With radius 1 and its centre at the origin, a point of the sphere is also its normal, so
      // this vector serves as both.
      const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      _vertices.push_back({{n[0], n[1], n[2]}, {n[0], n[1], n[2]}, {float(s) / segments * 8.0f, float(r) / rings * 4.0f}});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // A row holds segments + 1 = 225 vertices, so b lies directly below a in the next ring: r =
      // 1, s = 0 gives a = 225 and b = 450.
      const uint32 a = uint32(r * (segments + 1) + s), b = a + segments + 1;
      // Clockwise seen from outside, the renderer's front faces.
      _indices.insert(_indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
}

// A 256 x 256 checker of 16-pixel cells.
image_c Checker()
{
  image_c image;
  image.Create(256, 256, format_e::bgr);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Rows are stepped by the image's pitch, not by 256 x 4, so padded rows would work too. A
      // pixel takes four bytes.
      uint8* pixel = image.GetData() + y * image.GetPitch() + x * 4;
      // The parity of the cell's column plus its row: pixel (0, 0) gives 0, (16, 0) gives 1, and
      // (16, 16) gives 2, which is even and so off again.
      const bool on = ((x / 16 + y / 16) & 1) != 0;
      pixel[0] = on ? 40 : 230;
      pixel[1] = on ? 200 : 230;
      pixel[2] = on ? 60 : 230;
      pixel[3] = 255;
    }
  return image;
}

// Writes the checker at the first call and returns the same path from then on, so both programs
// read their texture from one file. The process id in the name keeps runs side by side from
// overwriting each other's.
std::string CheckerFile()
{
  static const std::string path = [] {
    const std::string file = "/tmp/velmora_bench_checker_" + std::to_string(getpid()) + ".png";
    Checker().Save(file.c_str(), image_c::type_e::png);
    return file;
  }();
  return path;
}

// The mean of the colour bytes (every fourth byte left out): the two
// programs must show the same picture for the comparison to mean anything.
double MeanOf(const uint8* _pixels, size_t _size)
{
  // Needs four bytes per pixel with the colour in the first three. The order of the colours and of
  // the rows does not change a mean, so frames read back in different layouts can still be
  // compared.
  double sum = 0.0;
  for (size_t i = 0; i < _size; ++i)
    if (i % 4 != 3)
      sum += _pixels[i];
  // Three quarters of the bytes were added up. A frame of nothing but the clear colour's bytes 0,
  // 0, 64 gives 64 / 3 = 21.3.
  return _size ? sum / (double(_size) * 0.75) : 0.0;
}

// SDL counts the starts of a subsystem, and CloseWindow gives one back, so the two calls belong in
// pairs. The window stays hidden; null means that there is no video or no window.
SDL_Window* OpenWindow()
{
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return nullptr;
  return SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

// Null is accepted: the subsystem is still given back when only the creation of the window failed.
void CloseWindow(SDL_Window* _window)
{
  if (_window)
    SDL_DestroyWindow(_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------
// The plain program

const char* const plain_vertex = R"(#version 450 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model_view_projection;
uniform mat3 u_normal_matrix;
uniform vec3 u_light_direction;  // towards the light, camera space
uniform vec3 u_ambient;
out vec3 v_light;
out vec2 v_uv;
void main()
{
  vec3 n = normalize(u_normal_matrix * a_normal);
  v_light = min(u_ambient + vec3(max(dot(n, u_light_direction), 0.0)), vec3(1.0));
  v_uv = a_uv;
  gl_Position = u_model_view_projection * vec4(a_position, 1.0);
}
)";

// The light arrives already clamped from the vertex shader and is interpolated over the triangle.
// Binding 0 is the texture unit that Frame binds.
const char* const plain_fragment = R"(#version 450 core
in vec3 v_light;
in vec2 v_uv;
layout(binding = 0) uniform sampler2D u_texture;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(texture(u_texture, v_uv).rgb * v_light, 1.0); }
)";

// A context on its own window with the sphere's buffers, program and
// texture; the camera at the origin looking along -z at the sphere.
class plain_program_c {
public:
  // Each early return leaves ready false and the remaining handles zero, a state the destructor
  // copes with. Without _sphere the program, buffers and texture stay zero as well, so such an
  // object can only draw empty frames.
  explicit plain_program_c(bool _sphere)
  {
    window = OpenWindow();
    if (!window)
      return;
    // SDL reads these attributes when it creates the context, so they must be set before that.
    // Version 4.5 is what brings the glCreate* and glNamed* calls used below into the core.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    context = SDL_GL_CreateContext(window);
    if (!context)
      return;
    // With a swap interval of one, a swap could wait for the display's refresh and the benchmark
    // would measure the monitor.
    SDL_GL_SetSwapInterval(0);
    // Drawn off screen and copied to the window, as the renderer's device
    // does: llvmpipe draws into a window's own buffer several times slower.
    glCreateTextures(GL_TEXTURE_2D, 1, &color);
    glTextureStorage2D(color, 1, GL_RGBA8, width, height);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
    glNamedFramebufferRenderbuffer(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    // The sphere's triangles are clockwise in the renderer's space, where z points away from the
    // camera. Here z points towards it, and this mirroring makes the same indices
    // counter-clockwise, GL's default front face, so culling keeps the outside.
    glEnable(GL_CULL_FACE);
    if (_sphere)
      BuildScene();
    ready = true;
  }
  ~plain_program_c()
  {
    // GL objects can only be deleted while their context exists, so they go first, then the
    // context, then the window. Names that are still zero are ignored by the glDelete* calls.
    if (context) {
      glDeleteProgram(program);
      glDeleteBuffers(2, buffers);
      glDeleteVertexArrays(1, &vertex_array);
      glDeleteTextures(1, &texture);
      glDeleteFramebuffers(1, &framebuffer);
      glDeleteRenderbuffers(1, &depth);
      glDeleteTextures(1, &color);
      SDL_GL_DeleteContext(context);
    }
    CloseWindow(window);
  }

  bool Ready() const { return ready; }

  void Frame(bool _sphere, double* _mean = nullptr)
  {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The same colour as in renderer_scene_c::Frame; a change on one side only would make the mean
    // colours differ.
    glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (_sphere) {
      glUseProgram(program);
      glBindVertexArray(vertex_array);
      glBindTextureUnit(0, texture);
      glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, nullptr);
    }
    // Reads from the off-screen buffer, which is still bound, before the copy to the window. The
    // readback is slow, so only the untimed warm-up frames ask for it.
    if (_mean) {
      std::vector<uint8> pixels(size_t(width) * height * 4);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      *_mean = MeanOf(pixels.data(), pixels.size());
    }
    glBlitNamedFramebuffer(framebuffer, 0, 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    // Waits until GL has finished the frame. Without it the stopwatch would time the queueing of
    // commands rather than the drawing; the renderer's Frame ends its drawing in the same way.
    glFinish();
  }

private:
  void BuildScene()
  {
    std::vector<sphere_vertex_t> vertices;
    std::vector<uint32> indices;
    BuildSphere(vertices, indices);
    index_count = GLsizei(indices.size());
    glCreateBuffers(2, buffers);
    glNamedBufferStorage(buffers[0], GLsizeiptr(vertices.size() * sizeof(sphere_vertex_t)), vertices.data(), 0);
    glNamedBufferStorage(buffers[1], GLsizeiptr(indices.size() * sizeof(uint32)), indices.data(), 0);
    glCreateVertexArrays(1, &vertex_array);
    glVertexArrayVertexBuffer(vertex_array, 0, buffers[0], 0, sizeof(sphere_vertex_t));
    glVertexArrayElementBuffer(vertex_array, buffers[1]);
    for (GLuint location = 0; location < 3; ++location) {
      glEnableVertexArrayAttrib(vertex_array, location);
      // Location 0 starts at byte 0, location 1 at 12 and location 2 at 24, the last with two
      // components instead of three.
      glVertexArrayAttribFormat(vertex_array, location, location == 2 ? 2 : 3, GL_FLOAT, GL_FALSE,
                                location * 3 * sizeof(float));
      glVertexArrayAttribBinding(vertex_array, location, 0);
    }
    std::string log;
    program = GlBuildProgram(plain_vertex, plain_fragment, log);
    // Row-major translation to (0, 0, -distance), then a right-handed
    // perspective projection of the renderer's field of view.
    const float zoom = 3.2f;  // the scene camera's default
    // 800 / 600 = 1.333, so x is scaled by 3.2 / 1.333 = 2.4 and y by 3.2, which keeps the sphere
    // round on the wider picture.
    const float aspect = float(width) / float(height);
    // These map the near plane to depth -1 and the far plane to 1: a = -1.002 and b = -0.2002. The
    // sphere's centre, 5 units away, gets z = 5.010 - 0.200 = 4.810 and w = 5, a depth of 0.962.
    const float a = (far_clip + near_clip) / (near_clip - far_clip), b = 2.0f * far_clip * near_clip / (near_clip - far_clip);
    // Column-major: projection times translation.
    const float mvp[16] = {zoom / aspect, 0, 0, 0, 0, zoom, 0, 0, 0, 0, a, -1, 0, 0, a * -distance + b, distance};
    // The model is moved but not turned, so its normals already are camera-space normals.
    const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glProgramUniformMatrix4fv(program, glGetUniformLocation(program, "u_model_view_projection"), 1, GL_FALSE, mvp);
    glProgramUniformMatrix3fv(program, glGetUniformLocation(program, "u_normal_matrix"), 1, GL_FALSE, normal);
    // The camera looks along -z, so +z points from the sphere back to the viewer. A normal facing
    // the camera gets 0.1 + 1.0, clamped to 1; one at right angles to the light gets only the
    // ambient 0.1, the same number as the luminosity of the renderer's material.
    glProgramUniform3f(program, glGetUniformLocation(program, "u_light_direction"), 0.0f, 0.0f, 1.0f);
    glProgramUniform3f(program, glGetUniformLocation(program, "u_ambient"), 0.1f, 0.1f, 0.1f);

    // The material's texture as the game builds it: mipmapped, DXT1.
    texture_def_c definition(CheckerFile().c_str(), true, false);
    definition.CreateImage();
    const texture_image_c& image = *definition.GetImage();
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, image.GetMipmapCount(), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, image.GetWidth(), image.GetHeight());
    for (int level = 0; level < image.GetMipmapCount(); ++level) {
      const image_c& data = image.GetImage(level);
      // GL rejects a data size that does not fit the level. DXT1 takes 8 bytes per block of 4 x 4
      // pixels: a level of 256 x 256 needs 64 x 64 x 8 = 32768 bytes, and one of 2 x 2 still a
      // whole block.
      glCompressedTextureSubImage2D(texture, level, 0, 0, data.GetWidth(), data.GetHeight(),
                                    GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GLsizei(data.GetDataSize()), data.GetData());
    }
    // The wrap mode stays at GL's default, repeat, which the sphere relies on: its coordinates run
    // up to 8 and 4.
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool ready = false;
  GLuint buffers[2] = {};
  GLuint vertex_array = 0, program = 0, texture = 0;
  GLuint framebuffer = 0, color = 0, depth = 0;
  GLsizei index_count = 0;
};

// ---------------------------------------------------------------------------
// The renderer

geometry_def_c SphereDefinition()
{
  // Converts the output of the same BuildSphere, so both programs draw identical vertices and
  // triangles.
  std::vector<sphere_vertex_t> vertices;
  std::vector<uint32> indices;
  BuildSphere(vertices, indices);
  geometry_def_c definition("Sphere");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  auto set = std::make_shared<triangle_set_c>();
  for (const sphere_vertex_t& v : vertices) {
    vertex_t vertex;
    vertex.position = vector3_c(v.position[0], v.position[1], v.position[2]);
    vertex.normal = vector3_c(v.normal[0], v.normal[1], v.normal[2]);
    vertex.texture_coordinates[0] = vector2_c(v.uv[0], v.uv[1]);
    set->vertices.push_back(vertex);
  }
  for (size_t i = 0; i < indices.size(); i += 3)
    set->triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
  definition.primitive_sets.push_back(set);
  return definition;
}

// Has the same outline as plain_program_c (a constructor with _sphere, Ready, Frame), so that
// Frames and StartUp can be instantiated with either.
class renderer_scene_c {
public:
  explicit renderer_scene_c(bool _sphere)
  {
    window = OpenWindow();
    if (!window)
      return;
    d3d_render_config_c config;
    config.SetFlags(render_config_stencil_buffer);
    renderer = std::make_unique<d3d_renderer_c>(config);
    if (!renderer->CreateDevice(window, true))
      return;
    renderer->SetViewport(0, 0, width, height, 1.0f);
    camera.CalculateWorldTransformation(nullptr);
    // The aspect handed over is relative to 4:3: 800 / 600 x 3 / 4 = 1.0.
    camera.CalculateProjection(width, height, float(width) / float(height) * 3.0f / 4.0f, near_clip, far_clip);
    sun.SetColor(vector3_c(1, 1, 1));
    if (_sphere) {
      object = std::make_unique<geom_object_c>("Sphere", renderer.get());
      mesh_c* mesh = object->AddMesh(new mesh_c("Sphere", SphereDefinition(), renderer.get()));
      material_c* material = object->AddMaterial(new material_c("Checker", renderer.get()));
      material->SetFlags(material_lighting | material_smoothing);
      material->color = vector3_c(1.0f, 1.0f, 1.0f);
      material->diffusion = 1.0f;
      material->luminosity = 0.1f;
      material->SetColorMap(0, CheckerFile().c_str());
      mesh->SetMaterial(0, material);
      // The camera at the origin: the view is the world.
      object->position = vector3_c(0.0f, 0.0f, distance);
      // Nothing moves between frames, so the transformations are computed once here and Frame does
      // not repeat them.
      object->CalculateWorldTransformation(nullptr);
      object->CalculateViewTransformation(camera);
    }
    ready = true;
  }
  ~renderer_scene_c()
  {
    // The object and its parts were built with a plain pointer to the renderer, so they go before
    // it, and the renderer goes before its window. Left to the members' own destruction, both
    // would outlive the window, which is closed in this body.
    object.reset();
    renderer.reset();
    CloseWindow(window);
  }

  bool Ready() const { return ready; }

  void Frame(double* _mean = nullptr)
  {
    renderer->Clear(vector3_c(0.0f, 0.0f, 0.25f), 0, true, true, false, false);
    // Without the sphere there is no object, and the frame is just the clear and the swap.
    if (object) {
      d3d_scene_state_t scene;
      scene.flags = 0x4;
      renderer->Begin3D(scene, camera, {&sun}, nullptr);
      renderer->DrawGeomObject(*object, 0.0f, 0);
      renderer->End3D();
    }
    renderer->Swap();
    glFinish();
    if (_mean) {
      image_c frame;
      renderer->CaptureFrame(frame);
      *_mean = MeanOf(frame.GetData(), frame.GetDataSize());
    }
  }

private:
  SDL_Window* window = nullptr;
  std::unique_ptr<d3d_renderer_c> renderer;
  camera_c camera{"Camera"};
  light_c sun{"Sun"};
  std::unique_ptr<geom_object_c> object;
  bool ready = false;
};

// ---------------------------------------------------------------------------

template <class scene_t>
void Frames(benchmark::State& _state, bool _sphere, plain_e _kind, bool _plain)
{
  // Built before the loop, so that loading and device creation stay out of the frame times.
  scene_t scene(_sphere);
  if (!scene.Ready()) {
    _state.SkipWithError("no OpenGL 4.5 context");
    return;
  }
  // The two Frame methods take different parameters. The branch that does not fit must be dropped
  // at compile time, since it would not compile for the other type.
  auto frame = [&](double* _mean) {
    if constexpr (std::is_same_v<scene_t, plain_program_c>)
      scene.Frame(_sphere, _mean);
    else
      scene.Frame(_mean);
  };
  double mean = 0.0;
  // The first frames carry one-time costs and are drawn before the clock starts. Each overwrites
  // the mean, so the counter shows the third.
  for (int i = 0; i < 3; ++i)
    frame(&mean);  // programs built, textures resident
  _state.counters["mean_colour"] = mean;
  stopwatch_c watch;
  for (auto _ : _state) {
    watch.Start();
    frame(nullptr);
    watch.Stop();
  }
  _state.SetItemsProcessed(_state.iterations());
  // The library may call this function several times with growing iteration counts. Each call
  // overwrites the slot, so the last run is the one the renderer is compared with.
  if (_plain)
    plain_seconds[_kind] = watch.PerIteration(_state);
  else
    ReportRatio(_state, _kind, watch.PerIteration(_state));
}

void PlainSphere(benchmark::State& _state) { Frames<plain_program_c>(_state, true, plain_sphere, true); }
void RendererSphere(benchmark::State& _state) { Frames<renderer_scene_c>(_state, true, plain_sphere, false); }
void PlainEmptyFrame(benchmark::State& _state) { Frames<plain_program_c>(_state, false, plain_empty, true); }
void RendererEmptyFrame(benchmark::State& _state) { Frames<renderer_scene_c>(_state, false, plain_empty, false); }

template <class scene_t>
void StartUp(benchmark::State& _state, bool _plain)
{
  stopwatch_c watch;
  for (auto _ : _state) {
    watch.Start();
    {
      // The inner block makes each iteration build a new scene. No sphere is asked for, so this
      // times the window, the context or device, and one empty frame.
      scene_t scene(false);
      if (!scene.Ready()) {
        _state.SkipWithError("no OpenGL 4.5 context");
        return;
      }
      if constexpr (std::is_same_v<scene_t, plain_program_c>)
        scene.Frame(false);
      else
        scene.Frame();
      // Stopped while the scene still exists, so its teardown is missing from plain_ratio; the
      // library's own time for the benchmark includes it.
      watch.Stop();
    }
  }
  if (_plain)
    plain_seconds[plain_startup] = watch.PerIteration(_state);
  else
    ReportRatio(_state, plain_startup, watch.PerIteration(_state));
}

void PlainStartUp(benchmark::State& _state) { StartUp<plain_program_c>(_state, true); }
void RendererStartUp(benchmark::State& _state) { StartUp<renderer_scene_c>(_state, false); }

} // namespace

// Benchmarks run in the order they are registered here, so each plain one must stand before its
// renderer counterpart, or the ratio would find an empty slot.
BENCHMARK(PlainSphere)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RendererSphere)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PlainEmptyFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(RendererEmptyFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// An iteration creates a whole window and context, so the count is fixed rather than searched for
// by repeated trial runs.
BENCHMARK(PlainStartUp)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RendererStartUp)->Unit(benchmark::kMillisecond)->Iterations(20);
