#include "menu/text_window_control.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/command.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/ifs_text_stream.h"
#include "foundation/reading_place.h"
#include "scene/font.h"

namespace {

constexpr size_t max_line_length = 2047;
// A briefing or a dialog's text is a page or two; a megabyte is hundreds
// of pages, and a file past it is no text for a window.
constexpr uint max_text_file_bytes = 1u << 20;

bool IsBreak(char _c)
{
  return _c == '\0' || _c == '\n' || _c == ' ';
}

bool IsTerminator(char _c)
{
  return _c == '\r' || _c == '\n';
}

bool IsTrimmed(char _c)
{
  return _c == ' ' || _c == '\t' || _c == '\r';
}

std::string Trim(const std::string& _line)
{
  size_t first = 0;
  size_t last = _line.size();
  while (first < last && IsTrimmed(_line[first])) ++first;
  while (last > first && IsTrimmed(_line[last - 1])) --last;
  return _line.substr(first, last - first);
}

} // namespace

text_window_control_c::text_window_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                             sound_system_c* _sound_system,
                                             const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
}

text_window_control_c::~text_window_control_c() = default;

void text_window_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (IsCommand(_line, "BodyFile"))
      body = LoadScene(_line, false);
    else if (IsCommand(_line, "Charset"))
      font = CreateFont(_line, 1);
    else if (IsCommand(_line, "CharsetColor"))
      text_color = _line.GetColor(1u);
    else if (IsCommand(_line, "Justyfy"))
      justify = _line.GetInt(1u) != 0;
    else if (IsCommand(_line, "JustyfyMaxSpace"))
      justify_max_space = _line.GetFloat(1u);
    else if (IsCommand(_line, "LeftMargin"))
      left_margin = _line.GetFloat(1u);
    else if (IsCommand(_line, "RightMargin"))
      right_margin = _line.GetFloat(1u);
    else if (IsCommand(_line, "UpMargin"))
      up_margin = _line.GetFloat(1u);
    else if (IsCommand(_line, "DownMargin"))
      down_margin = _line.GetFloat(1u);
    else if (IsCommand(_line, "YSpacing"))
      line_spacing = _line.GetFloat(1u);
  });
}

void text_window_control_c::ComputeInnerRectangle()
{
  inner = {rectangle.x1 + left_margin, rectangle.y1 + up_margin, rectangle.x2 - right_margin,
           rectangle.y2 - down_margin};
}

void text_window_control_c::LoadTextFile(const char* _path)
{
  reading_place_c::scope_c reading(_path);
  ComputeInnerRectangle();
  // Measured before it is read: a file of hundreds of megabytes is refused
  // without being loaded.
  if (QueryFileSize(_path) > max_text_file_bytes)
    throw file_error_c(_path, file_error_c::cause_invalid_data, "File too large for a text window (over 1 MiB)");
  ReadHoldingFile(_path, [&] {
    ifs_text_stream_c stream(_path);
    std::string text;
    std::string line;
    while (std::getline(stream, line)) {
      memory_ceiling_c::CheckBuilding();
      if (line.size() > max_line_length) line.resize(max_line_length);
      line = Trim(line);
      if (line.empty())
        text += '\n';
      else
        text += line + ' ';
    }
    rows.clear();
    WrapIntoRows(std::move(text));
  });
}

void text_window_control_c::SetText(const char* _text, bool _append)
{
  if (!_append || _text == nullptr) rows.clear();
  if (_text == nullptr) return;
  ComputeInnerRectangle();
  WrapIntoRows(_text);
}

void text_window_control_c::WrapIntoRows(std::string _text)
{
  if (font == nullptr || _text.empty()) return;
  const float available = inner.GetWidth();
  std::string& t = _text;
  const long size = static_cast<long>(t.size());
  // The width of the row so far, t[row_start, j), kept as j moves on: a
  // text's time is linear in its length, however long its rows.
  text_width_meter_c row_width(*font);
  // Where an over-long word is cut: a line feed goes before each of these
  // characters once the text is wrapped, in one pass.
  std::vector<size_t> cuts;
  // row_start: the first character of the current row (one past the last
  // terminator); break_position: the last blank or line feed seen, -1 none.
  long row_start = 0;
  long break_position = -1;
  for (long j = row_start; j <= size; ++j) {
    const char c = j < size ? t[static_cast<size_t>(j)] : '\0';
    const bool too_wide = row_width.GetWidth() > available;
    const bool break_in_row = break_position >= row_start;
    if (too_wide && !break_in_row && j > row_start) {
      // An over-long word is cut; a row always keeps at least one character,
      // so a window narrower than one letter cannot make the scan endless.
      // This character starts the next row.
      cuts.push_back(static_cast<size_t>(j));
      break_position = j - 1;
      row_start = j;
      row_width.Clear();
      --j;
    }
    else if (too_wide && break_in_row && IsBreak(c)) {
      t[static_cast<size_t>(break_position)] = '\r';
      row_start = break_position + 1;
      j = break_position;
      row_width.Clear();
    }
    else if (c == '\n') {
      break_position = j;
      row_start = j + 1;
      row_width.Clear();
    }
    else {
      if (IsBreak(c)) break_position = j;
      row_width.Add(c);
    }
  }
  if (!cuts.empty()) {
    std::string cut;
    cut.reserve(t.size() + cuts.size());
    size_t from = 0;
    for (const size_t at : cuts) {
      cut.append(t, from, at - from);
      cut += '\n';
      from = at;
    }
    cut.append(t, from, std::string::npos);
    t = std::move(cut);
  }

  size_t position = 0;
  auto add_row = [this](std::string _row) {
    // Every row keeps one terminator that is not drawn; a text that ends
    // without one (SetText) gets a blank so that its last letter shows.
    if (_row.empty() || !(IsTerminator(_row.back()) || _row.back() == ' ')) _row += ' ';
    memory_ceiling_c::CheckBuilding();
    rows.emplace_back(_row.c_str());
  };
  while (position < t.size() && t[position] == '\r') ++position;
  while (position < t.size()) {
    if (t[position] == '\n' && position + 1 < t.size() && t[position + 1] == '\n') {
      add_row("\n");
      ++position;
      continue;
    }
    size_t end = position;
    while (end < t.size() && !IsTerminator(t[end])) ++end;
    if (end == t.size()) {
      add_row(t.substr(position));
      break;
    }
    if (t[end] == '\n' && end + 1 < t.size() && t[end + 1] == '\n' && end > position) {
      add_row(t.substr(position, end - position));
      position = end;
      continue;
    }
    add_row(t.substr(position, end - position + 1));
    position = end + 1;
  }
}

int text_window_control_c::GetVisibleRows() const
{
  if (font == nullptr) return 0;
  const float height = font->GetLineHeight() + line_spacing;
  if (!(height > 0.0f)) return 0;
  const float fit = std::floor(inner.GetHeight() / height);
  if (!(fit > 0.0f)) return 0;
  // A huge window (or a tiny line height) must not overflow the count.
  return fit >= 1.0e6f ? 1000000 : static_cast<int>(fit);
}

bool text_window_control_c::NeedsScrolling() const
{
  if (font == nullptr) return false;
  return static_cast<size_t>(GetVisibleRows()) < rows.size();
}

void text_window_control_c::Render()
{
  if (rectangle.IsZero()) return;
  if (body != nullptr) body->Render();
  if (font == nullptr) return;
  const float height = font->GetLineHeight() + line_spacing;
  const int visible = GetVisibleRows();
  const int count = static_cast<int>(rows.size());
  int first = 0;
  if (count > visible) {
    // A scroll outside 0..1 would index past the rows.
    const float fraction = std::clamp(scroll, 0.0f, 1.0f);
    first = std::clamp(static_cast<int>(static_cast<float>(count - visible) * fraction), 0, count - visible);
  }
  for (int i = 0; i < std::min(visible, count); ++i)
    DrawRow(rows[static_cast<size_t>(first + i)], inner.y1 + static_cast<float>(i) * height);
}

void text_window_control_c::DrawRow(const string_c& _row, float _y) const
{
  const uint32 color = ColorCode(text_color);
  std::string text(_row.GetData(), _row.GetLength());
  if (!text.empty()) text.pop_back();
  if (justify) {
    int blanks = 0;
    std::string solid;
    for (char c : text) {
      if (c == ' ')
        ++blanks;
      else
        solid += c;
    }
    if (blanks > 0) {
      const float space =
          std::max(inner.GetWidth() - font->GetTextWidth(solid.c_str()), 0.0f) / static_cast<float>(blanks);
      if (space <= justify_max_space) {
        float x = inner.x1;
        size_t start = 0;
        while (start <= text.size()) {
          size_t end = text.find(' ', start);
          if (end == std::string::npos) end = text.size();
          const std::string word = text.substr(start, end - start);
          font->Print(x, _y, word.c_str(), color, fade, 0);
          x += font->GetTextWidth(word.c_str()) + space;
          start = end + 1;
        }
        return;
      }
    }
  }
  font->Print(inner.x1, _y, text.c_str(), color, fade, 0);
}

void text_window_control_c::Process(float _time)
{
  if (body == nullptr) return;
  body->SetViewport(rectangle.x1, rectangle.y1, rectangle.GetWidth(), rectangle.GetHeight());
  body->SetAspect(ViewportAspect(rectangle.GetWidth(), rectangle.GetHeight()));
  body->Advance(_time, true);
  body->Prepare();
}

void text_window_control_c::AddItem(const char*) {}
void text_window_control_c::SetSoundVolume(float) {}
void text_window_control_c::Disable(bool) {}

bool text_window_control_c::IsDisabled()
{
  return false;
}

void text_window_control_c::GetState(menu_ret_c&) {}
void text_window_control_c::SetState(const menu_ret_c*) {}
void text_window_control_c::OnMouseMove(float, float, int, int) {}
void text_window_control_c::OnMouseDown() {}
void text_window_control_c::OnClick() {}

bool text_window_control_c::IsInside(float, float)
{
  return false;
}
