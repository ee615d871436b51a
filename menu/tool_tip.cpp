/*
 * Reads a font, colour, timings, offset and optional body scene from the control script, then
 * sizes a box to the text and draws it. Update has to run before Render: it stores the text and
 * leaves in the box the corner where Render prints.
 */
#include "menu/tool_tip.h"

#include "foundation/command.h"
#include "scene/font.h"

namespace {

constexpr float border = 0.01f;

} // namespace

tool_tip_c::tool_tip_c(const char* _control_file, renderer_c* _renderer, sound_system_c* _sound_system,
                       const std::vector<string_c>* _string_table)
    : any_menu_control_c("ToolTip", _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
}

tool_tip_c::~tool_tip_c() = default;

void tool_tip_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 0);
    }
    else if (IsCommand(_line, "CharsetColor")) {
      text_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "Time")) {
      fade_in_time = _line.GetFloat("fadein");
      delay = _line.GetFloat("delay");
    }
    else if (IsCommand(_line, "Offset")) {
      offset_x = _line.GetFloat("x");
      offset_y = _line.GetFloat("y");
    }
    else if (IsCommand(_line, "BodyFile")) {
      body = LoadScene(_line, true);
    }
  });
}

void tool_tip_c::Update(float _time, float _cursor_x, float _cursor_y, const char* _text)
{
  // Only the pointer is kept, so the string must stay alive until Render has used it.
  text = _text;
  if (text == nullptr) return;
  const float width = font != nullptr ? font->GetTextWidth(text) : 0.0f;
  const float height = font != nullptr ? font->GetLineHeight() : 0.0f;
  box.x1 = _cursor_x + offset_x - border;
  box.y1 = _cursor_y + offset_y - border;
  box.x2 = _cursor_x + offset_x + width + border;
  box.y2 = _cursor_y + offset_y + height + border;
  if (box.x2 > 1.0f) {
    box.x1 -= box.x2 - 1.0f;
    box.x2 = 1.0f;
  }
  if (box.y2 > 1.0f) {
    box.y1 -= box.y2 - 1.0f;
    box.y2 = 1.0f;
  }
  // Checked after the right edge, so the start of an overlong text stays visible: 0.5 to 1.7 first
  // becomes -0.2 to 1.0, then 0.0 to 1.2, running off the right.
  if (box.x1 < 0.0f) {
    box.x2 -= box.x1;
    box.x1 = 0.0f;
  }
  if (box.y1 < 0.0f) {
    box.y2 -= box.y1;
    box.y1 = 0.0f;
  }
  if (body != nullptr) {
    body->SetViewport(box.x1, box.y1, box.GetWidth(), box.GetHeight());
    body->SetAspect(ViewportAspect(box.GetWidth(), box.GetHeight()));
    body->SetDissolve(dissolve);
    body->Advance(_time, true);
    body->Prepare();
  }
  // The body scene has taken the full box; from here on it holds the text area alone.
  box.x1 += border;
  box.y1 += border;
  box.x2 -= border;
  box.y2 -= border;
}

void tool_tip_c::Render()
{
  // Without a font the body is not drawn either.
  if (font == nullptr || text == nullptr) return;
  if (body != nullptr) body->Render();
  font->Print(box.x1, box.y1, text, ColorCode(text_color), dissolve, 0);
}
