#include "tools/demo_data/demo_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "scene/camera.h"
#include "scene/envelope.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "scenefiles/lightwave_readers.h"
#include "tools/demo_data/lwo_writer.h"
#include "tools/demo_data/map_view.h"
#include "tools/demo_data/mission_maps.h"
#include "tools/demo_data/paint.h"

// The scenes of the front end, in the engine's own scene format, and the
// pictures they show: the menus' background, the loading screen, the
// career's mission maps, the panels behind text, the button bodies and the
// parts of sliders and check boxes.
//
// A scene's background map fills its viewport opaquely and its foreground
// map does so at the scene's foreground dissolve; neither looks at the
// image's alpha. What has to move (a slider's knob, the loading bar) is a
// glowing object in front of a camera of 90 degrees: a control hands every
// scene the same frame whatever its rectangle, x from −4/3 to 4/3 and y
// from −1 to 1 at unit distance on a 4:3 display, stretched over the
// rectangle. The objects stand at distance 10 (controls clip at 1).
namespace demo {

namespace {

constexpr float frame_distance = 10.0f;
constexpr float frame_half_width = 4.0f / 3.0f * frame_distance;
constexpr float frame_half_height = frame_distance;

struct rect_t {
  float x, y, w, h;
};

// The career page's map board; the menu file places the page's other
// controls around it.
constexpr rect_t map_rect{0.4f, 0.49f, 0.53f, 0.28f};

const rgba_t ink{0.72f, 0.8f, 0.95f};
const rgba_t panel_fill{0.03f, 0.05f, 0.12f};
const rgba_t dusk_top{0.02f, 0.03f, 0.1f}, dusk_low{0.16f, 0.12f, 0.2f};

std::string GamePath(const char* _folder, const std::string& _file)
{
  return std::string("data\\menu\\") + _folder + "\\" + _file;
}

// A frame of _border (in fractions of the image's width and height) round
// a filled inside.
rgba_t Framed(float _u, float _v, float _border_u, float _border_v, const rgba_t& _edge, const rgba_t& _inside)
{
  const bool edge = _u < _border_u || _u > 1.0f - _border_u || _v < _border_v || _v > 1.0f - _border_v;
  return edge ? _edge : _inside;
}

// An empty scene of the viewport that shows the image.
scene_c MapScene(const char* _name, const rect_t& _viewport)
{
  scene_c scene(_name, nullptr);
  scene.SetViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
  scene.SetTimeRange(0.0f, 0.0f, 1.0f, false);
  return scene;
}

void SaveBackgroundScene(const std::string& _data, const std::string& _name, const rect_t& _viewport,
                         const std::string& _image)
{
  scene_c scene = MapScene(_name.c_str(), _viewport);
  scene.SetBackgroundMap(GamePath("textures", _image).c_str());
  scene.Save((_data + "/menu/gfx/" + _name + ".k7s").c_str());
}

// A panel drawn over what lies below at the opacity: its place is the
// scene's own viewport, for the boards that show it take it from the file.
void SavePanel(const std::string& _data, const std::string& _name, const rect_t& _viewport, float _opacity)
{
  scene_c scene = MapScene(_name.c_str(), _viewport);
  scene.SetForegroundMap(GamePath("textures", "panel.dds").c_str());
  *scene.GetChannel(scene_c::foreground_dissolve_channel) = 1.0f - _opacity;
  scene.Save((_data + "/menu/gfx/" + _name + ".k7s").c_str());
}

envelope_c* Steps(const char* _name, const std::vector<std::pair<float, float>>& _keys, uint _shape)
{
  auto* envelope = new envelope_c(_name);
  for (const auto& [time, value] : _keys) {
    envelope_key_t key;
    key.time = time;
    key.value = value;
    key.shape = _shape;
    envelope->keys.push_back(key);
  }
  return envelope;
}

// A scene whose foreground map shows at the opacities over time: the
// controls' blocks pick the time.
void SaveSwitchedScene(const std::string& _data, const std::string& _name, const std::string& _background,
                       const std::string& _foreground, const std::vector<std::pair<float, float>>& _dissolves)
{
  scene_c scene = MapScene(_name.c_str(), {0.0f, 0.0f, 1.0f, 1.0f});
  scene.SetTimeRange(0.0f, 0.0f, 4.0f, false);
  if (!_background.empty()) scene.SetBackgroundMap(GamePath("textures", _background).c_str());
  scene.SetForegroundMap(GamePath("textures", _foreground).c_str());
  float& dissolve = *scene.GetChannel(scene_c::foreground_dissolve_channel);
  dissolve = _dissolves.front().second;
  scene.AddController(Steps("switch", _dissolves, envelope_shape_stepped), dissolve);
  scene.Save((_data + "/menu/gfx/" + _name + ".k7s").c_str());
}

surface_t Glowing(const std::string& _name, const rgba_t& _colour)
{
  surface_t surface;
  surface.name = _name;
  surface.color = {_colour.r, _colour.g, _colour.b};
  surface.diffuse = 0.0f;
  surface.luminosity = 1.0f;
  surface.specular = 0.0f;
  surface.double_sided = true;
  return surface;
}

// A glowing rectangle in the frame (fractions −1 … 1 of its half width and
// height), loaded back as a scene object.
geom_object_c* FrameRectangle(const std::string& _data, const std::string& _name, float _x0, float _y0, float _x1,
                              float _y1, const rgba_t& _colour)
{
  lwo_writer_c writer;
  const int surface = writer.AddSurface(Glowing(_name, _colour));
  const float x0 = _x0 * frame_half_width, x1 = _x1 * frame_half_width;
  const float y0 = _y0 * frame_half_height, y1 = _y1 * frame_half_height;
  writer.AddQuad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, surface);
  const std::string path = _data + "/menu/gfx/" + _name + ".lwo";
  writer.Save(path);
  geom_object_c* object = geom_object_c::Load(path.c_str(), nullptr, 0);
  std::filesystem::remove(path);
  object->name = _name;
  object->position = vector3_c(0.0f, 0.0f, frame_distance);
  return object;
}

// The camera every object scene looks through: at the origin, along z, 90
// degrees high.
void AddFrameCamera(scene_c& _scene)
{
  auto* camera = new camera_c("camera");
  camera->SetFieldOfView(2.0f * std::atan(1.0f));
  _scene.AddCamera(camera);
  _scene.SetCurrentCamera(camera);
}

// A slider's bar: its groove, and a knob that the bar's one second of time
// moves from the low end to the high end (left to right, or top to bottom
// for the upright bar).
void SaveSliderBar(const std::string& _data, const std::string& _name, bool _upright)
{
  scene_c scene = MapScene(_name.c_str(), {0.0f, 0.0f, 1.0f, 1.0f});
  scene.SetBackgroundMap(GamePath("textures", _upright ? "groove_v.png" : "groove_h.png").c_str());
  AddFrameCamera(scene);
  const rgba_t knob_colour{1.0f, 0.8f, 0.35f};
  geom_object_c* knob = _upright ? FrameRectangle(_data, _name + "_knob", -0.7f, -0.1f, 0.7f, 0.1f, knob_colour)
                                 : FrameRectangle(_data, _name + "_knob", -0.05f, -0.7f, 0.05f, 0.7f, knob_colour);
  scene.AddObject(knob);
  float& travel = _upright ? knob->position.y : knob->position.x;
  const float end = 0.92f * (_upright ? frame_half_height : frame_half_width);
  knob->AddController(Steps("knob", {{0.0f, _upright ? end : -end}, {1.0f, _upright ? -end : end}},
                            envelope_shape_linear),
                      travel);
  travel = _upright ? end : -end;
  scene.Save((_data + "/menu/gfx/" + _name + ".k7s").c_str());
}

// The loading screen: the menus' background with a bar along its foot that
// fills as the scene's one second runs (the menu state runs it with the
// progress).
void SaveLoadingScene(const std::string& _data)
{
  scene_c scene = MapScene("loading", {0.0f, 0.0f, 1.0f, 1.0f});
  scene.SetBackgroundMap(GamePath("textures", "loading.dds").c_str());
  AddFrameCamera(scene);
  geom_object_c* bar = FrameRectangle(_data, "loading_bar", 0.0f, -0.86f, 1.0f, -0.82f, ink);
  bar->position.x = -0.6f * frame_half_width;
  scene.AddObject(bar);
  bar->AddController(Steps("fill", {{0.0f, 0.0f}, {1.0f, 1.2f}}, envelope_shape_linear), bar->scale.x);
  bar->scale.x = 0.0f;
  scene.Save((_data + "/menu/gfx/loading1.k7s").c_str());
}

// Dusk over the hills: dark enough everywhere that the menus' light text
// stands out, brightest low in the sky behind the ridge.
rgba_t Dusk(float _u, float _v)
{
  const float ridge = 0.78f + 0.06f * Fbm(_u * 3.0f, 2.0f, 3) + 0.03f * Fbm(_u * 12.0f, 5.0f, 2);
  if (_v > ridge) {
    const float shade = 0.5f + 0.5f * Fbm(_u * 20.0f, _v * 20.0f, 2);
    return Mix(rgba_t{0.03f, 0.04f, 0.06f}, rgba_t{0.06f, 0.07f, 0.1f}, shade);
  }
  rgba_t sky = Mix(dusk_top, dusk_low, std::pow(_v / ridge, 2.0f));
  const float cloud = std::max(0.0f, Fbm(_u * 4.0f + 7.0f, _v * 9.0f, 5)) * (0.4f + _v * 0.6f);
  return Mix(sky, rgba_t{0.32f, 0.24f, 0.3f}, cloud * 1.4f);
}

rgba_t Terrain(const map_view_t& _view, float _u, float _v)
{
  const map_point_t p = MapPoint(_view, _u, _v);
  const float height = DemoGroundHeight(p.x, p.z);
  if (height < demo_water_level + 1.0f) return rgba_t{0.15f, 0.3f, 0.55f};
  // Light from the north-west.
  const float slope = DemoGroundHeight(p.x + 20.0f, p.z - 20.0f) - height;
  const float light = std::clamp(0.85f + slope * 0.02f, 0.55f, 1.15f);
  const rgba_t low{0.25f, 0.4f, 0.2f}, high{0.45f, 0.38f, 0.28f}, top{0.7f, 0.68f, 0.62f};
  rgba_t colour = height < 200.0f ? Mix(low, high, height / 200.0f) : Mix(high, top, (height - 200.0f) / 300.0f);
  // Contours every 100 m.
  if (std::fmod(std::max(height, 0.0f), 100.0f) < 4.0f && height > 10.0f) colour = Mix(colour, rgba_t{0, 0, 0}, 0.35f);
  return {colour.r * light, colour.g * light, colour.b * light};
}

// The offset in map pixels from the pixel to a point of the valley, across
// and down.
std::pair<float, float> MapOffset(const map_view_t& _view, float _u, float _v, float _x, float _z)
{
  const map_place_t pixel{_u, _v};
  const map_place_t point = MapPlace(_view, _x, _z);
  return {(point.u - pixel.u) * float(map_width), (point.v - pixel.v) * float(map_height)};
}

float MapDistance(const map_view_t& _view, float _u, float _v, float _x, float _z)
{
  const auto [du, dv] = MapOffset(_view, _u, _v, _x, _z);
  return std::hypot(du, dv);
}

// How far (in map pixels) the pixel lies from the course's leg from _a to
// _b, and how far along the leg (in metres) its nearest point is.
struct leg_distance_t {
  float across, along;
};

leg_distance_t LegDistance(const map_view_t& _view, float _u, float _v, const map_point_t& _a, const map_point_t& _b)
{
  // The leg's ends as offsets from the pixel.
  const auto [au, av] = MapOffset(_view, _u, _v, _a.x, _a.z);
  const auto [bu, bv] = MapOffset(_view, _u, _v, _b.x, _b.z);
  const float du = bu - au, dv = bv - av;
  const float length = du * du + dv * dv;
  const float t = length > 0.0f ? std::clamp(-(au * du + av * dv) / length, 0.0f, 1.0f) : 0.0f;
  const float metres = std::hypot(_b.x - _a.x, _b.z - _a.z);
  return {std::hypot(au + t * du, av + t * dv), t * metres};
}

// The marks over the valley, and the course (a dashed line through its
// points, in order) that the player flies or the enemy takes.
void PaintMissionMap(const std::string& _path, const std::vector<map_mark_t>& _marks,
                     const std::vector<map_point_t>& _course, const map_view_t& _view)
{
  const rgba_t start{0.35f, 1.0f, 0.5f}, ring{1.0f, 0.85f, 0.2f}, enemy{1.0f, 0.25f, 0.2f};
  Paint(_path, map_width, map_height, [&](float _u, float _v) {
    rgba_t colour = Terrain(_view, _u, _v);
    float before = 0.0f;
    for (size_t i = 1; i < _course.size(); ++i) {
      const leg_distance_t d = LegDistance(_view, _u, _v, _course[i - 1], _course[i]);
      if (d.across < 1.2f && std::fmod(before + d.along, 200.0f) < 120.0f)
        colour = ring;
      before += std::hypot(_course[i].x - _course[i - 1].x, _course[i].z - _course[i - 1].z);
    }
    for (const map_mark_t& mark : _marks) {
      const float d = MapDistance(_view, _u, _v, mark.x, mark.z);
      switch (mark.kind) {
      case map_mark_t::start:
        if (d < 6.0f) colour = d < 4.0f ? start : rgba_t{0, 0, 0};
        break;
      case map_mark_t::ring:
        if (std::fabs(d - 6.0f) < 1.6f) colour = ring;
        break;
      case map_mark_t::enemy:
        if (d < 4.5f) colour = d < 3.0f ? enemy : rgba_t{0, 0, 0};
        break;
      case map_mark_t::building: {
        const auto [du, dv] = MapOffset(_view, _u, _v, mark.x, mark.z);
        const float d = std::max(std::fabs(du), std::fabs(dv));
        if (d < 3.5f) colour = d < 2.5f ? enemy : rgba_t{0, 0, 0};
        break;
      }
      }
    }
    // A thin frame, as the panels have.
    return Framed(_u, _v, 0.006f, 0.012f, ink, colour);
  });
}

void PaintImages(const std::string& _data)
{
  const std::string menu = _data + "/menu/textures/";
  // The pictures of the first screens come compressed (the scenes' maps
  // are not mipmapped): the largest would cost the start most to compress.
  PaintTexture(menu + "background.dds", 512, 384, false, Dusk);
  // The loading screen: the same dusk, with the groove the bar fills.
  PaintTexture(menu + "loading.dds", 512, 384, false, [](float _u, float _v) {
    const bool groove = _u > 0.19f && _u < 0.81f && _v > 0.9f && _v < 0.935f;
    const bool rim = _u > 0.187f && _u < 0.813f && _v > 0.895f && _v < 0.94f;
    return groove ? rgba_t{0.02f, 0.03f, 0.06f} : rim ? ink : Dusk(_u, _v);
  });
  PaintTexture(menu + "panel.dds", 256, 256, false, [](float _u, float _v) {
    const rgba_t inside = Mix(panel_fill, rgba_t{0.08f, 0.1f, 0.2f}, 1.0f - _v);
    return Framed(_u, _v, 0.006f, 0.006f, ink, inside);
  });
  PaintTexture(menu + "button.dds", 256, 64, false, [](float _u, float _v) {
    const rgba_t inside = Mix(rgba_t{0.12f, 0.16f, 0.3f}, rgba_t{0.05f, 0.07f, 0.15f}, _v);
    return Framed(_u, _v, 0.006f, 0.03f, rgba_t{0.45f, 0.5f, 0.65f}, inside);
  });
  PaintTexture(menu + "button_lit.dds", 256, 64, false, [](float _u, float _v) {
    const rgba_t inside = Mix(rgba_t{0.3f, 0.28f, 0.2f}, rgba_t{0.15f, 0.12f, 0.08f}, _v);
    return Framed(_u, _v, 0.006f, 0.03f, rgba_t{1.0f, 0.8f, 0.35f}, inside);
  });
  Paint(menu + "tool_tip.png", 128, 32, [](float _u, float _v) {
    return Framed(_u, _v, 0.01f, 0.04f, rgba_t{0.6f, 0.6f, 0.45f}, rgba_t{0.12f, 0.11f, 0.06f});
  });
  // The check box: an empty box, and the box with its tick.
  const auto box = [](float _u, float _v) {
    return Framed(_u, _v, 0.1f, 0.1f, ink, rgba_t{0.04f, 0.05f, 0.1f});
  };
  Paint(menu + "check_box.png", 32, 32, box);
  Paint(menu + "check_tick.png", 32, 32, [&](float _u, float _v) {
    // Two strokes: down to the foot at (0.42, 0.75), then up to the right.
    const float x = _u, y = _v;
    const float d1 = std::fabs((y - 0.5f) - (x - 0.22f) * 1.25f) / 1.6f;
    const float d2 = std::fabs((y - 0.75f) + (x - 0.42f) * 1.45f) / 1.76f;
    const bool stroke = (x > 0.2f && x < 0.44f && d1 < 0.07f) || (x > 0.4f && x < 0.82f && d2 < 0.07f);
    return stroke ? rgba_t{1.0f, 0.85f, 0.3f} : box(_u, _v);
  });
  // Sliders: the grooves and the arrows at their ends.
  Paint(menu + "groove_h.png", 128, 16, [](float _u, float _v) {
    return Framed(_u, _v, 0.008f, 0.12f, rgba_t{0.35f, 0.4f, 0.55f}, rgba_t{0.02f, 0.03f, 0.07f});
  });
  Paint(menu + "groove_v.png", 16, 128, [](float _u, float _v) {
    return Framed(_u, _v, 0.12f, 0.008f, rgba_t{0.35f, 0.4f, 0.55f}, rgba_t{0.02f, 0.03f, 0.07f});
  });
  struct arrow_t {
    const char* file;
    float dx, dy;  // where the arrow points
  };
  for (const arrow_t& arrow : {arrow_t{"arrow_left.png", -1, 0}, arrow_t{"arrow_right.png", 1, 0},
                               arrow_t{"arrow_up.png", 0, -1}, arrow_t{"arrow_down.png", 0, 1}}) {
    Paint(menu + arrow.file, 32, 32, [&](float _u, float _v) {
      // Along the arrow from its base (−0.25) to its tip (0.25), and across.
      const float along = (_u - 0.5f) * arrow.dx + (_v - 0.5f) * arrow.dy;
      const float across = (_u - 0.5f) * arrow.dy - (_v - 0.5f) * arrow.dx;
      const bool inside = along > -0.22f && along < 0.22f && std::fabs(across) < (0.22f - along) * 0.8f;
      return inside ? ink : Framed(_u, _v, 0.08f, 0.08f, rgba_t{0.35f, 0.4f, 0.55f}, rgba_t{0.06f, 0.08f, 0.16f});
    });
  }
  // The career's maps: where the player starts, the course and the
  // targets, as the mission scripts place them.
  for (const mission_map_t& map : mission_maps)
    PaintMissionMap(menu + map.name + ".png", map.marks, map.course, map.view);
}

} // namespace

void MakeFrontEnd(const std::string& _data)
{
  RegisterLightWaveReaders();
  PaintImages(_data);
  const rect_t whole{0.0f, 0.0f, 1.0f, 1.0f};
  SaveBackgroundScene(_data, "background", whole, "background.dds");
  SaveLoadingScene(_data);
  for (const mission_map_t& map : mission_maps)
    SaveBackgroundScene(_data, map.name, map_rect, std::string(map.name) + ".png");

  // Controls place these scenes in their own rectangles.
  SaveBackgroundScene(_data, "arrow_left", whole, "arrow_left.png");
  SaveBackgroundScene(_data, "arrow_right", whole, "arrow_right.png");
  SaveBackgroundScene(_data, "arrow_up", whole, "arrow_up.png");
  SaveBackgroundScene(_data, "arrow_down", whole, "arrow_down.png");
  SaveSliderBar(_data, "slider_bar_h", false);
  SaveSliderBar(_data, "slider_bar_v", true);
  SaveBackgroundScene(_data, "check_box", whole, "check_box.png");
  SaveBackgroundScene(_data, "tool_tip", whole, "tool_tip.png");
  // The tick shows from 0 up to 1 s and is gone from 1 s on.
  SaveSwitchedScene(_data, "check_tick", "", "check_tick.png", {{0.0f, 0.0f}, {1.0f, 1.0f}});
  // The button: lit from 1 s on (pointer over it, pressed).
  SaveSwitchedScene(_data, "button", "button.dds", "button_lit.dds", {{0.0f, 1.0f}, {1.0f, 0.0f}});

  // Panels behind the pages' text, in the places the menu files give it.
  SavePanel(_data, "panel_missions", {0.04f, 0.08f, 0.32f, 0.28f}, 0.85f);
  SavePanel(_data, "panel_briefing", {0.39f, 0.08f, 0.56f, 0.39f}, 0.85f);
  SavePanel(_data, "panel_options", {0.04f, 0.08f, 0.44f, 0.33f}, 0.85f);
  SavePanel(_data, "panel_resolution", {0.04f, 0.44f, 0.44f, 0.33f}, 0.85f);
  SavePanel(_data, "panel_controls", {0.49f, 0.08f, 0.47f, 0.69f}, 0.85f);
  SavePanel(_data, "panel_credits", {0.18f, 0.08f, 0.64f, 0.74f}, 0.85f);
  // The dialogs' panels are opaque: the page below stays drawn, and its
  // buttons would show through behind the dialog's own.
  SavePanel(_data, "panel_dialog", {0.27f, 0.32f, 0.46f, 0.28f}, 1.0f);
  SavePanel(_data, "panel_input", {0.27f, 0.37f, 0.46f, 0.21f}, 1.0f);
  SavePanel(_data, "panel_ingame", {0.36f, 0.36f, 0.28f, 0.27f}, 0.85f);
}

} // namespace demo
