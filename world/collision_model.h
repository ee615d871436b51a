#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/vector.h"

class collision_body_c;
class collision_context_c;
class triangle_model_c;

// A contact between two bodies, a contact of a body with the static scene,
// or a ray hit. Everything is "unset" when made: no bodies, time −1 and the
// three vectors at +infinity.
struct collision_hit_t {
  collision_body_c* body = nullptr;  // the body tested or hit
  collision_body_c* other = nullptr; // null for a ray hit and a scene contact
  float time = -1.0f;                // level time of the contact
  vector3_c point{INFINITY, INFINITY, INFINITY}; // world space
  // For a contact: towards the other model's origin, and towards the tested
  // model's origin; for a ray hit both hold the hit face's normal.
  vector3_c normal{INFINITY, INFINITY, INFINITY};
  vector3_c other_normal{INFINITY, INFINITY, INFINITY};
};

// A ray or segment query.
struct collision_ray_t {
  static constexpr int mode_off = 0;
  static constexpr int mode_nearest = 3;
  // 0 off, 3 the nearest hit, anything else the first hit found.
  int mode = 1;
  vector3_c origin{0.0f, 0.0f, 0.0f};
  vector3_c direction{0.0f, 0.0f, 1.0f};
  float min_distance = 0.0f;
  float max_distance = INFINITY;
};

// The triangle shape of one kind of game object, shared by every body made
// from the same source and owned by the context that made it. It is filled
// once (Prepare, AddVertex…, AddTriangle…, Finalize) and then placed by
// UpdateTransformation before each test.
class collision_model_c {
public:
  explicit collision_model_c(collision_context_c* _context);
  collision_model_c(const collision_model_c&) = delete;
  collision_model_c& operator=(const collision_model_c&) = delete;
  virtual ~collision_model_c() = default;

  // The radius grows to the vertex's distance from the model's origin.
  virtual void AddVertex(const vector3_c& _v);
  virtual void AddTriangle(int _a, int _b, int _c) = 0;
  // Whether this model, as last placed, touches the other as last placed;
  // on a contact fills point, normal and other_normal of _out.
  virtual bool Collide(collision_model_c* _other, collision_hit_t& _out) = 0;
  // The same test with both places given. Bodies of one kind share their
  // model, so when two of them meet, one model stands in two places at once
  // and its single last placement cannot describe both.
  virtual bool CollidePlaced(const matrix34_c& _place, collision_model_c* _other, const matrix34_c& _other_place,
                             collision_hit_t& _out) = 0;
  // Whether the ray meets the model as last placed; on a hit fills point,
  // normal and other_normal of _out.
  virtual bool RayCollision(const collision_ray_t& _ray, collision_hit_t& _out) = 0;
  virtual void SetTransformation(const matrix34_c& _m);
  // Called with (0, 0) before the model is filled.
  virtual void Prepare(int _vertices, int _triangles);
  virtual void Build();

  void UpdateTransformation(const matrix34_c& _m);
  void GetTransformation(matrix34_c& _out) const { _out = transformation; }
  // Build, then the model counts as filled.
  void Finalize();
  bool IsBuilt() const { return built; }
  float GetRadius() const { return radius; }
  collision_context_c* GetContext() const { return context; }

protected:
  bool built = false;
  matrix34_c transformation;
  float radius = 0.0f;
  collision_context_c* context;
};

// The model over the triangle-model collision layer (platform/collision).
class coldet_collision_model_c : public collision_model_c {
public:
  explicit coldet_collision_model_c(collision_context_c* _context);
  ~coldet_collision_model_c() override;

  void AddVertex(const vector3_c& _v) override;
  // Indexes name vertices added so far; a triangle naming any other index
  // is left out rather than read from outside the vertex list.
  void AddTriangle(int _a, int _b, int _c) override;
  // Throws std::runtime_error "Coldet collision model can only collide with
  // objects of the same type." for a model of another kind.
  bool Collide(collision_model_c* _other, collision_hit_t& _out) override;
  bool CollidePlaced(const matrix34_c& _place, collision_model_c* _other, const matrix34_c& _other_place,
                     collision_hit_t& _out) override;
  bool RayCollision(const collision_ray_t& _ray, collision_hit_t& _out) override;
  // Ends the triangle model (it builds its search tree) and frees the
  // vertex copies.
  void Build() override;

  const triangle_model_c& GetKitModel() const { return *kit_model; }

private:
  std::unique_ptr<triangle_model_c> kit_model;
  // Only while the model is being filled.
  std::vector<vector3_c> vertices;
  // Names the triangles in adding order.
  std::uintptr_t next_triangle_id = 0;
};
