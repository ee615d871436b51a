// A trail seen end-on, its line running along the view through or close by
// the eye: the ribbons' near rows would spread over the screen as a flat
// sheet. What reaches the device stays a narrow ribbon on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/d3d_geometry.h"
#include "renderer/d3d_special.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/trail.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dTrailEndOn : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    camera->CalculateProjection(640, 480, 1.0f, 0.1f, 1000.0f);
  }
  void TearDown() override { trail.reset(); }

  // A new trail whose node moves from one point to the other in steps of
  // one measurement, culled at each, as the frames of a flight do.
  void Fly(const vector3_c& _from, const vector3_c& _to)
  {
    trail = std::make_unique<trail_c>("Smoke", renderer.get());
    trail->SetSegmentCount(100);
    trail->SetSegmentSize(2.0f);
    trail->SetMeasurement(5.0f);
    trail->SetLifetime(100.0f);
    const int steps = int((_to - _from).Length() / 5.0f);
    for (int step = 0; step <= steps; ++step) {
      trail->Animate(float(step) * 0.1f);
      trail->position = _from + (_to - _from) * (float(step) / float(steps));
      trail->CalculateWorldTransformation(nullptr);
      std::vector<null_object_c*> solid, translucent;
      trail->Cull(solid, translucent, nullptr, *camera, 0, 0);
    }
  }

  // The clip-space points of the vertices the device was asked to draw,
  // the head rows where the trail shader puts them.
  std::vector<vector4_c> DrawnPoints()
  {
    std::vector<vector4_c> points;
    const void* buffers[2] = {};
    for (uint ribbon = 0; ribbon < 2; ++ribbon)
      buffers[ribbon] = dynamic_cast<const d3d_geometry_c&>(*trail->GetMesh(ribbon)->GetGeometryHandle()).vertex_buffer.get();
    const matrix44_c& projection = camera->GetViewProjection();
    uint64 stream = 0;
    for (const fake_call_t& call : Recorder().GetCalls()) {
      if (call.name == "SetStreamSource" && call.args[0] == 0)
        stream = call.args[1];
      if (call.name != "DrawPrimitive")
        continue;
      const uint ribbon = stream == uint64(reinterpret_cast<uintptr_t>(buffers[0])) ? 0 : 1;
      EXPECT_EQ(stream, uint64(reinterpret_cast<uintptr_t>(buffers[ribbon])));
      const std::vector<vertex_t>& vertices = trail->GetMesh(ribbon)->GetGeometry().primitive_sets.front()->vertices;
      const vector3_c* heads = trail->GetCrossPoints() + 2 * ribbon;
      // A strip: n triangles use n + 2 vertices from the start.
      for (uint64 index = call.args[1]; index < call.args[1] + call.args[2] + 2; ++index) {
        EXPECT_LT(index, vertices.size());
        if (index >= vertices.size())
          break;
        const vertex_t& vertex = vertices[index];
        const vector3_c& p = vertex.normal.y == 1.0f ? heads[0] : vertex.normal.y == 2.0f ? heads[1] : vertex.position;
        const float* m[4] = {projection.m[0], projection.m[1], projection.m[2], projection.m[3]};
        points.push_back(vector4_c(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                                   p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                                   p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2],
                                   p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3]));
      }
    }
    return points;
  }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<trail_c> trail;
};

} // namespace

TEST_F(D3dTrailEndOn, StaysANarrowRibbonOnTheScreen)
{
  // The eye at the origin looks along z; the ribbons are 2 wide.
  struct case_t {
    const char* name;
    vector3_c from;
    vector3_c to;
  };
  const case_t cases[] = {
      {"leaving from just behind the eye", {0.0f, -0.5f, -4.5f}, {0.0f, -0.5f, 200.0f}},
      {"coming in from afar", {0.3f, 0.4f, 200.0f}, {0.3f, 0.4f, 0.5f}},
      {"passing through the eye", {0.0f, 0.0f, -100.0f}, {0.0f, 0.0f, 200.0f}},
      {"passing through the eye towards it", {0.0f, 0.0f, 200.0f}, {0.0f, 0.0f, -100.0f}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    Fly(c.from, c.to);
    ASSERT_TRUE(renderer->Begin3D(d3d_scene_state_t(), *camera, {}, nullptr));
    Recorder().Clear();
    trail->Draw(1);
    renderer->End3D();
    const std::vector<vector4_c> points = DrawnPoints();
    // The far part of the trail still shows.
    EXPECT_GT(points.size(), 20u);
    // Every point in front of the eye and on the screen.
    float nearest = FLT_MAX, widest = 0.0f;
    for (const vector4_c& point : points) {
      nearest = std::min(nearest, point.w);
      if (point.w > 0.0f)
        widest = std::max({widest, std::abs(point.x) / point.w, std::abs(point.y) / point.w});
    }
    EXPECT_GT(nearest, 0.0f);
    EXPECT_LE(widest, 1.0f);
  }
}
