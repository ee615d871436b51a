/*
 * Turns the state of the player's plane, weapons and level into a picture laid over the world. The
 * setters only store values; Tick converts them into time offsets, rotations and visibility of
 * layers, then advances the scene, so a value set after Tick shows one frame later. Gauges share
 * one method, ShowFraction, which holds a layer's animation at the frame that stands for a value.
 * Render draws the scene, the current talking head, the messages and the console, in that order,
 * and fades messages by the time the last Tick stored.
 */
#include "app/hud.h"

#include "actors/weapons/weapon.h"
#include "app/application.h"
#include "app/shared_flags.h"
#include "foundation/usage_record.h"
#include "scene/camera.h"
#include "scene/font.h"
#include "scene/light.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "world/game_object.h"
#include "world/gom.h"
#include "world/level_services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int console_key = 'C';
constexpr float message_fade = 0.25f;
// What the HUD keeps of messages: more than fit on the screen at once, few
// enough to lay out every frame.
constexpr size_t most_messages = 128;
constexpr size_t longest_message = 1024;
constexpr float max_altitude = 1500.0f;
constexpr float sight_depth = 30.0f;
// Of a 4:3 view, and of one whose shape is not known.
constexpr float sight_half_width = 12.0f;
constexpr float sight_half_height = 9.0f;
constexpr uint32 console_colour = 0xFFFFFF;

// Packs x into bits 16 to 23, y into bits 8 to 15 and z into the lowest eight. Channels are
// clamped first, so none spills into its neighbour, and rounded: 0.5 gives 127.5 + 0.5 = 128.
uint32 ToRgb(const vector3_c& _colour)
{
  const auto channel = [](float _value) { return uint32(std::clamp(_value, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (channel(_colour.x) << 16) | (channel(_colour.y) << 8) | channel(_colour.z);
}

null_object_c* FindIn(const aggregate_c& _group, const char* _name)
{
  // Two passes, so that a match at this level wins over one nested in a group that stands earlier
  // in the list.
  for (null_object_c* object : _group.GetObjects())
    if (object->name == _name)
      return object;
  for (null_object_c* object : _group.GetObjects())
    if (const auto* group = dynamic_cast<const aggregate_c*>(object))
      if (null_object_c* found = FindIn(*group, _name))
        return found;
  return nullptr;
}

} // namespace

hud_c::hud_c(renderer_c* _renderer, level_services_c* _level)
    : renderer(_renderer), level(_level), scene(std::make_unique<scene_c>("hud", _renderer))
{
  // The far plane goes out to the largest float, so that depth does not cut a layer off.
  scene->SetClipPlanes(scene->GetNearClip(), FLT_MAX);
  if (level != nullptr) {
    // The actions are looked up once and kept as indices. Without a level they stay at -1, and
    // UpdateSight then leaves the sight alone.
    up_action = level->FindInputAction("up");
    left_action = level->FindInputAction("left");
  }
}

hud_c::~hud_c()
{
  for (null_object_c* object : world_objects) {
    // The level must let go of the object before it is deleted, or it would keep a dangling
    // pointer.
    if (level != nullptr)
      level->RemoveObject(object);
    delete object;
  }
}

camera_c* hud_c::GetCamera() const
{
  // Null until AddHudLayer has met a scene layer that brings a camera.
  return scene->GetCameras().empty() ? nullptr : scene->GetCameras().front();
}

null_object_c* hud_c::FindLayer(const char* _name) const
{
  return FindIn(*scene, _name);
}

float hud_c::GetLevelTime() const
{
  // Without a level the time of the last Tick stands in, so messages still age.
  return level != nullptr ? level->GetLevelTime() : time;
}

// --- Messages, console, talking heads.

void hud_c::ShowMessage(const char* _text, const vector2_c& _position, const vector3_c& _colour, float _duration)
{
  if (messages.size() >= most_messages)
    messages.pop_front();
  hud_message_t message;
  // The length is bounded while it is measured: at most 1024 characters are looked at, even in a
  // longer text.
  message.text = std::string(_text, strnlen(_text, longest_message));
  message.x = _position.x;
  message.y = _position.y;
  message.colour = _colour;
  message.duration = _duration;
  message.start_time = GetLevelTime();
  messages.push_back(message);
}

float hud_c::GetMessageDissolve(const hud_message_t& _message, float _time)
{
  // For a message that starts at 10 and lasts 1 s, time 10.1 gives 1 - 0.1 / 0.25 = 0.6, time 10.5
  // gives 0, and time 10.9, with 0.1 s left, gives 0.6 again. Where the two fades overlap in a
  // short message, the fade in decides.
  if (_time - _message.start_time < message_fade)
    return 1.0f - (_time - _message.start_time) / message_fade;
  if (_message.start_time + _message.duration - _time < message_fade)
    return 1.0f - (_message.start_time + _message.duration - _time) / message_fade;
  return 0.0f;
}

void hud_c::AddConsoleMessage(const char* _text)
{
  if (console_lines.size() >= max_console_lines)
    console_lines.pop_front();
  console_lines.emplace_back(_text);
}

void hud_c::ShowTalkingHead(int _index, float _time)
{
  if (_index < 0 || _index >= int(talking_heads.size()))
    return;
  current_talking_head = _index;
  // Zero means "not started yet": UpdateTalkingHead replaces it with the time of the next Tick.
  talking_head_start = 0.0f;
  talking_head_duration = _time;
}

// --- Feed.

void hud_c::SetPlaneVectors(const vector3_c& _position, const euler_c& _rotation)
{
  plane_position = _position;
  plane_rotation = _rotation;
}

void hud_c::SetSightLayer(int _slot)
{
  // An index outside the slots means no sight. The loop runs over the marker slots too, so the
  // layers that markers are cloned from are hidden along with the other sights.
  current_sight = _slot >= 0 && _slot < int(slots.size()) ? _slot : -1;
  for (int slot = 0; slot < int(slots.size()); ++slot)
    if (slots[size_t(slot)] != nullptr)
      slots[size_t(slot)]->SetFlag(object_visible, slot == current_sight);
}

void hud_c::ShowFraction(const hud_anim_layer_t& _layer, float _time, float _fraction) const
{
  // A layer plays at the scene's time less its offset. With start 0, end 2, fraction 0.25 and time
  // 10 the offset is 9.5, so the layer stands at 0.5. The offset has to be set again every frame,
  // or the animation would run on from there.
  if (_layer.object != nullptr)
    _layer.object->time_offset = _time - (_layer.start_time + (_layer.end_time - _layer.start_time) * _fraction);
}

void hud_c::ShowFractions(const std::vector<hud_anim_layer_t>& _layers, float _time, float _fraction) const
{
  for (const hud_anim_layer_t& layer : _layers)
    ShowFraction(layer, _time, _fraction);
}

void hud_c::UpdateChargingLayers(float _time, float _ammo, float _charge, int _weapon)
{
  // A weapon without a layer changes nothing at all, the ammo and charging gauges included.
  if (_weapon < 0 || _weapon >= int(weapon_layers.size()))
    return;
  // Ammo runs backwards: a full load stands at the layer's start time and an empty one at its end
  // time, while the charge runs from start to end.
  ShowFractions(ammo_layers, _time, 1.0f - _ammo);
  ShowFractions(charging_layers, _time, _charge);
  ShowFractions(weapon_charging_layers, _time, _charge);

  if (_weapon < int(weapon_sounds.size())) {
    hud_weapon_sounds_t& sounds = weapon_sounds[size_t(_weapon)];
    // The old stage is kept because SetWeaponStateLayer overwrites it. A sound plays only on a
    // change to another valid stage, falling as well as rising; dropping below the first threshold
    // is silent but lets that stage sound again later.
    const int previous = sounds.stage;
    SetWeaponStateLayer(_weapon, _charge);
    if (sounds.stage != previous && sounds.stage >= 0 && level != nullptr) {
      vector3_c position;
      if (const camera_c* camera = level->GetCameraObject())
        position = camera->GetWorldTransformation().GetTranslation();
      level->PlaySound(sounds.sounds[size_t(sounds.stage)].sound, position, vector3_c(0.0f, 0.0f, 0.0f));
    }
  }

  // The two lists run in step: index k is the same weapon in both, and only the current weapon's
  // pair stays visible.
  for (size_t k = 0; k < weapon_layers.size(); ++k) {
    const bool shown = int(k) == _weapon;
    if (weapon_layers[k] != nullptr)
      weapon_layers[k]->SetFlag(object_visible, shown);
    if (k < weapon_charging_layers.size() && weapon_charging_layers[k].object != nullptr)
      weapon_charging_layers[k].object->SetFlag(object_visible, shown);
  }
}

void hud_c::SetWeaponStateLayer(int _weapon, float _charge)
{
  if (_weapon < 0 || _weapon >= int(weapon_sounds.size()))
    return;
  hud_weapon_sounds_t& sounds = weapon_sounds[size_t(_weapon)];
  int stage = -1;
  // The last threshold reached wins, so the list must be in ascending order. With thresholds 0.25,
  // 0.5 and 0.75 a charge of 0.6 gives stage 1, and 0.1 gives -1. The epsilon lets a charge that
  // rounding left just short of a threshold still reach it.
  for (size_t k = 0; k < sounds.sounds.size(); ++k)
    if (!(sounds.sounds[k].threshold > _charge + FLT_EPSILON))
      stage = int(k);
  sounds.stage = stage;
}

void hud_c::ResetChargingLayers(float _time)
{
  // Besides emptying the charge gauges this hides the layers of all weapons; the next
  // UpdateChargingLayers shows the current one again.
  ShowFractions(charging_layers, _time, 0.0f);
  ShowFractions(weapon_charging_layers, _time, 0.0f);
  for (null_object_c* layer : weapon_layers)
    if (layer != nullptr)
      layer->SetFlag(object_visible, false);
  for (const hud_anim_layer_t& layer : weapon_charging_layers)
    if (layer.object != nullptr)
      layer.object->SetFlag(object_visible, false);
}

// --- Frame.

void hud_c::Tick(float _time)
{
  // Never negative, so the timer layer does not run back when the level time does.
  const float step = std::max(0.0f, _time - time);
  time = _time;

  if (shared_flags[shared_flag_debug_mode])
    if (const application_c* application = application_c::GetInstance())
      if (application->IsKeyPressed(console_key))
        ToggleConsole();

  // These four gauges are full at their start time and empty at their end time, hence one minus
  // the value.
  ShowFractions(energy_layers, _time, 1.0f - energy);
  ShowFractions(shield_layers, _time, 1.0f - shield);
  ShowFractions(speed_layers, _time, 1.0f - speed);
  ShowFractions(boost_layers, _time, 1.0f - boost);

  if (!compass_layers.empty() && compass_layers.front().object != nullptr) {
    // Only the first compass layer is turned. It takes the heading negated, so it turns against
    // the plane, while pitch and bank go into its pivot rotation.
    null_object_c* compass = compass_layers.front().object;
    compass->rotation = euler_c(-plane_rotation.heading, 0.0f, 0.0f);
    compass->SetPivotRotation(vector3_c(0.0f, plane_rotation.pitch, plane_rotation.bank));
  }

  if (light != nullptr) {
    // The plane's angles are taken off the light's own, so that the light turns against the plane
    // as if it stood still in the world.
    const euler_c direction(light_direction);
    light->rotation = euler_c(direction.heading - plane_rotation.heading, direction.pitch - plane_rotation.pitch,
                              direction.bank - plane_rotation.bank);
  }

  // Altitude 375 gives (1500 - 375) / 1500 = 0.75 of the way from start to end. At 1500 and above
  // the layer stands at its start, at zero and below at its end.
  const float altitude = std::clamp(plane_position.y, 0.0f, max_altitude);
  ShowFractions(altitude_layers, _time, (max_altitude - altitude) / max_altitude);

  UpdateTalkingHead(_time);
  FitView();
  // Written as a negation so that a message whose duration is not a number is dropped too, instead
  // of staying for good.
  messages.remove_if([_time](const hud_message_t& _message) { return !(_message.start_time + _message.duration > _time); });
  UpdateSight();
  UpdateNamedLayers(_time, step);

  // This comes last: the offsets, rotations and flags set above have to be in place when the scene
  // is advanced and prepared for Render.
  scene->Advance(_time, true);
  scene->Prepare();
}

void hud_c::ToggleConsole()
{
  console_visible = !console_visible;
  if (console_visible)
    AddConsoleMessage("Console activated.");
}

void hud_c::UpdateTalkingHead(float _time)
{
  if (current_talking_head < 0)
    return;
  if (talking_head_start == 0.0f)
    talking_head_start = _time;
  if (talking_head_start + talking_head_duration > _time) {
    scene_c* head = talking_heads[size_t(current_talking_head)].get();
    head->Advance(_time, true);
    head->Prepare();
  } else {
    // Render draws a head only while this index is not negative.
    current_talking_head = -1;
  }
}

void hud_c::UpdateSight()
{
  if (current_sight < 0 || level == nullptr || up_action < 0 || left_action < 0)
    return;
  null_object_c* sight = slots[size_t(current_sight)];
  if (sight == nullptr)
    return;
  // A sight loaded by its object number keeps the flags of its file, so the depth test is switched
  // off here.
  sight->ClearFlags(object_depth_test);
  // The position is relative to the camera, the sight's parent. On a 4:3 display, left and up
  // actions of 0.5 each put it at x = 6, y = -4.5, at depth 30.
  if (centre_sight)
    sight->position = vector3_c(0.0f, 0.0f, sight_depth);
  else
    sight->position = vector3_c(GetHalfWidth() * level->GetInputActionValue(left_action),
                                -sight_half_height * level->GetInputActionValue(up_action), sight_depth);
  sight->SetFlag(object_visible, !level->IsInGameMenuOpen());
}

float hud_c::GetDisplayShape() const
{
  if (renderer == nullptr || renderer->GetDisplayHeight() <= 0)
    return 0.0f;
  const float shape = float(renderer->GetDisplayWidth()) * renderer->GetDisplayAspect() * scene->GetAspect() /
                      float(renderer->GetDisplayHeight());
  // Zero stands for an unknown shape, which GetHalfWidth treats as 4:3 and FitView as the whole
  // display.
  return std::isfinite(shape) && shape > 0.0f ? shape : 0.0f;
}

float hud_c::GetHalfWidth() const
{
  const float shape = GetDisplayShape();
  // No wider than 4:3 (12 by 9).
  if (!(shape * 3.0f > 4.0f))
    return sight_half_width;
  // At 16:9 this is 9 × 16 / 9 = 16; at 4:3 it would be 12, so the two results meet without a
  // jump.
  return sight_half_height * shape;
}

void hud_c::FitView()
{
  const float shape = GetDisplayShape();
  // A narrower display would lose the sides of a layout made for 4:3: it
  // keeps all of it, as high as the width allows.
  const float band = shape > 0.0f ? shape * 0.75f : 1.0f;
  // A 5:4 display has shape 1.25 and band 0.9375, so the viewport starts at 0.03125 and leaves
  // equal strips above and below.
  if (band < 1.0f)
    scene->SetViewport(0.0f, (1.0f - band) * 0.5f, 1.0f, band);
  else
    scene->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
}

void hud_c::UpdateNamedLayers(float _time, float _step)
{
  // The named layers are looked up in every frame, so a definition file may name one before adding
  // it, and a missing one is simply skipped.
  if (load_layer.GetLength() != 0 && level != nullptr)
    if (const weapon_c* weapon = level->GetLoadingProgressWeapon())
      if (null_object_c* layer = FindLayer(load_layer.GetData()))
        layer->time_offset = _time - weapon->GetReloadProgress(_time) * load_scale;

  if (distance_layer.GetLength() != 0)
    if (null_object_c* layer = FindLayer(distance_layer.GetData())) {
      // The nearest robot decides, and 1 means none within reach. With near 100, far 500 and a
      // robot at 200 the factor is 0.25, so the layer stands at 0.75 of distance_scale.
      float factor = 1.0f;
      const camera_c* camera = level != nullptr ? level->GetCameraObject() : nullptr;
      gom_c* gom = level != nullptr ? level->GetGameObjectManager() : nullptr;
      if (camera != nullptr && gom != nullptr) {
        const vector3_c eye = camera->GetWorldTransformation().GetTranslation();
        std::vector<game_object_c*> robots;
        gom->GetGameObjectsOfClass(MakeClassId("robo"), robots);
        for (const game_object_c* robot : robots) {
          if (robot->IsDestroyed())
            continue;
          const float distance = (robot->GetPosition() - eye).Length();
          factor = std::min(factor, std::clamp((distance - distance_near) / (distance_far - distance_near), 0.0f, 1.0f));
        }
      }
      layer->time_offset = _time - (1.0f - factor) * distance_scale;
    }

  if (timer_layer.GetLength() != 0)
    if (null_object_c* layer = FindLayer(timer_layer.GetData())) {
      // Steps are added up instead of using the level time, so the timer counts from its set_timer
      // command. With period 60 and scale 2, after 30 s the layer stands at 1.
      timer_accumulator += _step;
      layer->time_offset = _time - timer_accumulator / timer_period * timer_scale;
    }

  if (life_layer.GetLength() != 0 && life_object != nullptr)
    if (null_object_c* layer = FindLayer(life_layer.GetData()))
      layer->time_offset = _time - life_object->destruction * life_scale;
}

void hud_c::Render()
{
  if (renderer == nullptr)
    return;
  // The caller's frame must be open here: it is closed to change the viewport and clear, then
  // another is begun. That one is left open on return, for the caller to end.
  renderer->EndFrame();
  renderer->SetRelativeViewport(scene->GetViewportX(), scene->GetViewportY(), scene->GetViewportWidth(),
                                scene->GetViewportHeight(), scene->GetAspect());
  renderer->Clear(vector3_c(0.0f, 0.0f, 0.0f), 0, false, true, false, false);
  renderer->BeginFrame();
  scene->Render();
  if (current_talking_head >= 0) {
    // The face counts only when its scene handed a draw to the device.
    const long drawn = usage_record_c::IsEnabled() ? usage_record_c::GetGroupTotal("draw") : 0;
    talking_heads[size_t(current_talking_head)]->Render();
    if (usage_record_c::IsEnabled() && usage_record_c::GetGroupTotal("draw") > drawn)
      usage_record_c::Count("talk", "head drawn");
  }
  DrawMessages();
  if (console_visible)
    DrawConsole();
}

void hud_c::EnsureMessageFont()
{
  if (!message_font)
    message_font = std::make_unique<font_c>(font_def_c("Arial", 12.0f), renderer);
}

void hud_c::DrawMessages()
{
  if (messages.empty())
    return;
  EnsureMessageFont();
  for (const hud_message_t& message : messages) {
    const float dissolve = GetMessageDissolve(message, time);
    // Widths are fractions of the screen: a centred text 0.4 wide starts at 0.5 - 0.2 = 0.3, and
    // one wider than the screen starts at the left edge.
    float x = message.x;
    if (x < 0.0f)
      x = std::max(0.0f, 0.5f - message_font->GetTextWidth(message.text.GetData()) * 0.5f);
    message_font->Print(x, message.y, message.text.GetData(), ToRgb(message.colour), dissolve, 0);
  }
}

void hud_c::DrawConsole()
{
  if (!console_font)
    console_font = std::make_unique<font_c>(font_def_c("Trebuchet", 10.0f), renderer);
  // Starts high enough for all lines to end at the bottom edge, with the newest lowest; each line
  // is set against the right edge.
  float y = 1.0f - console_font->GetLineHeight() * float(console_lines.size());
  for (const string_c& line : console_lines) {
    console_font->Print(1.0f - console_font->GetTextWidth(line.GetData()), y, line.GetData(), console_colour, 0.0f, 0);
    y += console_font->GetTextHeight(line.GetData());
  }
}
