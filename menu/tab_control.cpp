/*
 * Runs a panel that folds out of a header: orders and options stacked as buttons, and for one
 * option at a time a board of elements of which one is ticked. Process rebuilds the layout from
 * the base rectangle on each call, then passes the time to the buttons and acts on their clicks,
 * so a click that opens a board is laid out by the next call. The mouse handlers pass events on to
 * the buttons, and a click on the header itself folds or unfolds the panel. Callers choose what is
 * offered by DisableAll followed by the Enable methods, and read the results with IsOrderClicked,
 * IsOptionChanged and GetChosenElement.
 */
#include "menu/tab_control.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "menu/check_box_control.h"
#include "menu/menu_message.h"
#include "scene/font.h"

namespace {

// Element boxes on the options board, as fractions of the board's width.
constexpr float element_width = 0.34176349965823644f;
constexpr float element_height = 0.45454545454545453f;

bool IsNamed(const any_menu_control_c& _control, const char* _name)
{
  // A null name matches nothing and is not compared.
  return _name != nullptr && _control.GetName() == _name;
}

// Orders and options the game steers itself; the pointer never reaches them.
bool IgnoresPointer(const any_menu_control_c& _control, const char* _first, const char* _second)
{
  return _control.GetName() == _first || _control.GetName() == _second;
}

bool IsElementTicked(const button_control_c& _element)
{
  // An element without a check box counts as unticked.
  const check_box_control_c* box = _element.GetCheckBox();
  return box != nullptr && box->IsOn();
}

} // namespace

tab_control_c::tab_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                             sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // Reads the border and check scenes and their blocks, which the lines below start.
  ProcessScript();
  state = control_enabled;
  border_enabled.Play(border.get(), last_process_time);
  check_off.Play(check.get(), last_process_time);
}

tab_control_c::~tab_control_c() = default;

template <typename button_t>
std::unique_ptr<button_t> tab_control_c::CreateButton(const command_c& _line, bool _text_is_label)
{
  auto button = std::make_unique<button_t>(_line.GetParameter(1u), _line.GetParameter(2u), renderer, sound_system,
                                           string_table);
  menu_rect_t rectangle;
  if (ReadMenuRectangle(_line, rectangle)) button->SetRectangle(rectangle);
  // The size is kept apart from the rectangle because Process empties the rectangles while the
  // panel is folded and rebuilds them from the size when it opens. It is set here only when all
  // four values are given.
  if (_line.FindValue("x") != nullptr && _line.FindValue("y") != nullptr && _line.FindValue("w") != nullptr &&
      _line.FindValue("h") != nullptr)
    button->SetSize(_line.GetFloat("w"), _line.GetFloat("h"));
  if (_line.FindValue("tooltiptext") != nullptr)
    button->SetToolTipText(GetStringTableLine(_line.GetInt("tooltiptext")));
  if (_line.FindValue("text") != nullptr) {
    const char* text = GetStringTableLine(_line.GetInt("text"));
    if (text != nullptr) {
      // Decided at compile time, so a plain button needs no label member. An option's text goes to
      // its label.
      if constexpr (std::is_same_v<button_t, option_button_control_c>) {
        if (_text_is_label) button->label = text;
      }
      else {
        button->SetText(text);
      }
    }
  }
  return button;
}

void tab_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Border_Disabled", &border_disabled},
                              {"Border_Enabled", &border_enabled},
                              {"Check_Disabled", &check_disabled},
                              {"Border_MouseOver", &border_mouse_over, &mouse_over_sound},
                              {"Check_ON", &check_on, &on_sound},
                              {"Check_OFF", &check_off, &off_sound}}))
      return;
    if (IsCommand(_line, "BorderFile")) {
      border = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "CheckFile")) {
      check = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "CharsetColor")) {
      caption_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "HideButtonControl")) {
      // There is one hide button, and a later line replaces it, so it is not counted by
      // DeclareButton. The same holds for the board.
      auto button = std::make_unique<button_control_c>(_line.GetParameter(1u), _line.GetParameter(2u), renderer,
                                                       sound_system, string_table);
      if (_line.FindValue("x") != nullptr && _line.FindValue("y") != nullptr && _line.FindValue("w") != nullptr &&
          _line.FindValue("h") != nullptr) {
        const float x = _line.GetFloat("x");
        const float y = _line.GetFloat("y");
        const float w = _line.GetFloat("w");
        const float h = _line.GetFloat("h");
        // The file gives a corner and a size, the rectangle takes two corners: x 0.1 with w 0.2
        // runs from 0.1 to 0.3.
        button->SetRectangle({x, y, x + w, y + h});
        button->SetSize(w, h);
      }
      hide_button = std::move(button);
    }
    else if (IsCommand(_line, "ButtonControl")) {
      // Counted before the button is built. Orders, options and option elements share the one
      // limit.
      DeclareButton();
      orders.push_back(CreateButton<button_control_c>(_line, false));
    }
    else if (IsCommand(_line, "OptionsBoard")) {
      auto button = std::make_unique<button_control_c>(_line.GetParameter(1u), _line.GetParameter(2u), renderer,
                                                       sound_system, string_table);
      menu_rect_t rectangle;
      if (ReadMenuRectangle(_line, rectangle)) button->SetRectangle(rectangle);
      // LayOutBoard takes the board's width from this size, since the rectangle is emptied
      // whenever the board is closed.
      button->SetSize(button->GetRectangle().GetWidth(), button->GetRectangle().GetHeight());
      // The board is a background: OnMouseMove and OnClick pass nothing on to it.
      button->Disable(false);
      board = std::move(button);
    }
    else if (IsCommand(_line, "OptionsControl")) {
      DeclareButton();
      options.push_back(CreateButton<option_button_control_c>(_line, true));
    }
    else if (IsCommand(_line, "AddOptionsElement")) {
      // The option must be declared above its elements in the file. For an unknown one a message
      // is shown and this line adds nothing.
      option_button_control_c* option = FindOption(_line.GetParameter(1u));
      if (option == nullptr) {
        ShowMenuMessage("Options not found!");
        return;
      }
      DeclareButton();
      // An element is given no rectangle here; LayOutBoard places it when its option is open.
      auto element = std::make_unique<button_control_c>(_line.GetParameter(2u), _line.GetParameter(3u), renderer,
                                                        sound_system, string_table);
      if (_line.FindValue("text") != nullptr) {
        const char* text = GetStringTableLine(_line.GetInt("text"));
        if (text != nullptr) element->SetText(text);
      }
      option->elements.push_back(std::move(element));
    }
  });
}

void tab_control_c::DeclareButton()
{
  // The count is raised before the test, so most_buttons itself is still accepted and the next one
  // is refused.
  if (++buttons_declared > most_buttons)
    RefuseLine("more than " + std::to_string(most_buttons) + " buttons in one tab control");
}

button_control_c* tab_control_c::FindOrder(const char* _name) const
{
  // Of several orders with one name the first declared is found; the later ones cannot be reached
  // by name. FindOption and FindElement work alike.
  for (const auto& order : orders)
    if (IsNamed(*order, _name)) return order.get();
  return nullptr;
}

option_button_control_c* tab_control_c::FindOption(const char* _name) const
{
  for (const auto& option : options)
    if (IsNamed(*option, _name)) return option.get();
  return nullptr;
}

button_control_c* tab_control_c::FindElement(const option_button_control_c& _option, const char* _name)
{
  for (const auto& element : _option.elements)
    if (IsNamed(*element, _name)) return element.get();
  return nullptr;
}

void tab_control_c::TickElements(option_button_control_c& _option, const button_control_c* _chosen)
{
  // Ticks the chosen element and clears the others, so at most one is ticked. A null choice clears
  // them all.
  for (const auto& element : _option.elements) {
    check_box_control_c* box = element->GetCheckBox();
    if (box == nullptr) continue;
    menu_ret_c ret;
    ret.flag = element.get() == _chosen;
    box->SetState(&ret);
  }
}

void tab_control_c::HideFoldedControls()
{
  for (const auto& order : orders) order->SetRectangle({});
  for (const auto& option : options) {
    option->SetRectangle({});
    // Elements keep no place of their own while the panel is folded, so an
    // element left where the board was cannot be chosen unseen.
    for (const auto& element : option->elements) element->SetRectangle({});
  }
  // Likewise the board and its hide button.
  if (board != nullptr) board->SetRectangle({});
  if (hide_button != nullptr) hide_button->SetRectangle({});
}

void tab_control_c::LayOutBoard(float _stack_height)
{
  // IsDisabled is true for an enabled control, as the tests in Process and Render also assume, so
  // this counts the elements to be shown.
  int enabled_elements = 0;
  if (open_option != nullptr)
    for (const auto& element : open_option->elements)
      if (element->IsDisabled()) ++enabled_elements;
  // With nothing to show, the board and its hide button lose their places and the area of the
  // whole control is not enlarged.
  if (open_option == nullptr || board == nullptr || enabled_elements == 0) {
    if (board != nullptr) board->SetRectangle({});
    if (hide_button != nullptr) hide_button->SetRectangle({});
    return;
  }
  // Two elements to a row, rounded up: three elements need two rows.
  const int rows = (enabled_elements + 1) / 2;
  const float w = board->GetSizeW();
  const float row_height = w * 0.5f;
  menu_rect_t area;
  area.x1 = base.x;
  // The board stands above the stacked buttons, its lower edge 0.014 higher than base.y less the
  // height of the stack, and it grows upwards with the rows.
  area.y1 = base.y - (static_cast<float>(rows) * row_height + _stack_height + 0.014f);
  area.x2 = area.x1 + w;
  area.y2 = area.y1 + static_cast<float>(rows) * row_height;
  int k = 0;
  for (const auto& element : open_option->elements) {
    if (!element->IsDisabled()) continue;
    // On a board 0.2 wide, three elements start at 0.01 and 0.11 from the left in the first row
    // and at 0.01 in the second, which lies 0.1 lower. Elements that are not enabled take no
    // place, so no gaps appear.
    const float x = area.x1 + 0.01f + (k % 2 == 1 ? w * 0.5f : 0.0f);
    const float y = area.y1 + static_cast<float>(k / 2) * row_height;
    element->SetRectangle({x, y, x + w * element_width, y + w * element_height});
    ++k;
  }
  // Raised after the elements are placed, which leaves them a margin below the board's upper edge.
  area.y1 -= 0.01f;
  board->SetRectangle(area);
  // Moving the top up and adding the same height keeps the lower edge where it was, and IsInside
  // now takes in the board. Process must have set the area for the stack before this.
  whole.y -= area.GetHeight();
  whole.h += area.GetHeight();
  if (hide_button != nullptr) {
    const float top = area.y1 + 0.008f;
    hide_button->SetRectangle(
        {area.x2 - hide_button->GetSizeW() - 0.01f, top, area.x2, top + hide_button->GetSizeH()});
  }
}

void tab_control_c::PlaceScene(control_scene_c* _scene)
{
  // Either header scene may be absent. Both are given the header's current place, which Process
  // must work out first.
  if (_scene == nullptr) return;
  _scene->SetDissolve(fade);
  _scene->SetViewport(current_x, current_y, current_w, current_h);
  _scene->SetAspect(ViewportAspect(current_w, current_h));
}

void tab_control_c::Process(float _time)
{
  // Begun from the base each time; the header and the area are shifted below, and shifts kept from
  // the last call would add up.
  current_x = base.x;
  current_y = base.y;
  current_w = base.w;
  current_h = base.h;
  whole = base;
  if (!open) {
    HideFoldedControls();
  }
  else {
    // The height of the enabled buttons alone, so the panel is as tall as what it offers.
    float stack = 0.0f;
    for (const auto& order : orders)
      if (order->IsDisabled()) stack += order->GetSizeH();
    for (const auto& option : options)
      if (option->IsDisabled()) stack += option->GetSizeH();
    const float top = base.y - (stack + stack_gap);
    // The area reaches from the raised top down to the lower edge of the base.
    whole.y = top;
    whole.h = (base.y - top) + base.h;
    // The buttons run downwards from here. As the top was raised by the stack and one gap, and one
    // gap is added between orders and options, the last option ends at the base's lower edge,
    // however many buttons there are.
    float m = top + base.h;
    for (const auto& order : orders) {
      if (!order->IsDisabled()) continue;
      order->SetRectangle({base.x, m, base.x + order->GetSizeW(), m + order->GetSizeH()});
      m += order->GetSizeH();
    }
    m += stack_gap;
    for (const auto& option : options) {
      if (!option->IsDisabled()) continue;
      option->SetRectangle({base.x, m, base.x + option->GetSizeW(), m + option->GetSizeH()});
      m += option->GetSizeH();
      // Clears the places of elements whose option is not open; LayOutBoard, called after this
      // loop, then places those of the open one.
      for (const auto& element : option->elements) element->SetRectangle({});
    }
    current_y = top - stack_gap;
    LayOutBoard(stack);
  }

  for (const auto& order : orders) order->Process(_time);
  for (const auto& option : options) {
    option->Process(_time);
    for (const auto& element : option->elements) {
      menu_ret_c ret;
      element->GetState(ret);
      // An index of 2 is taken as a click, as in IsOrderClicked.
      if (ret.index == 2) {
        // Stays set until IsOptionChanged collects it, so a caller need not ask in this very
        // frame.
        option->changed = true;
        TickElements(*option, element.get());
        option->chosen = element.get();
        // Choosing an element closes the board.
        open_option = nullptr;
      }
      element->Process(_time);
    }
    menu_ret_c ret;
    option->GetState(ret);
    // Another option's board is replaced, as one pointer holds the open one. The layout has
    // already run, so the elements get their places at the next call.
    if (ret.index == 2) open_option = option.get();
  }
  if (hide_button != nullptr) {
    menu_ret_c ret;
    hide_button->GetState(ret);
    if (ret.index == 2) open_option = nullptr;
  }
  if (board != nullptr) board->Process(_time);

  PlaceScene(check.get());
  PlaceScene(border.get());
  // Tests the header's box alone, unlike IsInside, which covers the unfolded panel as well.
  const bool inside = pointer_x >= current_x && pointer_x <= current_x + current_w && pointer_y >= current_y &&
                      pointer_y <= current_y + current_h;
  FollowHover(inside, _time, border.get(), mouse_over_sound.get(), border_mouse_over, border_enabled);
  for (control_scene_c* scene : {check.get(), border.get()}) {
    if (scene == nullptr) continue;
    scene->Advance(_time, true);
    scene->Prepare();
  }
  if (hide_button != nullptr) hide_button->Process(_time);
}

void tab_control_c::Render()
{
  if (open) {
    // Stays set while the panel is folded, hence the outer test of open.
    if (open_option != nullptr) {
      if (board != nullptr) board->Render();
      if (hide_button != nullptr) hide_button->Render();
      for (const auto& element : open_option->elements) element->Render();
    }
    for (const auto& order : orders)
      if (order->IsDisabled()) order->Render();
    for (const auto& option : options)
      if (option->IsDisabled()) option->Render();
  }
  if (border != nullptr) border->Render();
  if (check != nullptr) check->Render();
  if (font != nullptr) {
    // A disabled header prints its caption at half the fade: 0.8 becomes 0.4.
    const float dissolve = state == control_disabled ? fade * 0.5f : fade;
    font->Print(current_x + 0.01f, current_y, caption.GetData(), ColorCode(caption_color), dissolve, 0);
  }
}

void tab_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(on_sound.get(), _decibels);
  SetVolume(off_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

void tab_control_c::Disable(bool _enable)
{
  // True enables and false disables the header; the buttons keep their own states. The check mark
  // is chosen by open, so a panel left unfolded shows as on again once enabled.
  if (_enable) {
    state = control_enabled;
    border_enabled.Play(border.get(), last_process_time);
    (open ? check_on : check_off).Play(check.get(), last_process_time);
  }
  else {
    state = control_disabled;
    border_disabled.Play(border.get(), last_process_time);
    check_disabled.Play(check.get(), last_process_time);
  }
}

bool tab_control_c::IsDisabled()
{
  return state != control_disabled;
}

void tab_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.flag = open;
}

void tab_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret == nullptr) return;
  // Folds or unfolds without a sound. A disabled control plays the off block even when this opens
  // it.
  open = _ret->flag;
  (open && state != control_disabled ? check_on : check_off).Play(check.get(), last_process_time);
}

void tab_control_c::OnMouseMove(float _x, float _y, int _a, int _b)
{
  // A position of -1, -1 is passed in place of the real one to the buttons the pointer must not
  // reach.
  for (const auto& order : orders) {
    if (IgnoresPointer(*order, "Kamikaze", "Destruct"))
      order->OnMouseMove(-1.0f, -1.0f, 0, 0);
    else
      order->OnMouseMove(_x, _y, _a, _b);
  }
  for (const auto& option : options) {
    if (IgnoresPointer(*option, "BEHEVIOUR", "Sensors")) {
      option->OnMouseMove(-1.0f, -1.0f, 0, 0);
      // Skips the elements too, so they are told of no pointer position at all.
      continue;
    }
    option->OnMouseMove(_x, _y, _a, _b);
    for (const auto& element : option->elements) element->OnMouseMove(_x, _y, _a, _b);
  }
  if (hide_button != nullptr) hide_button->OnMouseMove(_x, _y, _a, _b);
  pointer_x = _x;
  pointer_y = _y;
}

void tab_control_c::OnClick()
{
  // A click carries no position, so OnMouseMove must have passed the current one on beforehand.
  for (const auto& order : orders) order->OnClick();
  for (const auto& option : options) {
    option->OnClick();
    for (const auto& element : option->elements) element->OnClick();
  }
  // Only a hovered header responds; a disabled one is in another state and stays as it is.
  if (state == control_mouse_over) {
    if (open) {
      PlaySound(off_sound.get());
      check_off.Play(check.get(), last_process_time);
      // The open option is remembered, so unfolding the panel again brings back its board.
      open = false;
    }
    else {
      PlaySound(on_sound.get());
      check_on.Play(check.get(), last_process_time);
      open = true;
    }
  }
  if (hide_button != nullptr) hide_button->OnClick();
}

bool tab_control_c::IsInside(float, float)
{
  // Uses the stored pointer, not the arguments, and the area worked out by the last Process.
  return pointer_x >= whole.x && pointer_x <= whole.x + whole.w && pointer_y >= whole.y &&
         pointer_y <= whole.y + whole.h;
}

void tab_control_c::DisableAll()
{
  // Leaves ticks, choices and the unfolded state alone; it only withdraws what may be used, ready
  // for the Enable calls to bring back part of it.
  for (const auto& order : orders) order->Disable(false);
  for (const auto& option : options) {
    option->Disable(false);
    for (const auto& element : option->elements) element->Disable(false);
  }
  Disable(false);
}

void tab_control_c::EnableOrder(const char* _order)
{
  button_control_c* order = FindOrder(_order);
  if (order == nullptr) {
    ShowMenuMessage("Order Not Found!");
    return;
  }
  order->Disable(true);
  // The header is enabled along with the order, since DisableAll turned it off too and one
  // available button is enough to make the panel usable.
  Disable(true);
}

void tab_control_c::EnableOption(const char* _option)
{
  option_button_control_c* option = FindOption(_option);
  if (option == nullptr) {
    ShowMenuMessage("option Not Found!");
    return;
  }
  option->Disable(true);
  Disable(true);
}

void tab_control_c::EnableOptionElement(const char* _option, const char* _element)
{
  option_button_control_c* option = FindOption(_option);
  if (option == nullptr) {
    ShowMenuMessage("option Not Found!");
    return;
  }
  button_control_c* element = FindElement(*option, _element);
  if (element == nullptr) {
    ShowMenuMessage("Elem Not Found!");
    return;
  }
  // The option is enabled with its element, as the board can be opened only through it. The
  // header's own state is not touched here, unlike in EnableOption.
  option->Disable(true);
  element->Disable(true);
}

bool tab_control_c::IsOptionChanged(const char* _option)
{
  option_button_control_c* option = FindOption(_option);
  if (option == nullptr) return false;
  // Reading clears the mark, so one choice is reported once. An unknown option gives false without
  // a message.
  return std::exchange(option->changed, false);
}

bool tab_control_c::IsOrderClicked(const char* _order)
{
  button_control_c* order = FindOrder(_order);
  if (order == nullptr) {
    ShowMenuMessage("order not found!");
    return false;
  }
  // Nothing is cleared here: the answer stays true for as long as the button reports 2.
  menu_ret_c ret;
  order->GetState(ret);
  return ret.index == 2;
}

void tab_control_c::ChooseOptionElement(const char* _option, const char* _element)
{
  option_button_control_c* option = FindOption(_option);
  if (option == nullptr) {
    ShowMenuMessage("option Not Found!");
    return;
  }
  // A null or unknown element leaves the option with nothing ticked and nothing chosen. The
  // changed mark is not set, so IsOptionChanged does not report a choice made by this call.
  button_control_c* element = _element != nullptr ? FindElement(*option, _element) : nullptr;
  TickElements(*option, element);
  option->chosen = element;
}

const char* tab_control_c::GetChosenElement(const char* _option)
{
  option_button_control_c* option = FindOption(_option);
  if (option == nullptr) {
    ShowMenuMessage(" option not found!");
    return nullptr;
  }
  // Goes by the ticks, not by the chosen pointer, so an element without a check box is not
  // reported even after it was chosen. Null when nothing is ticked.
  for (const auto& element : option->elements)
    if (IsElementTicked(*element)) return element->GetName().GetData();
  return nullptr;
}
