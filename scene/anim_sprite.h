#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"
#include "scene/sprite.h"

// A sprite that shows an image sequence driven by the animation time: the
// frame time (local time × frame rate) picks the sequence map's texture.
// The sequence map runs at 1 frame per unit of frame time, so frame n shows
// from frame time n + first frame on.
//
// Saved as chunk "ANIM": the sprite's body as a block, the frame rate and,
// when there is one, the sequence map as sub-chunk "colr".
class anim_sprite_c : public sprite_c {
public:
  // The sprite's flags and filtering.
  static constexpr uint initial_flags = sprite_c::initial_flags | sprite_filtering;

  anim_sprite_c(const char* _name, renderer_c* _renderer);
  anim_sprite_c(const anim_sprite_c& _other);
  anim_sprite_c& operator=(const anim_sprite_c& _other) = delete;
  ~anim_sprite_c() override;

  // The entity's, then frame time := local time × frame rate.
  float Animate(float _time) override;
  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // The sprite's, then the sequence map's.
  void SetRenderer(renderer_c* _renderer) override;
  // The renderer's DrawAnimSprite with the frame time.
  void Draw(int _pass) override;
  // The sequence map.
  map_c* GetMap() const override;

  // The sequence becomes mipmapped image textures of the paths, not
  // wrapped, at 1 frame per unit of frame time, with the first frame,
  // looping and ping-pong, in the sprite's renderer; none for an empty
  // list. The sprite's own frame rate takes the given rate.
  void SetColorMap(const std::vector<string_c>& _paths, int _first_frame, float _frame_rate, bool _looping,
                   bool _ping_pong);
  map_c* GetSequenceMap() const { return sequence_map.get(); }
  // Set by Animate.
  float GetFrameTime() const { return frame_time; }

  // An "ANIM" chunk of its version gives a new animated sprite in the
  // renderer; another version gives null with the chunk consumed; other
  // data null.
  static anim_sprite_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static anim_sprite_c* Load(const char* _path, renderer_c* _renderer);

  // Frames per second of local time.
  float frame_rate = 30.0f;

private:
  void ReadBody(ifs_file_c& _body);

  std::unique_ptr<map_c> sequence_map;
  float frame_time = 0.0f;
};
