// The demo HUD's objects: flat, glowing shapes in the plane z = 0 that the
// HUD scenes (data/hud/*.lws, written by hand) place and animate.
#include <cmath>
#include <string>
#include <vector>

#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/lwo_writer.h"

namespace demo {
namespace {

constexpr float pi = 3.14159265f;

surface_t Glowing(const std::string& _name, float _r, float _g, float _b)
{
  surface_t surface;
  surface.name = _name;
  surface.color = {_r, _g, _b};
  surface.diffuse = 0.0f;
  surface.luminosity = 1.0f;
  surface.specular = 0.0f;
  surface.double_sided = true;
  return surface;
}

// A rectangle from (_x0, _y0) to (_x1, _y1) in the plane z = 0.
void AddRectangle(lwo_writer_c& _object, float _x0, float _y0, float _x1, float _y1, int _surface)
{
  _object.AddQuad({_x0, _y0, 0}, {_x1, _y0, 0}, {_x1, _y1, 0}, {_x0, _y1, 0}, _surface);
}

// A bar growing along x from the origin: the gauges scale it by x.
void SaveBar(const std::string& _path, float _length, float _height, const surface_t& _surface)
{
  lwo_writer_c bar;
  const int surface = bar.AddSurface(_surface);
  AddRectangle(bar, 0.0f, 0.0f, _length, _height, surface);
  bar.Save(_path);
}

// A ring of _segments quads around the origin in the plane z = 0.
void AddRing(lwo_writer_c& _object, float _radius, float _width, int _segments, int _surface)
{
  for (int k = 0; k < _segments; ++k) {
    const float a0 = 2.0f * pi * float(k) / float(_segments);
    const float a1 = 2.0f * pi * float(k + 1) / float(_segments);
    const float r0 = _radius - _width * 0.5f, r1 = _radius + _width * 0.5f;
    _object.AddQuad({r0 * std::cos(a0), r0 * std::sin(a0), 0}, {r1 * std::cos(a0), r1 * std::sin(a0), 0},
                    {r1 * std::cos(a1), r1 * std::sin(a1), 0}, {r0 * std::cos(a1), r0 * std::sin(a1), 0}, _surface);
  }
}

// A ring with four ticks pointing at its centre.
void SaveSight(const std::string& _path, const surface_t& _surface)
{
  lwo_writer_c sight;
  const int surface = sight.AddSurface(_surface);
  AddRing(sight, 1.0f, 0.12f, 24, surface);
  AddRectangle(sight, -0.05f, 1.1f, 0.05f, 1.6f, surface);
  AddRectangle(sight, -0.05f, -1.6f, 0.05f, -1.1f, surface);
  AddRectangle(sight, 1.1f, -0.05f, 1.6f, 0.05f, surface);
  AddRectangle(sight, -1.6f, -0.05f, -1.1f, 0.05f, surface);
  sight.Save(_path);
}

// The outline of a square of half-side _half, lines _width wide.
void SaveOutline(const std::string& _path, float _half, float _width, const surface_t& _surface)
{
  lwo_writer_c outline;
  const int surface = outline.AddSurface(_surface);
  AddRectangle(outline, -_half, _half - _width, _half, _half, surface);
  AddRectangle(outline, -_half, -_half, _half, -_half + _width, surface);
  AddRectangle(outline, -_half, -_half + _width, -_half + _width, _half - _width, surface);
  AddRectangle(outline, _half - _width, -_half + _width, _half, _half - _width, surface);
  outline.Save(_path);
}

void SaveArrow(const std::string& _path)
{
  lwo_writer_c arrow;
  const int surface = arrow.AddSurface(Glowing("arrow", 1.0f, 0.8f, 0.2f));
  arrow.AddPolygon({{0.0f, 0.8f, 0}, {0.5f, -0.4f, 0}, {-0.5f, -0.4f, 0}}, surface);
  arrow.Save(_path);
}

// Twelve upright tabs around the vertical axis, the northern one red: the
// HUD turns it by the plane's heading.
void SaveCompass(const std::string& _path)
{
  lwo_writer_c compass;
  const int white = compass.AddSurface(Glowing("compass", 0.8f, 0.9f, 1.0f));
  const int north = compass.AddSurface(Glowing("compass north", 1.0f, 0.2f, 0.1f));
  for (int k = 0; k < 12; ++k) {
    const float a = 2.0f * pi * float(k) / 12.0f;
    const float c = std::cos(a), s = std::sin(a), w = 0.12f;
    const float height = k % 3 == 0 ? 0.5f : 0.25f;
    compass.AddQuad({2.0f * s - w * c, -height, 2.0f * c + w * s}, {2.0f * s + w * c, -height, 2.0f * c - w * s},
                    {2.0f * s + w * c, height, 2.0f * c - w * s}, {2.0f * s - w * c, height, 2.0f * c + w * s},
                    k == 0 ? north : white);
  }
  compass.Save(_path);
}

// A weapon's icon: a barrel and a body.
void SaveWeaponIcon(const std::string& _path, const surface_t& _surface, float _barrel)
{
  lwo_writer_c icon;
  const int surface = icon.AddSurface(_surface);
  AddRectangle(icon, 0.0f, 0.0f, 1.2f, 0.6f, surface);
  AddRectangle(icon, 1.2f, 0.2f, 1.2f + _barrel, 0.4f, surface);
  icon.Save(_path);
}

// The talking head's face: an oval with eyes, and its mouth apart so the
// scene can move it.
void SaveFace(const std::string& _face_path, const std::string& _mouth_path)
{
  lwo_writer_c face;
  const int skin = face.AddSurface(Glowing("skin", 0.85f, 0.7f, 0.55f));
  const int eye = face.AddSurface(Glowing("eye", 0.1f, 0.1f, 0.15f));
  for (int k = 0; k < 16; ++k) {
    const float a0 = 2.0f * pi * float(k) / 16.0f, a1 = 2.0f * pi * float(k + 1) / 16.0f;
    face.AddPolygon({{0, 0, 0.01f}, {0.8f * std::cos(a0), std::sin(a0), 0.01f}, {0.8f * std::cos(a1), std::sin(a1), 0.01f}},
                    skin);
  }
  AddRectangle(face, -0.4f, 0.2f, -0.15f, 0.4f, eye);
  AddRectangle(face, 0.15f, 0.2f, 0.4f, 0.4f, eye);
  face.Save(_face_path);

  lwo_writer_c mouth;
  const int lips = mouth.AddSurface(Glowing("mouth", 0.5f, 0.1f, 0.1f));
  AddRectangle(mouth, -0.3f, -0.08f, 0.3f, 0.08f, lips);
  mouth.Save(_mouth_path);
}

} // namespace

void MakeHud(const std::string& _data)
{
  const std::string hud = _data + "/hud/";
  SaveBar(hud + "energy_bar.lwo", 6.0f, 0.45f, Glowing("energy", 0.2f, 0.95f, 0.3f));
  SaveBar(hud + "shield_bar.lwo", 6.0f, 0.45f, Glowing("shield", 0.3f, 0.6f, 1.0f));
  SaveBar(hud + "speed_bar.lwo", 5.0f, 0.35f, Glowing("speed", 1.0f, 0.9f, 0.3f));
  SaveBar(hud + "boost_bar.lwo", 5.0f, 0.2f, Glowing("boost", 1.0f, 0.5f, 0.1f));
  SaveBar(hud + "ammo_bar.lwo", 3.0f, 0.25f, Glowing("ammo", 0.9f, 0.9f, 0.9f));
  SaveBar(hud + "charge_laser.lwo", 3.0f, 0.3f, Glowing("laser charge", 0.3f, 1.0f, 0.9f));
  SaveBar(hud + "charge_plasma.lwo", 3.0f, 0.3f, Glowing("plasma charge", 1.0f, 0.3f, 1.0f));
  {
    // Standing: the altitude grows upwards.
    lwo_writer_c bar;
    const int surface = bar.AddSurface(Glowing("altitude", 0.4f, 1.0f, 1.0f));
    AddRectangle(bar, 0.0f, 0.0f, 0.35f, 6.0f, surface);
    bar.Save(hud + "altitude_bar.lwo");
  }
  SaveCompass(hud + "compass.lwo");
  SaveWeaponIcon(hud + "weapon_laser.lwo", Glowing("laser", 0.3f, 1.0f, 0.9f), 0.8f);
  SaveWeaponIcon(hud + "weapon_plasma.lwo", Glowing("plasma", 1.0f, 0.3f, 1.0f), 0.4f);
  SaveSight(hud + "sight.lwo", Glowing("sight", 0.5f, 1.0f, 0.6f));
  SaveSight(hud + "sight_fire.lwo", Glowing("sight fire", 1.0f, 0.6f, 0.2f));
  SaveOutline(hud + "frame.lwo", 1.0f, 0.1f, Glowing("frame", 0.5f, 1.0f, 0.6f));
  SaveOutline(hud + "marker.lwo", 0.5f, 0.08f, Glowing("marker", 1.0f, 0.25f, 0.2f));
  SaveOutline(hud + "marker_special.lwo", 0.6f, 0.1f, Glowing("special marker", 1.0f, 0.9f, 0.2f));
  SaveOutline(hud + "cursor.lwo", 0.4f, 0.1f, Glowing("cursor", 0.3f, 1.0f, 0.4f));
  SaveArrow(hud + "arrow.lwo");
  SaveFace(hud + "head_face.lwo", hud + "head_mouth.lwo");
  {
    // The fade: black over the whole view of its scene's camera.
    lwo_writer_c quad;
    const int surface = quad.AddSurface(Glowing("fade", 0.0f, 0.0f, 0.0f));
    AddRectangle(quad, -20.0f, -20.0f, 20.0f, 20.0f, surface);
    quad.Save(hud + "fade_quad.lwo");
  }
}

} // namespace demo
