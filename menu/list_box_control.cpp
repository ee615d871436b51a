/*
 * Shows a scrolling list of text rows with a border, a highlight on the selected row and an
 * optional slider. Process works out the layout, the number of rows that fit and the highlight's
 * place; Render turns the slider's value into the first row and draws the text. OnClick uses the
 * results of both to find the row under the pointer, so the three share visible_rows, first_row
 * and border_rectangle. Mouse input is also passed on to the slider.
 */
#include "menu/list_box_control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "scene/font.h"

list_box_control_c::list_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                       sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
  selected = -1;
  state = control_enabled;
  enabled_block.Play(border.get(), 0.0f);
  if (slider != nullptr) {
    slider->Disable(true);
    slider->SetValue(1.0f);
  }
}

list_box_control_c::~list_box_control_c() = default;

void list_box_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Disabled", &disabled_block}, {"Enabled", &enabled_block, &enabled_sound}})) return;
    if (IsCommand(_line, "BorderFile")) {
      border = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "MarkFile")) {
      highlight = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "DefaultCharsetColor")) {
      default_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "SelectedCharsetColor")) {
      selected_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "SliderFile")) {
      slider_file = _line.GetParameter(1u);
      slider = std::make_unique<slider_control_c>("Slider", slider_file.GetData(), renderer, sound_system,
                                                  string_table);
      // Process overwrites the slider's speed on each call, so the speed from its own file is kept
      // here as the base to scale from.
      base_speed = slider->GetSpeed();
    }
    else if (IsCommand(_line, "LeftMargin")) {
      left_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "RightMargin")) {
      right_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "UpMargin")) {
      up_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "DownMargin")) {
      down_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "ColumnsNo")) {
      // A negative count would size the spaces from a wrapped number.
      columns_count = std::max(_line.GetInt(1u), 0);
      column_spaces.assign(static_cast<size_t>(columns_count), 0.0f);
    }
    else if (IsCommand(_line, "SetColumnSpace")) {
      // "ColumnsNo" has to come before these lines: it sets all spaces back to 0, and an index
      // outside its count is ignored. With 3 columns the valid indices are 0 to 2. Each space is
      // an offset from the left edge of the list, not a width.
      const int index = _line.GetInt(1u);
      const float space = _line.GetFloat(2u);
      if (index >= 0 && index < columns_count) column_spaces[static_cast<size_t>(index)] = space;
    }
  });
}

// Without a font the height is 0, which leaves no visible rows and no slider strip, and makes
// OnClick select nothing.
float list_box_control_c::GetLineHeight() const
{
  return font != nullptr ? font->GetLineHeight() : 0.0f;
}

// An empty selection of -1 fails the first test, because first_row is never negative.
bool list_box_control_c::IsSelectedVisible() const
{
  return selected - first_row >= 0 && selected - first_row < visible_rows;
}

void list_box_control_c::Process(float _time)
{
  const int count = static_cast<int>(items.size());
  // The slider's whole range covers count - visible_rows scroll steps, so its speed is divided by
  // that number to keep long lists from scrolling faster. With 30 items and 10 rows the base speed
  // is divided by 20. The comparison also rules out a division by zero. visible_rows is still the
  // value from the previous Process here.
  if (slider != nullptr)
    slider->SetSpeed(count > visible_rows ? base_speed / static_cast<float>(count - visible_rows) : base_speed);

  const bool inside = IsInside(pointer_x, pointer_y);
  if (inside && state == control_enabled) {
    state = control_mouse_over;
    hover_start_time = _time;
  }
  else if (!inside && state == control_mouse_over) {
    state = control_enabled;
  }
  if (slider != nullptr) slider->SetAlpha(fade);

  // Only whole rows count: a height of 0.5 with margins of 0.02 above and below and a line height
  // of 0.05 gives 9.2, so 9 rows. The upper bound keeps the conversion to int in range when the
  // line height is tiny, and margins larger than the list give 0.
  const float h = GetLineHeight();
  const float rows = h > 0.0f ? std::floor((rectangle.GetHeight() - up_margin - down_margin) / h) : 0.0f;
  visible_rows = rows > 0.0f ? static_cast<int>(std::min(rows, 1.0e6f)) : 0;
  if (slider != nullptr) {
    if (visible_rows < count && !slider->IsDisabled() && state != control_disabled)
      slider->Disable(true);
    else if (visible_rows >= count && slider->IsDisabled())
      slider->Disable(false);
  }

  // A strip as wide as one line is high is cut from the right side for the slider; the border
  // takes the rest.
  border_rectangle = {rectangle.x1, rectangle.y1, rectangle.x2 - h, rectangle.y2};
  slider_rectangle = {rectangle.x2 - h, rectangle.y1, rectangle.x2, rectangle.y2};
  if (slider != nullptr) slider->SetRectangle(slider_rectangle);

  if (highlight != nullptr) highlight->SetDissolve(fade);
  if (border != nullptr) {
    border->SetDissolve(fade);
    border->SetViewport(border_rectangle.x1, border_rectangle.y1, border_rectangle.GetWidth(),
                        border_rectangle.GetHeight());
    border->SetAspect(ViewportAspect(border_rectangle.GetWidth(), border_rectangle.GetHeight()));
    border->Advance(_time, true);
    border->Prepare();
  }
  // The highlight is placed with the first_row that the last Render computed, and it stays inside
  // the border, clear of the slider strip.
  if (highlight != nullptr && IsSelectedVisible()) {
    const float width = border_rectangle.GetWidth() - left_margin - right_margin;
    highlight->SetViewport(border_rectangle.x1 + left_margin,
                           rectangle.y1 + up_margin + h * static_cast<float>(selected - first_row), width, h);
    highlight->SetAspect(ViewportAspect(width, h));
    highlight->Advance(_time, true);
    highlight->Prepare();
  }
  if (slider != nullptr) slider->Process(_time);
}

void list_box_control_c::Render()
{
  if (border != nullptr) border->Render();
  const int count = static_cast<int>(items.size());
  if (count > 0 && font != nullptr) {
    int last = count;
    first_row = 0;
    if (visible_rows < count) {
      const float value = slider != nullptr ? slider->GetValue() : 0.0f;
      // The slider's value is not clamped by SetState; past 1 it would
      // index beyond the items.
      const float row = std::floor(value * static_cast<float>(count - visible_rows) + 0.5f);
      first_row = std::clamp(static_cast<int>(std::clamp(row, 0.0f, static_cast<float>(count))), 0,
                             count - visible_rows);
      last = first_row + visible_rows;
    }
    const float h = GetLineHeight();
    for (int r = first_row; r < last; ++r) {
      const float y = rectangle.y1 + up_margin + h * static_cast<float>(r - first_row);
      const vector3_c& color = r == selected ? selected_color : default_color;
      const string_c& item = items[static_cast<size_t>(r)];
      if (columns_count <= 1) {
        DrawClipped(item.GetData(), rectangle.x1 + left_margin, rectangle.x2 - right_margin, y, color);
        continue;
      }
      const std::string row(item.GetData(), item.GetLength());
      size_t start = 0;
      for (int j = 0; j < columns_count; ++j) {
        std::string column;
        // After the last part, start is one past the end of the row, so the remaining columns stay
        // empty. For "a|b" in 3 columns start goes 0, 2, 4, and 4 exceeds the length of 3. Parts
        // beyond the column count are not drawn.
        if (start <= row.size()) {
          size_t end = row.find('|', start);
          if (end == std::string::npos) end = row.size();
          column = row.substr(start, end - start);
          start = end + 1;
        }
        const float u = rectangle.x1 + column_spaces[static_cast<size_t>(j)];
        const float v = j + 1 < columns_count ? rectangle.x1 + column_spaces[static_cast<size_t>(j + 1)]
                                              : rectangle.x2 - right_margin;
        // A column without width is skipped only after its text was consumed, so the later columns
        // still get their own parts.
        if (u >= v) continue;
        DrawClipped(column.c_str(), u, v, y, color);
      }
    }
  }
  if (slider != nullptr) slider->Render();
  if (highlight != nullptr && IsSelectedVisible()) highlight->Render();
}

void list_box_control_c::DrawClipped(const char* _text, float _u, float _v, float _y, const vector3_c& _color) const
{
  std::string text(_text);
  const float room = _v - _u;
  // Characters are dropped from the end until the text and its dots fit, as in "Options",
  // "Option...", "Optio...". If nothing fits, the dots are printed alone, even when they are wider
  // than the room. The font must exist; Render checks that before calling.
  if (font->GetTextWidth(text.c_str()) > room) {
    std::string shortened;
    while (!text.empty()) {
      text.pop_back();
      shortened = text + "...";
      if (font->GetTextWidth(shortened.c_str()) <= room) break;
    }
    text = text.empty() ? std::string("...") : shortened;
  }
  font->Print(_u, _y, text.c_str(), ColorCode(_color), fade, 0);
}

void list_box_control_c::AddItem(const char* _item)
{
  items.emplace_back(_item);
}

void list_box_control_c::RemoveItem(const char* _item)
{
  // The text itself is not compared: a non-null argument only means "the selected item". The
  // selection is dropped because later items move up, and the changed flag is left as it was.
  if (_item == nullptr)
    items.clear();
  else if (selected >= 0 && selected < static_cast<int>(items.size()))
    items.erase(items.begin() + selected);
  selected = -1;
}

void list_box_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(enabled_sound.get(), _decibels);
}

void list_box_control_c::Disable(bool _enable)
{
  if (_enable) {
    state = control_enabled;
    enabled_block.Play(border.get(), 0.0f);
  }
  else {
    state = control_disabled;
    disabled_block.Play(border.get(), 0.0f);
  }
  if (slider != nullptr) slider->Disable(_enable);
}

bool list_box_control_c::IsDisabled()
{
  return state != control_disabled;
}

void list_box_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.index = selected;
  _ret.flag = changed;
  // Reading uses up the flag, so a second read without a new click reports no change. SetState
  // does not raise it either; only OnClick does.
  changed = false;
  if (selected >= 0 && selected < static_cast<int>(items.size())) _ret.text = items[static_cast<size_t>(selected)];
}

void list_box_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret == nullptr) return;
  if (_ret->text.GetLength() > 0) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == _ret->text) {
        selected = static_cast<int>(i);
        return;
      }
    }
    return;
  }
  // An index past the items would select a row that does not exist.
  selected = _ret->index >= 0 && _ret->index < static_cast<int>(items.size()) ? _ret->index : -1;
}

void list_box_control_c::OnMouseMove(float _x, float _y, int _a, int _b)
{
  pointer_x = _x;
  pointer_y = _y;
  if (slider != nullptr) slider->OnMouseMove(_x, _y, _a, _b);
}

void list_box_control_c::OnMouseDown()
{
  if (slider != nullptr) slider->OnMouseDown();
}

void list_box_control_c::OnMouseUp()
{
  if (slider != nullptr) slider->OnMouseUp();
}

void list_box_control_c::OnClick()
{
  const float h = GetLineHeight();
  const float band_top = rectangle.y1 + up_margin;
  // The click must fall on the rows themselves, which leaves out the margins above and below and
  // the slider strip. Testing h first also protects the division below.
  if (state == control_mouse_over && h > 0.0f && pointer_y > band_top &&
      pointer_y < band_top + h * static_cast<float>(visible_rows) && pointer_x > border_rectangle.x1 &&
      pointer_x < border_rectangle.x2) {
    // With the band starting at 0.2, a line height of 0.05, first_row 10 and the pointer at 0.37,
    // the quotient 3.4 gives row 13. A click on the blank space below the last item clears the
    // selection.
    int row = static_cast<int>(std::floor((pointer_y - band_top) / h)) + first_row;
    if (row >= static_cast<int>(items.size())) row = -1;
    if (row != selected) {
      changed = true;
      PlaySound(enabled_sound.get());
    }
    selected = row;
  }
  if (slider != nullptr) slider->OnClick();
}

bool list_box_control_c::IsInside(float, float)
{
  return rectangle.Contains(pointer_x, pointer_y);
}
