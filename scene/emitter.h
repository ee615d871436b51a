#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/bounding_box.h"
#include "scene/effect_parts.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/null_object.h"

class camera_c;
class renderer_c;
class scene_c;
class string_c;

// The emitter's own flags, above the low bits every drawable shares.
enum emitter_flag_e : uint {
  emitter_additive = 0x1000,
  emitter_eruption = 0x2000,   // mode: a continuous stream
  emitter_explosion = 0x4000,  // mode: all particles together
  emitter_disc = 0x8000,       // type: spawn anywhere on the disc
  emitter_circle = 0x10000,    // type: spawn on its rim only
  emitter_face_camera = 0x20000,
  emitter_self_target = 0x40000,  // particles fly toward the emitter
  emitter_world = 0x80000,        // coordinate system: particles stay where born
  emitter_local = 0x100000,       // coordinate system: particles move with it
  emitter_rebuild = 0x800000,     // the particle mesh is rebuilt at the next use
};

// A fixed number of particles: textured quads flying from the emitter with
// a random speed and direction under constant gravity, changing size and
// colour over their life. Only a particle's birth data are written, into
// the four vertices it owns in one dynamic mesh, when it is (re)born; the
// renderer's particle shaders place it from those and the emitter's time.
//
// Particle i owns vertices 4i … 4i+3 and the triangles (4i, 4i+1, 4i+2),
// (4i+2, 4i+3, 4i). Each vertex: position the spawn point, normal the
// start velocity, texture set 0 the corner (0,0), (1,0), (1,1), (0,1), set
// 1 (birth time, lifetime), set 2 (second spin value, first spin value).
//
// The pairs of mode, type and coordinate bits stay exclusive: SetFlags lets
// the first of a pair win, ClearFlags selects the first when neither is
// left; self targeting switches face camera off.
//
// Saved as chunk "EMIT": the null-object part as a block, the particle
// settings as 4-byte values and the colour map in a "colr" sub-chunk.
class emitter_c : public null_object_c {
public:
  static constexpr uint initial_flags = 0xAA015;
  static constexpr float max_eruption_frequency = 30.0f;

  emitter_c(const char* _name, renderer_c* _renderer);
  emitter_c(const emitter_c& _other);
  emitter_c& operator=(const emitter_c& _other) = delete;
  ~emitter_c() override;

  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // The emitter's clock grows by every forward step of the local time; a
  // step back keeps it and restarts the eruptions. Returns the clock.
  float Animate(float _time) override;
  void SetRenderer(renderer_c* _renderer) override;
  void SetFlags(uint _mask) override;
  void ClearFlags(uint _mask) override;
  // The cube that holds every particle's flight, around the origin.
  const bounding_box_c& GetBoundingBox() const override;
  // Refuses an invisible, dissolved or empty emitter and one wholly outside
  // the frustum; otherwise erupts or explodes and joins the translucent
  // list. Particles are only reborn while the emitter is in view.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // The renderer's DrawEmitter with the mesh and the time, whichever pass.
  void Draw(int _pass) override;
  void DrawBoundingBox() override;

  // A different count is stored (at most max_effect_elements) and rebuilds
  // the mesh at its next use; the same count does nothing.
  void SetParticleCount(uint32 _count);
  uint32 GetParticleCount() const { return particle_count; }
  // Clear the pair, set the bits given of it, keep the pair exclusive.
  void SetMode(uint32 _flags);
  void SetType(uint32 _flags);
  void SetCoordinateSystem(uint32 _flags);
  // "eruption"/"explosion", "disc"/"circle", "world"/"local", without
  // case; other texts leave the setting.
  void SetMode(const char* _mode);
  void SetType(const char* _type);
  void SetCoordinateSystem(const char* _system);
  const char* GetMode() const;
  const char* GetType() const;
  const char* GetCoordinateSystem() const;
  // Clamped to FLT_EPSILON … 30 per second; the period is kept.
  void SetEruptionFrequency(float _frequency);
  float GetEruptionFrequency() const { return 1.0f / eruption_period; }
  float GetEruptionPeriod() const { return eruption_period; }
  // Each value not above 0 becomes 0.
  void SetParticleSize(float _birth, float _death);
  float GetBirthSize() const { return birth_size; }
  float GetDeathSize() const { return death_size; }
  void SetParticleColor(const vector3_c& _birth, const vector3_c& _death);
  // Values not above 0 become 0.
  void SetEmissionRadius(float _radius);
  float GetEmissionRadius() const { return emission_radius; }

  // A mipmapped still map of the file, clamped; none for a null or empty
  // path.
  void SetColorMap(const char* _path);
  // A clamped sequence map over one mipmapped texture per path; none for an
  // empty list.
  void SetColorMapSequence(const std::vector<string_c>& _paths, int _first_frame, float _rate, bool _looping,
                           bool _alternating);
  map_c* GetColorMap() const { return color_map.get(); }

  const mesh_c* GetMesh() const { return mesh.get(); }
  renderer_c* GetRenderer() const { return renderer; }
  float GetTime() const { return clock.time; }
  float GetLastEruption() const { return last_eruption; }

  // An "EMIT" chunk of its version gives a new emitter in the renderer;
  // another version gives null with the chunk consumed; other data null. A
  // particle count above max_effect_elements raises file_error_c cause 12.
  static emitter_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static emitter_c* Load(const char* _path, renderer_c* _renderer);

  // Script properties stored as given.
  vector3_c particle_rotation = vector3_c(0.0f, 0.0f, 0.0f);
  vector3_c birth_color = vector3_c(1.0f, 1.0f, 1.0f);
  vector3_c death_color = vector3_c(1.0f, 1.0f, 1.0f);
  float velocity_min = 0.0f;
  float velocity_max = 0.0f;
  vector3_c spin_min = vector3_c(0.0f, 0.0f, 0.0f);
  vector3_c spin_max = vector3_c(0.0f, 0.0f, 0.0f);
  // Opening angle of the emission cone, radians.
  float angle_min = 0.0f;
  float angle_max = 0.0f;
  float lifetime_min = 0.0f;
  float lifetime_max = 0.0f;
  vector3_c gravity = vector3_c(0.0f, 0.0f, 0.0f);

private:
  struct particle_t {
    vector3_c position;
    vector3_c velocity;
    float lifetime = 0.0f;
    float spin[2] = {0.0f, 0.0f};
  };

  void UpdateBoundingBox() const;
  void RebuildParticles();
  particle_t Spawn() const;
  void WriteParticle(uint32 _index, const particle_t& _particle, float _birth);
  void Erupt();
  void Explode();
  void ApplyPairRules(bool _after_clear);
  void WriteBody(ofs_file_c& _body) const;
  void ReadBody(ifs_file_c& _body);

  mutable bounding_box_c bounding_box;
  std::unique_ptr<mesh_c> mesh;
  uint32 particle_count = 0;
  float birth_size = 1.0f;
  float death_size = 1.0f;
  float emission_radius = 0.0f;
  std::unique_ptr<map_c> color_map;
  renderer_c* renderer;
  effect_clock_t clock;
  float eruption_period = 0.1f;
  float last_eruption = -FLT_MAX;
};
