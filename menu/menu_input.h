#pragma once

// The mouse as the menus take it, the same for the front end and the
// in-game menu: one frame's pointer and buttons in; the pointer's moves go
// to the manager, the presses and releases to the menu's owner, which makes
// its clicks of them.

#include "menu/menu_manager.h"

#include <vector>

// The application's mouse of one frame: the position in fractions of the
// display (0, 0 top left) and what its buttons did.
struct menu_pointer_t {
  bool moved = false;
  float x = 0.0f;
  float y = 0.0f;
  bool left_changed = false;
  bool left_down = false;
  // A change of the right button counts as one of the left (a release while
  // the left one is up); the front end's pages take it so, the in-game menu
  // leaves it out.
  bool right_changed = false;
};

// A press (down) or release of the left button, and where the pointer was
// as it happened.
struct menu_button_edge_t {
  bool down = false;
  float x = 0.0f;
  float y = 0.0f;
};

// A control lights up under the pointer in the manager's Process, and takes
// a click only while it is lit: an edge that came in the frame of a pointer
// move is handed out in the next frame, once the Process of its frame has
// seen the pointer, or it would go to the control lit before. A press and
// its release within one frame show as a change with the button up: both
// edges are handed out.
class menu_clicks_c {
public:
  // Acts on the edges held from the last frame (_act (edge) each), hands
  // the frame's pointer move to the manager, then acts on the frame's own
  // edges or holds them. Called once a frame, before the manager's Process.
  template <typename act_t>
  void Take(menu_manager_c& _manager, const menu_pointer_t& _frame, act_t&& _act)
  {
    std::vector<menu_button_edge_t> due;
    due.swap(held);
    for (const menu_button_edge_t& edge : due)
      _act(edge);
    const bool was_down = left_down;
    left_down = _frame.left_down;
    if (_frame.moved)
      _manager.OnMouseMove(_frame.x, _frame.y, 0, 0);
    if (!_frame.left_changed && !_frame.right_changed)
      return;
    std::vector<menu_button_edge_t> edges;
    if (_frame.left_down) {
      edges.push_back({true, _frame.x, _frame.y});
    } else {
      if (_frame.left_changed && !was_down)
        edges.push_back({true, _frame.x, _frame.y});
      edges.push_back({false, _frame.x, _frame.y});
    }
    if (_frame.moved) {
      held = std::move(edges);
      return;
    }
    for (const menu_button_edge_t& edge : edges)
      _act(edge);
  }

  // Forgets held edges and takes the button as it is now: for a menu that
  // did not see the frames in between.
  void Reset(bool _left_down)
  {
    held.clear();
    left_down = _left_down;
  }

  // A menu comes into view under the pointer where it rests: the control
  // there lights up, so that a click needs no move first. A position that
  // no pointer event told (_known false) is made up, and would light
  // whatever happens to lie there: nothing is lit then. Takes the button
  // as it is now, as Reset.
  void Open(menu_manager_c& _manager, bool _known, float _x, float _y, bool _left_down)
  {
    if (_known)
      _manager.OnMouseMove(_x, _y, 0, 0);
    Reset(_left_down);
  }

private:
  // The left button as the last frame left it.
  bool left_down = false;
  std::vector<menu_button_edge_t> held;
};
