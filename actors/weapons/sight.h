#pragma once

#include "foundation/vector.h"

// The player's sight: a point on the screen that the "left" and "up" input
// actions move (the screen centre while a user cannon is in control). The
// laser gun and the rocket launcher bend their shots towards what it shows.
class player_sight_c {
public:
  // How far the sight looks for what it points at.
  static constexpr float sight_range = 1000.0f;

  // Finds the actions of the running level; an absent one reads 0.
  player_sight_c();

  // _direction bent towards the nearest visible object under the sight, or
  // unchanged when the sight shows nothing or the player's own plane. Water
  // and terrain under the sight count as such an object only with
  // _surfaces_count. A sighted point far off the player plane's nose is
  // pulled towards the nose.
  vector3_c Follow(const vector3_c& _muzzle, const vector3_c& _direction, bool _surfaces_count) const;

  int GetUpAction() const { return up_action; }
  int GetLeftAction() const { return left_action; }

private:
  int up_action = -1;
  int left_action = -1;
};
