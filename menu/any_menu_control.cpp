/*
 * Holds the shared parts of the menu controls: default answers for the virtual operations, the
 * control-file reading helpers, and the hover and click logic. A derived constructor runs its own
 * ProcessScript, which goes through ReadControlFile; that loops over NextCommand and RunCommand
 * and then closes the reader, so helpers that need the reader work only during that pass. After
 * it, the control lives on its state field, which FollowHover and ReportClick move between
 * enabled, hovered and action.
 */
#include "menu/any_menu_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "audio/sound_flags.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/bound_text.h"
#include "foundation/script_loader.h"
#include "scene/font.h"
#include "scene/font_def.h"
#include "menu/menu_file_error.h"
#include "menu/menu_message.h"

any_menu_control_c::any_menu_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                       sound_system_c* _sound_system,
                                       const std::vector<string_c>* _string_table)
    : name(_name), renderer(_renderer), sound_system(_sound_system), string_table(_string_table)
{
  // Without a path the reader stays null, and ReadControlFile then returns without calling its
  // handler.
  if (_control_file != nullptr) reader = std::make_unique<script_loader_c>(_control_file);
}

// Defined here because the header only forward-declares script_loader_c, and destroying the
// reader's unique_ptr needs the complete type.
any_menu_control_c::~any_menu_control_c() = default;

void any_menu_control_c::Render()
{
  ShowMenuMessage("void any_menu_control_c::Render() -  Virtual!");
}

void any_menu_control_c::Process(float)
{
  ShowMenuMessage("void any_menu_control_c::Process(float Time) - Virtal!");
}

void any_menu_control_c::ProcessScript()
{
  ShowMenuMessage("void any_menu_control_c::ProcessScript() - Virtal!");
}

void any_menu_control_c::AddItem(const char*)
{
  ShowMenuMessage("void any_menu_control_c::AddItem(char *ItemName)- Nieprawidlowa nazwa kontroliki w additem ??");
}

void any_menu_control_c::RemoveItem(const char*)
{
  ShowMenuMessage("void any_menu_control_c::RemoveItem(char *ItemName)- Nieprawidlowa nazwa kontroliki??");
}

// Silent, unlike the slots above, so a control without sounds may receive volume changes without a
// message.
void any_menu_control_c::SetSoundVolume(float) {}

void any_menu_control_c::Disable(bool)
{
  ShowMenuMessage("void any_menu_control_c::Disable(bool Dis = true) -  virtual!");
}

bool any_menu_control_c::IsDisabled()
{
  ShowMenuMessage("bool any_menu_control_c::IsDisabled() - virtual!");
  // With the inverted naming, false tells the caller that the control is disabled.
  return false;
}

void any_menu_control_c::GetState(menu_ret_c&)
{
  ShowMenuMessage("void any_menu_control_c::GetState(menu_ret_c &Ret) - virtual!");
}

void any_menu_control_c::SetState(const menu_ret_c*)
{
  ShowMenuMessage("void any_menu_control_c::SetState(menu_ret_c *Ret) - virtual!");
}

float any_menu_control_c::GetGoOutTime()
{
  return 0.0f;
}

float any_menu_control_c::GetGoInTime()
{
  return 0.0f;
}

void any_menu_control_c::GoOut()
{
  // The call is virtual, so a derived control stores (-1, -1) as its pointer position and loses
  // the hover when it next checks it.
  OnMouseMove(-1.0f, -1.0f, 0, 0);
  hover_start_time = last_process_time;
}

void any_menu_control_c::GoIn()
{
  OnMouseMove(-1.0f, -1.0f, 0, 0);
  hover_start_time = last_process_time;
}

void any_menu_control_c::SetAlpha(float _fade)
{
  // Only stored here; a derived control applies it, as button_control_c does in Process and
  // Render.
  fade = _fade;
}

// The input events do nothing and report nothing, so a control overrides just the ones it reacts
// to.
void any_menu_control_c::OnMouseMove(float, float, int, int) {}
void any_menu_control_c::OnUnusedEvent1(int) {}
void any_menu_control_c::OnMouseDown() {}
void any_menu_control_c::OnMouseUp() {}
void any_menu_control_c::OnClick() {}
void any_menu_control_c::OnUnusedEvent2() {}
void any_menu_control_c::OnUnusedEvent3() {}
void any_menu_control_c::OnUnusedEvent4() {}
void any_menu_control_c::OnUnusedEvent5() {}
void any_menu_control_c::OnUnusedEvent6() {}
void any_menu_control_c::OnUnusedEvent7() {}
void any_menu_control_c::OnUnusedEvent8() {}
void any_menu_control_c::OnUnusedEvent9() {}
void any_menu_control_c::OnUnusedEvent10() {}
void any_menu_control_c::OnKeyDown(int) {}
void any_menu_control_c::OnKeyUp(int) {}
void any_menu_control_c::OnUnusedEvent11(int) {}
void any_menu_control_c::OnChar(int) {}

bool any_menu_control_c::IsInside(float, float)
{
  ShowMenuMessage("any_menu_control_c::IsInside(float x, float y)");
  return false;
}

const char* any_menu_control_c::GetStringTableLine(int _index) const
{
  // The negative test must precede the cast, which would turn -1 into a huge index. A table of 3
  // lines accepts 0 to 2.
  if (string_table == nullptr || _index < 0 || static_cast<size_t>(_index) >= string_table->size()) return nullptr;
  // The pointer refers to the table's own string, so it holds only while the table keeps that
  // string unchanged.
  return (*string_table)[static_cast<size_t>(_index)].GetData();
}

bool any_menu_control_c::NextCommand(reading_place_c::scope_c& _reading)
{
  // Needs an open reader; ReadControlFile checks that before its loop starts.
  if (reader->GetNextCommand() == nullptr) return false;
  // Renamed for each command, so that what the command builds is charged to the file that the
  // command came from.
  _reading.Name(reader->GetCommandPath());
  return true;
}

const command_c& any_menu_control_c::CurrentCommand() const
{
  // This is the reader itself seen as a command, not a copy, so the reference must not be kept
  // past the next NextCommand.
  return *reader;
}

void any_menu_control_c::RunCommand(const std::function<void()>& _run) const
{
  reader->RunCommand(_run);
}

void any_menu_control_c::CloseControlFile()
{
  // Leaves the reader null, so a second ReadControlFile does nothing, and RefuseLine and
  // GetControlFilePath, which dereference it, must not be called any more.
  reader.reset();
}

bool any_menu_control_c::IsCommand(const command_c& _line, const char* _name)
{
  const char* word = _line.GetCommand();
  // The null test comes first so that no string is built from a missing command word.
  return word != nullptr && string_c(word) == _name;
}

std::unique_ptr<control_scene_c> any_menu_control_c::LoadScene(const command_c& _line, bool _set_clip_planes) const
{
  std::unique_ptr<control_scene_c> scene = LoadControlScene(_line.GetParameter(1u), renderer);
  if (_set_clip_planes) scene->SetClipPlanes(1.0f, 1000.0f);
  // Applies to every scene loaded here, whatever the clip-plane flag says.
  scene->SetDepthTest(false);
  return scene;
}

std::unique_ptr<font_c> any_menu_control_c::CreateFont(const command_c& _line, int _quality) const
{
  font_def_c definition(_line.GetParameter("name"), _line.GetFloat("height"));
  definition.bold = _line.GetInt("bold") != 0;
  definition.italic = _line.GetInt("italic") != 0;
  definition.underline = _line.GetInt("underline") != 0;
  definition.strikeout = _line.GetInt("strikeout") != 0;
  definition.quality = _quality;
  // Only runtime_error is turned into a refusal of the line; other exceptions pass through
  // unchanged. Without a reader there is no line to name, so the original error is rethrown.
  try {
    return std::make_unique<font_c>(definition, renderer);
  } catch (const std::runtime_error& _error) {
    // The renderer's own error says what failed, not which file asked; the
    // memory ceiling's (not a runtime_error) names the file as it passes.
    if (reader == nullptr) throw;
    char height[32];
    // %g drops trailing zeros, so a height of 24.0 reads "24" in the message.
    std::snprintf(height, sizeof(height), "%g", double(definition.height));
    // RefuseLine does not return, which is why no return value follows the catch block.
    RefuseLine(std::string(_error.what()) + " \"" + BoundText(definition.name.GetData(), 64) + "\" of height " +
               std::string(height));
  }
}

void any_menu_control_c::RefuseLine(const std::string& _what) const
{
  RefuseMenuLine(*reader, _what);
}

const char* any_menu_control_c::GetControlFilePath() const
{
  return reader->GetPath();
}

void any_menu_control_c::ReadBlock(const command_c& _line, control_animation_t& _block)
{
  _block.Set(_line.GetFloat("start"), _line.GetFloat("end"), _line.GetInt("loop"));
}

bool any_menu_control_c::ReadBlockLine(const command_c& _line, std::initializer_list<block_key_t> _keys) const
{
  for (const block_key_t& key : _keys) {
    // The first matching key wins and ends the search, so key words in one list should be
    // distinct.
    if (!IsCommand(_line, key.key)) continue;
    ReadBlock(_line, *key.block);
    // Assigned even when the result is null, so a repeated block line without a sound drops the
    // sound read earlier.
    if (key.sound != nullptr) *key.sound = CreateBlockSound(_line);
    return true;
  }
  return false;
}

std::unique_ptr<sound_source_c> any_menu_control_c::CreateBlockSound(const command_c& _line) const
{
  const char* path = _line.FindValue("sound");
  if (path == nullptr || sound_system == nullptr) return nullptr;
  // The unique_ptr takes ownership of the source. A null result is allowed, since PlaySound and
  // SetVolume skip it.
  return std::unique_ptr<sound_source_c>(sound_system->CreateStaticSource(path, volume_control));
}

void any_menu_control_c::PlaySound(sound_source_c* _sound)
{
  if (_sound != nullptr) _sound->Play();
}

void any_menu_control_c::SetVolume(sound_source_c* _sound, float _decibels)
{
  if (_sound != nullptr) _sound->SetVolume(_decibels);
}

int any_menu_control_c::FollowHover(bool _inside, float _time, control_scene_c* _scene, sound_source_c* _sound,
                                    control_animation_t& _mouse_over, control_animation_t& _enabled)
{
  // Besides disabled, the action, go-in and go-out states also fall through to 0 below, so the
  // pointer can't interrupt those animations.
  if (state == control_disabled) return 0;
  if (_inside && state == control_enabled) {
    PlaySound(_sound);
    _mouse_over.Play(_scene, last_process_time);
    state = control_mouse_over;
    hover_start_time = _time;
    return 1;
  }
  if (!_inside && state == control_mouse_over) {
    _enabled.Play(_scene, last_process_time);
    state = control_enabled;
    return -1;
  }
  return 0;
}

void any_menu_control_c::ReportClick(int& _clicked, menu_ret_c& _ret, control_scene_c* _scene,
                                     control_animation_t& _mouse_over, control_animation_t& _enabled)
{
  // Polled over time, one click gives 1 while the action plays, 2 once, and then 0, because
  // clearing _clicked and leaving the action state happen together with the report of 2.
  if (_clicked == 0) {
    _ret.index = state == control_action ? 1 : 0;
    return;
  }
  _ret.index = 2;
  _clicked = 0;
  // Virtual call with dummy coordinates: a control using this must test its stored pointer
  // position, as button_control_c::IsInside does.
  if (IsInside(0.0f, 0.0f)) {
    state = control_mouse_over;
    _mouse_over.Play(_scene, 0.0f);
  }
  else {
    state = control_enabled;
    _enabled.Play(_scene, 0.0f);
  }
}

uint32 any_menu_control_c::ColorCode(const vector3_c& _color)
{
  auto channel = [](float _value) -> uint32 {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(_value > 0.0f)) return 0;
    // Clamping keeps a channel within 8 bits; a larger value would spill into its neighbour when
    // shifted.
    if (_value >= 1.0f) return 255;
    return static_cast<uint32>(std::lround(_value * 255.0f));
  };
  // For example (1, 0.5, 0) gives 255, 128 and 0, since 127.5 rounds up, and so 0xFF8000.
  return (channel(_color.x) << 16) | (channel(_color.y) << 8) | channel(_color.z);
}
