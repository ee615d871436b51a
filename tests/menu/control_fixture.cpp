/*
 * Test doubles for the menu controls, and the fixture that puts them in place. The doubles draw
 * and play nothing; they keep the last values set, count calls or append lines to a shared log, so
 * a test can check both what was asked and in which order. The fixture swaps the global message
 * handler and scene loader for its own while it lives.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"

#include <algorithm>
#include <cstdio>

#include "foundation/file_error.h"

namespace menu_test {

namespace {

std::string Text(float _value)
{
  // %g drops trailing zeros, so 1.0f is logged as "1" and 0.25f as "0.25"; expected log lines must
  // be written that way.
  char text[32];
  std::snprintf(text, sizeof(text), "%g", _value);
  return text;
}

} // namespace

void recording_scene_c::SetPlayRange(float _origin, float _start, float _end, bool _loop)
{
  origin = _origin;
  start = _start;
  end = _end;
  loop = _loop;
  log->push_back(path + " play " + Text(_origin) + " " + Text(_start) + " " + Text(_end));
}

float recording_scene_c::Advance(float _time, bool)
{
  advanced_to = _time;
  return _time;
}

void recording_scene_c::Prepare()
{
  ++prepares;
}

void recording_scene_c::Render()
{
  ++renders;
  log->push_back(path + " render");
}

void recording_scene_c::SetViewport(float _x, float _y, float _width, float _height)
{
  viewport[0] = _x;
  viewport[1] = _y;
  viewport[2] = _width;
  viewport[3] = _height;
}

void recording_scene_c::SetClipPlanes(float _near, float _far)
{
  near_plane = _near;
  far_plane = _far;
}

void recording_scene_c::SetAspect(float _aspect)
{
  aspect = _aspect;
}

void recording_scene_c::SetDissolve(float _dissolve)
{
  dissolve = _dissolve;
}

void recording_scene_c::SetDepthTest(bool _on)
{
  depth_test = _on;
}

const char* recording_scene_c::Pick(float _x, float _y)
{
  ++picks;
  // Edges count as inside, and where regions overlap the one added first wins.
  for (const pick_region_t& object : objects)
    if (_x >= object.x1 && _x <= object.x2 && _y >= object.y1 && _y <= object.y2) return object.name.c_str();
  return nullptr;
}

bool recording_source_c::SetVolume(float _decibels)
{
  log->push_back("volume " + path + " " + Text(_decibels));
  return true;
}

bool recording_source_c::Play()
{
  log->push_back("play " + path);
  return true;
}

recording_sound_system_c::~recording_sound_system_c()
{
  // Sources point at log, which is destroyed before the base class destructor runs, so they are
  // deleted here first.
  DeleteAllSources();
}

sound_source_c* recording_sound_system_c::CreateStaticSource(const char* _path, int _flags)
{
  log.push_back(std::string("create ") + _path + " " + std::to_string(_flags));
  return new recording_source_c(this, _path, &log);
}

void text_renderer_c::DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                               const vector3_c* _color, float _dissolve)
{
  std::string text;
  for (const char16_t* unit = _text; unit != nullptr && *unit != 0; ++unit)
    text += *unit < 0x80 ? static_cast<char>(*unit) : '?';
  texts.push_back({text, _x, _y, _color != nullptr ? *_color : vector3_c(), _dissolve});
  recording_renderer_c::DrawText(_font, _x, _y, _width, _height, _text, _color, _dissolve);
}

control_test_c::control_test_c()
{
  renderer.ChangeDisplaySize(800, 1600);
  renderer.ClearCalls();
  old_handler = SetMenuMessageHandler([this](const char* _text) { messages.emplace_back(_text); });
  old_loader = SetControlSceneLoader([this](const char* _path, renderer_c*) -> std::unique_ptr<control_scene_c> {
    // A path not registered with AddScene fails as a missing file does.
    if (std::find(scene_paths.begin(), scene_paths.end(), _path) == scene_paths.end())
      throw file_error_c(_path, file_error_c::cause_does_not_exist);
    auto scene = std::make_unique<recording_scene_c>(_path, &scene_log);
    // The caller owns the scene; this pointer is good only while the caller keeps it. Loading the
    // same path again replaces the entry.
    scenes[_path] = scene.get();
    return scene;
  });
}

control_test_c::~control_test_c()
{
  // Both lambdas capture this, so they are replaced before the members they use are destroyed.
  SetMenuMessageHandler(std::move(old_handler));
  SetControlSceneLoader(std::move(old_loader));
}

void control_test_c::Frame(any_menu_control_c& _control, float _time)
{
  _control.SetLastProcessTime(_time);
  _control.Process(_time);
}

recording_scene_c* control_test_c::Scene(const std::string& _path)
{
  auto found = scenes.find(_path);
  return found != scenes.end() ? found->second : nullptr;
}

} // namespace menu_test
