#pragma once

#include <array>
#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/map.h"
#include "scene/null_object.h"

class camera_c;
class renderer_c;
class scene_c;

// A textured cube around the camera: the renderer's own unit cube
// "Sky Box Geometry" with up to one map per face, placed by the node's
// transformation (the level scales it up to surround the camera).
//
// Faces: 0 "right" (x = +1), 1 "left" (x = −1), 2 "up" (y = +1), 3 "down"
// (y = −1), 4 "front" (z = +1), 5 "back" (z = −1).
//
// Saved as chunk "SBOX": the null-object part as a block, then a sub-chunk
// "col0" … "col5" holding the map's chunk for every face that has a map.
class sky_box_c : public null_object_c {
public:
  static constexpr uint face_count = 6;
  // Visible and depth-tested; not fogged and not found by ray tests.
  static constexpr uint initial_flags = uint{object_visible} | object_depth_test;

  sky_box_c(const char* _name, renderer_c* _renderer);
  sky_box_c(const sky_box_c& _other);
  sky_box_c& operator=(const sky_box_c& _other) = delete;
  ~sky_box_c() override;

  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // Hands the renderer to every face map, then keeps it.
  void SetRenderer(renderer_c* _renderer) override;
  // The cube (−1, −1, −1) … (1, 1, 1) whatever the node's scale.
  const bounding_box_c& GetBoundingBox() const override;
  // Refuses an invisible or dissolved box, one without face maps and one
  // wholly outside the frustum; otherwise joins the solid list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // The renderer's DrawSkyBox, whichever the pass.
  void Draw(int _pass) override;
  void DrawBoundingBox() override;

  // A still map of an unmipmapped image texture of the file, not wrapped
  // (so the faces meet without seams); a null or empty path removes the
  // face's map. Faces 6 and above are ignored.
  void SetColorMap(uint32 _face, const char* _path);
  // The script form: the face by its name, compared without case; other
  // names do nothing.
  void SetColorMap(const char* _face_name, const char* _path);
  // Null for a face without a map or outside the cube.
  map_c* GetColorMap(uint32 _face) const { return _face < face_count ? face_maps[_face].get() : nullptr; }
  // Faces that have a map.
  uint GetFaceCount() const;
  renderer_c* GetRenderer() const { return renderer; }

  // A "SBOX" chunk of its version gives a new sky box in the renderer;
  // another version gives null with the chunk consumed; other data null.
  static sky_box_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static sky_box_c* Load(const char* _path, renderer_c* _renderer);

  // The script names of the faces, in face order.
  static const std::array<const char*, face_count>& GetFaceNames();

private:
  std::array<std::unique_ptr<map_c>, face_count> face_maps;
  renderer_c* renderer;
};
