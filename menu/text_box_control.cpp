/*
 * Runs a one-line text entry as a small state machine: disabled, enabled, hovered and editing. The
 * control file supplies the scene, font, animation blocks and input limits. Process moves between
 * enabled and hovered using the pointer position that OnMouseMove stored, and OnClick begins
 * editing only from hovered, so a Process call has to see the pointer inside before the first
 * click. While editing, OnChar and OnKeyDown change the text and the cursor index together, and
 * Render draws both. The numeric range is applied by Clamp on Return or on a click that does not
 * begin editing, not on each keystroke.
 */
#include "menu/text_box_control.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "scene/font.h"

namespace {

// Windows virtual-key codes of the editing keys.
constexpr int key_backspace = 8;
constexpr int key_return = 13;
constexpr int key_end = 35;
constexpr int key_home = 36;
constexpr int key_left = 37;
constexpr int key_right = 39;
constexpr int key_delete = 46;

// The leading number of the text as the C library reads it, held inside the
// range of int (a long run of digits would overflow atoi).
int LeadingNumber(const char* _text)
{
  errno = 0;
  const long value = std::strtol(_text, nullptr, 10);
  // Text without leading digits reads as 0, so an empty box counts as 0 and "12ab" as 12. Where
  // long is wider than int, 3000000000 comes down to INT_MAX here, before the cast.
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

text_box_control_c::text_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                       sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // Has to run first: it loads the body and fills the block that the following lines play.
  ProcessScript();
  state = control_enabled;
  enabled_block.Play(body.get(), 0.0f);
  cursor = static_cast<int>(text.GetLength());
}

text_box_control_c::~text_box_control_c() = default;

void text_box_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Disabled", &disabled_block},
                              {"Enabled", &enabled_block},
                              {"MouseOver", &mouse_over_block, &mouse_over_sound},
                              {"Action", &action_block, &action_sound}}))
      return;
    if (IsCommand(_line, "BodyFile")) {
      body = LoadScene(_line, false);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "CharsetColor")) {
      text_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "LeftMargin")) {
      left_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "InputMode")) {
      // All four flags are read before one is stored, so a read that throws leaves the earlier
      // mode whole.
      const bool numbers = _line.GetInt("AllowNumbers") != 0;
      const bool letters = _line.GetInt("AllowLetters") != 0;
      const bool other = _line.GetInt("AllowOther") != 0;
      const bool space = _line.GetInt("AllowSpace") != 0;
      allow_numbers = numbers;
      allow_letters = letters;
      allow_other = other;
      allow_space = space;
    }
    else if (IsCommand(_line, "InputLenght")) {
      maximum_length = _line.GetInt(1u);
    }
    else if (IsCommand(_line, "scrool_text")) {
      scroll_text = true;
    }
    else if (IsCommand(_line, "Cursor")) {
      const char* character = _line.GetParameter("char");
      cursor_color = _line.GetColor("color");
      cursor_character = character;
    }
    else if (IsCommand(_line, "ClickDontClear")) {
      click_keeps_text = true;
    }
    else if (IsCommand(_line, "MinVal")) {
      minimum = _line.GetInt(1u);
    }
    else if (IsCommand(_line, "MaxVal")) {
      maximum = _line.GetInt(1u);
    }
  });
}

void text_box_control_c::SetText(const char* _text)
{
  text = _text;
  cursor = static_cast<int>(text.GetLength());
}

void text_box_control_c::Process(float _time)
{
  // The sine is shifted from -1..1 to 0..1, so the cursor fades in and out; one cycle takes 2π/15,
  // about 0.42 units of _time. The max keeps rounding from giving a negative value.
  cursor_dissolve = std::max(0.5f * std::sin(15.0f * _time) + 0.5f, 0.0f);
  if (body != nullptr) {
    body->SetViewport(rectangle.x1, rectangle.y1, rectangle.GetWidth(), rectangle.GetHeight());
    body->SetAspect(ViewportAspect(rectangle.GetWidth(), rectangle.GetHeight()));
    body->SetDissolve(fade);
  }
  // Only enabled and hovered change here, so moving the pointer off the box does not interrupt
  // editing. A box that accepts no characters never becomes hovered, and so a click cannot start
  // editing in it.
  if (state != control_disabled && AcceptsAnything()) {
    const bool inside = rectangle.Contains(pointer_x, pointer_y);
    if (inside && state == control_enabled) {
      PlaySound(mouse_over_sound.get());
      mouse_over_block.Play(body.get(), 0.0f);
      state = control_mouse_over;
      hover_start_time = _time;
    }
    else if (!inside && state == control_mouse_over) {
      enabled_block.Play(body.get(), 0.0f);
      state = control_enabled;
    }
  }
  if (body != nullptr) {
    body->Advance(_time, true);
    body->Prepare();
  }
}

string_c text_box_control_c::GetShownText() const
{
  string_c shown = text;
  if (scroll_text && font != nullptr) {
    // The margin counts on both sides. With x1 0.1, x2 0.4 and a margin of 0.01, characters leave
    // the front until the width is below 0.28, which keeps the end of the text in view.
    while (shown.GetLength() > 0 &&
           rectangle.x1 + 2.0f * left_margin + font->GetTextWidth(shown.GetData()) >= rectangle.x2)
      shown.Erase(0, 1);
  }
  return shown;
}

void text_box_control_c::Render()
{
  if (body != nullptr) body->Render();
  if (font == nullptr) return;
  // Centres the line vertically: a top of 0.2, a height of 0.1 and a line height of 0.04 give
  // 0.23.
  const float y = rectangle.y1 + rectangle.GetHeight() * 0.5f - font->GetLineHeight() * 0.5f;
  const string_c shown = GetShownText();
  if (state == control_disabled && !allow_numbers && !allow_letters && !allow_other) return;
  const float x = rectangle.x1 + left_margin;
  font->Print(x, y, shown.GetData(), ColorCode(text_color), fade, 0);
  if (state != control_action) return;
  // With scroll text the shown text may be shorter than the cursor position.
  const int before = std::clamp(cursor, 0, static_cast<int>(shown.GetLength()));
  const string_c head = shown.Left(static_cast<uint>(before));
  font->Print(x + font->GetTextWidth(head.GetData()), y, cursor_character.GetData(), ColorCode(cursor_color),
              cursor_dissolve, 0);
}

void text_box_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(action_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

// True, the default, switches the box on and false switches it off. Either way editing ends, and
// the text is not clamped.
void text_box_control_c::Disable(bool _enable)
{
  if (_enable) {
    state = control_enabled;
    enabled_block.Play(body.get(), 0.0f);
    cursor = static_cast<int>(text.GetLength());
  }
  else {
    state = control_disabled;
    disabled_block.Play(body.get(), 0.0f);
  }
}

// Returns true while the box is usable, matching the sense of the argument to Disable.
bool text_box_control_c::IsDisabled()
{
  return state != control_disabled;
}

void text_box_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.text = text;
  _ret.index = last_key;
  // Clearing the code makes each key reported once, however often the state is polled.
  last_key = 0;
}

void text_box_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret == nullptr) return;
  text = _ret->text;
  last_key = 0;
  cursor = std::min(cursor, static_cast<int>(text.GetLength()));
}

void text_box_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

void text_box_control_c::OnMouseDown()
{
  // A press inside keeps the edit going. One outside ends it but leaves the number as typed; a
  // following OnClick then finds the box not hovered and clamps it.
  if (state != control_action || rectangle.Contains(pointer_x, pointer_y)) return;
  enabled_block.Play(body.get(), 0.0f);
  state = control_enabled;
}

void text_box_control_c::Clamp()
{
  // Zero for both limits means no range, and free text stays untouched. With 1 and 99, "250"
  // becomes 99 and an empty text becomes 1.
  if (minimum == 0 && maximum == 0) return;
  int value = LeadingNumber(text.GetData());
  value = std::max(value, minimum);
  value = std::min(value, maximum);
  text = value;
  cursor = std::min(cursor, static_cast<int>(text.GetLength()));
}

void text_box_control_c::OnClick()
{
  if (state != control_mouse_over) {
    Clamp();
    return;
  }
  PlaySound(action_sound.get());
  // Must come before the cursor is set below, which then lands at 0 for a cleared text or at the
  // end of a kept one.
  if (!click_keeps_text) text.Clear();
  action_block.Play(body.get(), 0.0f);
  state = control_action;
  cursor = static_cast<int>(text.GetLength());
}

bool text_box_control_c::IsAllowed(int _code) const
{
  // The ranges are ASCII. Control codes and everything from 126 up match none of them and are
  // refused, so the cast to char in OnChar loses nothing.
  if (_code >= 48 && _code <= 57) return allow_numbers;
  if ((_code >= 65 && _code <= 90) || (_code >= 97 && _code <= 122)) return allow_letters;
  if ((_code >= 33 && _code <= 47) || (_code >= 58 && _code <= 64) || (_code >= 91 && _code <= 96) ||
      (_code >= 123 && _code <= 125))
    return allow_other;
  if (_code == 32) return allow_space;
  return false;
}

void text_box_control_c::OnChar(int _code)
{
  // Stored before the state test, so GetState reports keys pressed while the box is not being
  // edited too.
  last_key = _code;
  if (state != control_action) return;
  // The limit starts at 0, so a box whose control file sets no length takes no typed characters.
  // SetText and SetState do not check it.
  if (static_cast<int>(text.GetLength()) >= maximum_length || !IsAllowed(_code)) return;
  PlaySound(action_sound.get());
  cursor = std::clamp(cursor, 0, static_cast<int>(text.GetLength()));
  text.Insert(cursor, static_cast<char>(_code));
  ++cursor;
}

void text_box_control_c::StopEditing()
{
  // Picks the state from the pointer at once; a box left under the pointer is hovered and can be
  // clicked again without waiting for Process.
  if (rectangle.Contains(pointer_x, pointer_y)) {
    state = control_mouse_over;
    mouse_over_block.Play(body.get(), 0.0f);
  }
  else {
    state = control_enabled;
    enabled_block.Play(body.get(), 0.0f);
  }
}

void text_box_control_c::OnKeyDown(int _key)
{
  last_key = _key;
  if (state != control_action) return;
  const int length = static_cast<int>(text.GetLength());
  // Erase below relies on an index within the text, so the cursor is brought into 0..length before
  // a key is handled.
  cursor = std::clamp(cursor, 0, length);
  switch (_key) {
  case key_backspace:
    if (cursor == 0) return;
    text.Erase(cursor - 1, 1);
    PlaySound(action_sound.get());
    --cursor;
    return;
  case key_return:
    PlaySound(action_sound.get());
    // Editing ends before the character event for the same Return arrives, so OnChar only records
    // the code.
    StopEditing();
    Clamp();
    return;
  case key_end:
    PlaySound(action_sound.get());
    cursor = length;
    return;
  case key_home:
    PlaySound(action_sound.get());
    cursor = 0;
    return;
  case key_left:
    // Scroll text drops characters from the front when drawn, so stepping the cursor by one is
    // turned off for it.
    if (scroll_text || cursor == 0) return;
    PlaySound(action_sound.get());
    --cursor;
    return;
  case key_right:
    if (scroll_text || cursor == length) return;
    PlaySound(action_sound.get());
    ++cursor;
    return;
  case key_delete:
    PlaySound(action_sound.get());
    if (cursor < length) text.Erase(cursor, 1);
    return;
  default:
    return;
  }
}

bool text_box_control_c::IsInside(float, float)
{
  // The arguments are ignored; the answer depends on the last OnMouseMove, and before the first
  // one the pointer stands at -1, -1.
  return rectangle.Contains(pointer_x, pointer_y);
}
