#pragma once

// How the career's mission maps lie over the valley. A map looks straight
// down with north (+z) up and east (+x) to the right: a plane flying north
// has +x on its right, so what lies right of its course in flight lies
// right of the course on the map.
namespace demo {

struct map_point_t {
  float x, z;
};

// Where the map's left edge and top edge stand in the valley, and how many
// metres it spans across and down.
struct map_view_t {
  float x_left, x_span, z_top, z_span;
};

// Where a point of the map lies on it: fractions across and down.
struct map_place_t {
  float u, v;
};

constexpr int map_width = 512;
constexpr int map_height = 256;
// The career page's map board is about two and a half times as wide as it
// is high on a 4:3 display; a metre spans as far across as down on it.
constexpr float map_board_aspect = 2.5f;

// A view centred on a point, _z_span metres from top to bottom.
constexpr map_view_t MapViewAround(float _x, float _z, float _z_span)
{
  const float x_span = _z_span * map_board_aspect;
  return {_x - x_span * 0.5f, x_span, _z + _z_span * 0.5f, _z_span};
}

constexpr map_point_t MapPoint(const map_view_t& _view, float _u, float _v)
{
  return {_view.x_left + _u * _view.x_span, _view.z_top - _v * _view.z_span};
}

constexpr map_place_t MapPlace(const map_view_t& _view, float _x, float _z)
{
  return {(_x - _view.x_left) / _view.x_span, (_view.z_top - _z) / _view.z_span};
}

// The missions' maps, each round its start, course and targets.
// The first flight: north along x = 0 past the lake.
constexpr map_view_t first_flight_map = MapViewAround(300.0f, 250.0f, 6600.0f);
// The dogfight at the valley's southern end.
constexpr map_view_t dogfight_map = MapViewAround(0.0f, -3100.0f, 2400.0f);
// The ground base, and the start 1.3 km south of it.
constexpr map_view_t ground_base_map = MapViewAround(0.0f, -200.0f, 2400.0f);
// The bomber's route from west to east across the lake.
constexpr map_view_t bomber_map = MapViewAround(600.0f, -700.0f, 2400.0f);
// The shore battery on the lake's north bank and the raid from the south.
constexpr map_view_t shore_battery_map = MapViewAround(600.0f, -1225.0f, 3600.0f);

} // namespace demo
