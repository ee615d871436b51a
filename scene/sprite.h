#pragma once

#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/chunk.h"
#include "scene/map.h"
#include "scene/null_object.h"

class camera_c;
class renderer_c;
class scene_c;

// Flags of sprites, animated sprites and flares, above the low bits every
// drawable shares.
enum sprite_flag_e : uint {
  sprite_additive = 0x1000,
  sprite_alpha_blending = 0x2000,
  sprite_face_camera = 0x4000,
  // Animated sprites: the renderer filters between frames.
  sprite_filtering = 0x10000,
};

// The sub-chunk that holds a sprite's map (colour, sequence or flare map).
inline constexpr uint32 sprite_map_tag = ChunkTag("colr");

// A textured square from (−1, −1, 0) to (1, 1, 0) of its local frame,
// showing one still map, optionally turned to face the camera. The map is
// owned and holds its texture in the sprite's renderer (not owned); copies
// get copies of the map.
//
// Saved as chunk "SPRT": one body holding the null-object part as a block,
// alpha_threshold and, when there is a colour map, the sub-chunk "colr"
// with the map's chunk. The same body, as a block, begins the bodies of
// animated sprites and flares.
class sprite_c : public null_object_c {
public:
  // Visible, depth-tested and facing the camera.
  static constexpr uint initial_flags = uint{object_visible} | object_depth_test | sprite_face_camera;

  sprite_c(const char* _name, renderer_c* _renderer);
  sprite_c(const sprite_c& _other);
  sprite_c& operator=(const sprite_c& _other) = delete;
  ~sprite_c() override;

  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // Hands the renderer to the map, then keeps it.
  void SetRenderer(renderer_c* _renderer) override;
  // Facing the camera the cube of half-side √2 that holds the square however
  // it turns; otherwise the square.
  const bounding_box_c& GetBoundingBox() const override;
  // Kept when this sprite and the camera are both frozen. Without
  // face_camera the world transformation seen from the camera; with it the
  // square scaled, turned by the bank and then by the camera's world
  // rotation, placed at the world position.
  void CalculateViewTransformation(const camera_c& _camera) override;
  // Refuses an invisible or dissolved sprite and a square wholly outside
  // the frustum; an opaque one (neither additive nor alpha-blended, total
  // dissolve not above 0) joins the solid list, others the translucent one.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // The renderer's DrawSprite, whichever the pass.
  void Draw(int _pass) override;
  // The square's outline in the view transformation.
  void DrawBoundingBox() override;
  // The texture the renderer shows.
  virtual map_c* GetMap() const;

  // A still map of a mipmapped image texture of the file, not wrapped, in
  // the sprite's renderer; none for a null or empty path. The old map goes.
  void SetColorMap(const char* _path);
  map_c* GetColorMap() const { return color_map.get(); }

  // Clamped to 0 … 1 (a value that is not a number gives 0).
  void SetAlphaThreshold(float _threshold);
  float GetAlphaThreshold() const { return alpha_threshold; }
  renderer_c* GetRenderer() const { return renderer; }

  // A "SPRT" chunk of its version gives a new sprite in the renderer;
  // another version gives null with the chunk consumed; other data null.
  static sprite_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static sprite_c* Load(const char* _path, renderer_c* _renderer);

protected:
  // The body of "SPRT", which the other two chunks hold as a block.
  void WriteSpriteBody(ofs_file_c& _body) const;
  void ReadSpriteBody(ifs_file_c& _body);
  void WriteSpritePart(ofs_file_c& _file) const;
  void ReadSpritePart(ifs_file_c& _file);

  // Scaling by the effective scale (components not above 0 count as 0),
  // then the turn about z by the bank.
  matrix34_c GetScaleAndBank() const;
  // The rest of a camera-facing transformation: the camera's world rotation,
  // the translation to the world position, the camera's inverse world
  // transformation.
  matrix34_c FaceCamera(const matrix34_c& _local, const camera_c& _camera) const;
  // The clip flags of the square through the view transformation.
  uint ClipSquare(const camera_c& _camera, uint _parent_flags) const;
  // Replaces the map with one read from a "colr" block, when it holds one.
  void ReadMap(ifs_file_c& _block, std::unique_ptr<map_c>& _map) const;
  static void WriteMap(ofs_file_c& _body, const std::unique_ptr<map_c>& _map);
  static std::unique_ptr<map_c> CloneMap(const std::unique_ptr<map_c>& _map);

  renderer_c* renderer;

private:
  std::unique_ptr<map_c> color_map;
  float alpha_threshold = 0.0f;
};

// The square every sprite draws, in its local frame.
const bounding_box_c& GetSpriteSquare();
// The cube that holds the square however it turns about its centre.
const bounding_box_c& GetSpriteCube();
