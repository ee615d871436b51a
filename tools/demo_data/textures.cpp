#include "tools/demo_data/demo_data.h"

#include <algorithm>
#include <cmath>

#include "tools/demo_data/paint.h"

namespace demo {

namespace {

// A round spot fading out from the centre, for particles and flashes.
rgba_t Spot(float _u, float _v, const rgba_t& _inner, const rgba_t& _outer, float _power)
{
  const float d = std::min(1.0f, std::hypot(_u - 0.5f, _v - 0.5f) * 2.0f);
  rgba_t colour = Mix(_inner, _outer, d);
  colour.a = std::pow(1.0f - d, _power);
  return colour;
}

// A sky box face: its corners at texture coordinates (0, 0), (1, 0) and
// (0, 1) as the renderer's cube has them, seen from inside.
struct sky_face_t {
  const char* name;
  float corner[3][3];
};

const sky_face_t sky_faces[] = {
    {"right", {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}}},     {"left", {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}}},
    {"up", {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}}},      {"down", {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}}},
    {"front", {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}}},    {"back", {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}}},
};

struct sky_direction_t {
  float x, y, z;
};

// The unit direction from the cube's centre through the face's point.
sky_direction_t SkyDirection(const sky_face_t& _face, float _u, float _v)
{
  float d[3];
  for (int axis = 0; axis < 3; ++axis)
    d[axis] = _face.corner[0][axis] + _u * (_face.corner[1][axis] - _face.corner[0][axis]) +
              _v * (_face.corner[2][axis] - _face.corner[0][axis]);
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return {d[0] / length, d[1] / length, d[2] / length};
}

} // namespace

void MakeTextures(const std::string& _data)
{
  const std::string sky = _data + "/sky/";
  // Each face is painted from the direction its pixel looks in, so where
  // two faces meet they show the same colour and no seam appears: haze at
  // the horizon turning blue above, ground below, and a layer of clouds
  // overhead that thins out towards the horizon.
  const rgba_t horizon{0.78f, 0.84f, 0.9f}, zenith{0.22f, 0.42f, 0.78f}, ground{0.35f, 0.4f, 0.3f};
  // The renderer lays a face's outer texel centres on the cube's edges, so
  // the outer texels are painted from the edge itself: neighbouring faces
  // then hold the same colours along the edge they share.
  constexpr int face_side = 256;
  const auto on_edges = [](float _t) { return (_t * face_side - 0.5f) / (face_side - 1); };
  for (const sky_face_t& face : sky_faces) {
    const std::string picture = sky + "sky_" + face.name + ".png";
    Paint(picture, face_side, face_side, [&](float _u, float _v) {
      const sky_direction_t d = SkyDirection(face, on_edges(_u), on_edges(_v));
      const float elevation = std::asin(std::clamp(d.y, -1.0f, 1.0f));
      if (elevation < 0.0f) return Mix(horizon, ground, -elevation * 6.0f);
      const float height = std::min(1.0f, elevation / (3.14159265f / 4.0f));
      const rgba_t colour = Mix(zenith, horizon, std::pow(1.0f - height, 3.0f));
      // The cloud layer, a plane above the viewer: where the ray meets it.
      const float reach = 1.0f / std::max(d.y, 0.05f);
      const float cloud = Fbm(d.x * reach * 1.5f + 11.0f, d.z * reach * 1.5f + 5.0f, 4);
      return Mix(colour, rgba_t{1, 1, 1}, std::max(0.0f, cloud * 2.0f) * Smoothstep(0.02f, 0.35f, d.y));
    });
    // The same face ready compressed (the sky box does not mipmap), for
    // the missions that need not show another picture reader at work.
    SaveTexture(picture, sky + "sky_" + face.name + ".dds", false);
  }

  const std::string textures = _data + "/textures/";
  // Ground: grass and rock by noise, tiled over the terrain (mipmapped,
  // as the terrain's colour maps are), ready compressed.
  PaintTexture(textures + "ground.dds", 256, 256, true, [&](float _u, float _v) {
    const float n = Fbm(_u * 16.0f, _v * 16.0f, 5);
    const float detail = Fbm(_u * 64.0f + 9.0f, _v * 64.0f, 2);
    const rgba_t grass{0.28f + detail * 0.2f, 0.45f + detail * 0.25f, 0.18f};
    const rgba_t rock{0.48f, 0.45f + detail * 0.1f, 0.4f};
    return Mix(grass, rock, n * 3.0f + 0.3f);
  });
  Paint(textures + "explosion.png", 64, 64, [](float _u, float _v) {
    return Spot(_u, _v, rgba_t{1.0f, 0.95f, 0.6f}, rgba_t{0.9f, 0.3f, 0.05f}, 1.5f);
  });
  Paint(textures + "smoke.png", 64, 64, [](float _u, float _v) {
    rgba_t colour = Spot(_u, _v, rgba_t{0.45f, 0.45f, 0.45f}, rgba_t{0.3f, 0.3f, 0.3f}, 2.0f);
    colour.a *= 0.6f + Fbm(_u * 8.0f, _v * 8.0f, 3);
    return colour;
  });
  // A trail's map is stretched across each ribbon and laid along it segment
  // by segment, and a trail is two ribbons crossed: a round puff would end
  // at every segment's joints and show on the two ribbons as a cross per
  // segment. Its smoke is dense along the ribbon's middle and thins to its
  // edges, the same at both ends of a segment.
  Paint(textures + "smoke_trail.png", 64, 64, [](float _u, float _v) {
    const float across = std::sin(3.14159265f * _u);
    const float wisps = 0.75f + 0.5f * Fbm(_u * 6.0f + 3.0f, std::min(_v, 1.0f - _v) * 4.0f, 3);
    return rgba_t{0.42f, 0.42f, 0.42f, std::clamp(across * across * wisps, 0.0f, 1.0f)};
  });
  Paint(textures + "spark.png", 32, 32, [](float _u, float _v) {
    return Spot(_u, _v, rgba_t{1, 1, 0.9f}, rgba_t{1.0f, 0.6f, 0.2f}, 3.0f);
  });
  Paint(textures + "dust.png", 64, 64, [](float _u, float _v) {
    rgba_t colour = Spot(_u, _v, rgba_t{0.6f, 0.55f, 0.45f}, rgba_t{0.5f, 0.45f, 0.35f}, 2.0f);
    colour.a *= 0.5f;
    return colour;
  });

  const std::string hud = _data + "/hud/";
  // The sight: a ring with four ticks, white on transparent.
  Paint(hud + "sight.png", 64, 64, [](float _u, float _v) {
    const float d = std::hypot(_u - 0.5f, _v - 0.5f);
    const bool ring = std::fabs(d - 0.3f) < 0.025f;
    const bool tick = (std::fabs(_u - 0.5f) < 0.02f || std::fabs(_v - 0.5f) < 0.02f) && d > 0.36f && d < 0.48f;
    return rgba_t{0.5f, 1.0f, 0.6f, ring || tick ? 1.0f : 0.0f};
  });
  Paint(hud + "marker.png", 32, 32, [](float _u, float _v) {
    const bool edge = std::fabs(_u - 0.5f) > 0.4f || std::fabs(_v - 0.5f) > 0.4f;
    const bool corner = std::fabs(_u - 0.5f) > 0.2f && std::fabs(_v - 0.5f) > 0.2f;
    return rgba_t{1.0f, 0.3f, 0.2f, edge && corner ? 1.0f : 0.0f};
  });
  Paint(hud + "arrow.png", 32, 32, [](float _u, float _v) {
    const bool inside = _v > 0.2f && _v < 0.8f && std::fabs(_u - 0.5f) < (_v - 0.2f) * 0.6f;
    return rgba_t{1.0f, 0.8f, 0.2f, inside ? 1.0f : 0.0f};
  });
  Paint(hud + "gauge.png", 128, 16, [](float _u, float) {
    return Mix(rgba_t{0.9f, 0.2f, 0.1f, 0.9f}, rgba_t{0.2f, 0.9f, 0.3f, 0.9f}, _u);
  });
  Paint(hud + "panel.png", 64, 64, [](float _u, float _v) {
    const bool edge = _u < 0.05f || _u > 0.95f || _v < 0.05f || _v > 0.95f;
    return edge ? rgba_t{0.5f, 0.9f, 0.6f, 0.9f} : rgba_t{0.05f, 0.1f, 0.08f, 0.45f};
  });
  Paint(hud + "fade.png", 16, 16, [](float, float) { return rgba_t{0, 0, 0, 1}; });
}

} // namespace demo
