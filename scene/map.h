#pragma once

#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/texture_def.h"

class renderer_c;
class texture_handle_c;

// A texture as applied: which texture-coordinate set feeds it, a UV
// transformation, wrapping, filtering and how a second colour layer blends
// with the one below (1 modulate, 2 modulate doubled, 3 add, 4 by the alpha
// below; other values leave the layer out).
//
// A map holds device textures only while it has a renderer (not owned).
// SetRenderer with the first renderer acquires, with the same one again
// rebuilds, with another one releases in the old and acquires in the new,
// with null releases.
class map_c {
public:
  virtual ~map_c() = default;

  // A new copy of the same kind, owned by the caller.
  virtual map_c* Clone() const = 0;
  // Writes the Write output into a new file at the path.
  virtual void Save(const char* _path) const;
  virtual void Write(ofs_file_c& _file) const = 0;
  // The definition shown at the time, or null.
  virtual const texture_def_c* GetTextureDef(float _time) const = 0;
  // The renderer's texture for the time, or null.
  virtual texture_handle_c* GetTexture(float _time) const = 0;
  virtual int GetFrameCount() const = 0;
  virtual void SetRenderer(renderer_c* _renderer) = 0;

  // Sets 0 to 2 are stored; any other value stores 0.
  void SetTextureSet(uint _texture_set);
  uint GetTextureSet() const { return texture_set; }
  // Stores the transformation; it counts as transformed when it differs
  // from the identity.
  void SetTransformation(const matrix34_c& _transformation);
  // The UV transformation when transformed, else null.
  const matrix34_c* GetTransformation() const;

  // A "STIL" or a "SQNT" chunk, or null when the next item is neither (or
  // one of them in another version, which is then consumed).
  static map_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static map_c* Load(const char* _path, renderer_c* _renderer);

  bool wrap = true;
  bool filtering = true;
  int32 blending = 0;

protected:
  map_c() = default;
  map_c(const map_c& _other) = default;
  map_c& operator=(const map_c& _other) = default;

  // The map part of a chunk: one block with the set (u32), the UV
  // transformation (12 floats), then transformed, wrap, filtering and
  // blending as one byte each.
  void WriteMapPart(ofs_file_c& _file) const;
  void ReadMapPart(ifs_file_c& _file);

private:
  uint texture_set = 0;
  matrix34_c transformation = IdentityTransformation();
  bool transformed = false;

  static matrix34_c IdentityTransformation();
};

// One texture, whatever the time.
class still_map_c : public map_c {
public:
  // Copies the definition; with a renderer, acquires its texture.
  still_map_c(const texture_def_c& _definition, renderer_c* _renderer);
  // Its own texture for its copy, in the other's renderer.
  still_map_c(const still_map_c& _other);
  still_map_c& operator=(const still_map_c& _other);
  ~still_map_c() override;

  map_c* Clone() const override;
  // Chunk "STIL": the texture-definition part, then the map part.
  void Write(ofs_file_c& _file) const override;
  const texture_def_c* GetTextureDef(float _time) const override;
  texture_handle_c* GetTexture(float _time) const override;
  int GetFrameCount() const override { return 1; }
  void SetRenderer(renderer_c* _renderer) override;

  renderer_c* GetRenderer() const { return renderer; }

  // A "STIL" chunk of its version gives the map in the renderer; another
  // version gives null with the chunk consumed; other data null.
  static still_map_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static still_map_c* Load(const char* _path, renderer_c* _renderer);

private:
  void Release();

  texture_def_c definition;
  texture_handle_c* texture = nullptr;
  renderer_c* renderer = nullptr;
};

// An image sequence whose frame is picked from the time.
class sequent_map_c : public map_c {
public:
  // Copies the frames; with a renderer, acquires one texture per frame in
  // frame order.
  sequent_map_c(const std::vector<texture_def_c>& _frames, int _first_frame, float _frame_rate, bool _looping,
                bool _ping_pong, renderer_c* _renderer);
  sequent_map_c(const sequent_map_c& _other);
  sequent_map_c& operator=(const sequent_map_c& _other);
  ~sequent_map_c() override;

  map_c* Clone() const override;
  // Chunk "SQNT": the frame count, each frame's texture-definition part, the
  // first frame, the frame rate, looping, ping-pong, then the map part.
  void Write(ofs_file_c& _file) const override;
  // Null for a sequence without frames.
  const texture_def_c* GetTextureDef(float _time) const override;
  // Null without frames or without a renderer.
  texture_handle_c* GetTexture(float _time) const override;
  int GetFrameCount() const override { return static_cast<int>(frames.size()); }
  void SetRenderer(renderer_c* _renderer) override;

  // The frame shown at the time: (time × frame rate) truncated, minus the
  // first frame; before the start frame 0; past the end the last frame, or
  // with looping the frame modulo the count, every second pass backwards
  // with ping-pong. −1 without frames.
  int SelectFrame(float _time) const;

  renderer_c* GetRenderer() const { return renderer; }
  const std::vector<texture_def_c>& GetFrames() const { return frames; }
  int first_frame = 0;
  float frame_rate = 0.0f;
  bool looping = false;
  bool ping_pong = false;

  static sequent_map_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static sequent_map_c* Load(const char* _path, renderer_c* _renderer);

private:
  void Acquire();
  void Release();

  std::vector<texture_def_c> frames;
  std::vector<texture_handle_c*> textures;
  renderer_c* renderer = nullptr;
};
