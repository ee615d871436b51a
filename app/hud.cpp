#include "app/hud.h"

hud_c::hud_c(renderer_c* _renderer) : renderer(_renderer) {}

hud_c::~hud_c() = default;

void hud_c::Load(const char* _file)
{
  definitions.emplace_back(_file != nullptr ? _file : "");
}

void hud_c::BeginFrame()
{
  target_markers = 0;
}

void hud_c::ShowTargetMarkers(const std::vector<game_object_c*>& _targets)
{
  target_markers += _targets.size();
}

void hud_c::ShowTalkFace(int _face, float _value)
{
  talk_face = _face;
  talk_value = _value;
}

void hud_c::ShowMessage(const char* _text, const vector2_c&, const vector3_c&, float)
{
  messages.emplace_back(_text != nullptr ? _text : "");
}

void hud_c::Tick(float _time)
{
  time = _time;
}

void hud_c::Render() {}
