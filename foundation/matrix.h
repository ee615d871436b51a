#pragma once

#include <cstring>
#include <iosfwd>
#include <type_traits>

#include "foundation/euler.h"
#include "foundation/math_routines.h"
#include "foundation/math_sse.h"
#include "foundation/vector.h"

class quaternion_c;
class ifs_file_c;
class ofs_file_c;

// Row-major float matrices for row vectors: v' = v·M, and A·B applies A
// first, then B. Element m[r][c] sits at index 3r+c (4r+c). Rotation setters
// turn row vectors by the angle in the sense of vector3_c::Rotate; an angle of
// exactly 0 gives the identity and an axis number other than 0, 1 or 2 leaves
// the matrix unchanged. No operation reports an error: singular matrices
// invert to non-finite elements. Equality is FLT_EPSILON per element.
//
// Products and the 4×4 inverse go through math_routines, except where the
// SSE kernels are always available (x86-64): there the 4×4 product and
// inverse and the 4-vector and 3-vector-by-3×4 products run inline, with the
// same arithmetic as the routine table's SSE forms. A product whose target is
// also (or only) the right operand is sound either way (`m *= m`,
// `m.SetProduct(a, m)`).

class matrix33_c
{
public:
  float m[3][3] = {};

  constexpr matrix33_c() = default;
  explicit matrix33_c(const quaternion_c& _q) { SetRotation(_q); }

  float* GetData() { return &m[0][0]; }
  const float* GetData() const { return &m[0][0]; }

  matrix33_c operator*(const matrix33_c& _b) const { matrix33_c t; t.SetProduct(*this, _b); return t; }
  matrix33_c& operator*=(const matrix33_c& _b) { return SetProduct(*this, _b); }
  matrix33_c& SetProduct(const matrix33_c& _a, const matrix33_c& _b);
  bool operator==(const matrix33_c& _b) const;
  bool operator!=(const matrix33_c& _b) const { return !(*this == _b); }

  // Adjugate over the determinant; the determinant is not tested.
  matrix33_c& Invert() { return SetInverse(*this); }
  matrix33_c& SetInverse(const matrix33_c& _source);
  matrix33_c& Transpose() { return SetTransposed(*this); }
  matrix33_c& SetTransposed(const matrix33_c& _source);
  // Transpose of the linear part of a 3×4 matrix.
  matrix33_c& SetTransposed(const matrix34_c& _source);

  matrix33_c& SetIdentity();
  // Rows 0 and 1 of the identity and row 2 = _v: the homogeneous 2-D
  // translation of texture coordinates.
  matrix33_c& SetTranslation(const vector3_c& _v);
  matrix33_c& SetScale(const vector3_c& _v);
  matrix33_c& SetRotation(int _axis, float _angle);
  matrix33_c& SetRotation(const vector3_c& _axis, float _angle);
  matrix33_c& SetRotation(const euler_c& _angles);
  // The quaternion need not be unit; the zero quaternion gives the identity.
  matrix33_c& SetRotation(const quaternion_c& _q);
};

class matrix34_c
{
public:
  // Rows 0 to 2: the linear part R; row 3: the translation t (v·M = v·R + t).
  float m[4][3] = {};

  constexpr matrix34_c() = default;
  explicit matrix34_c(const quaternion_c& _q) { SetRotation(_q); }

  float* GetData() { return &m[0][0]; }
  const float* GetData() const { return &m[0][0]; }
  // Row 3 is three floats, not a vector3_c object, so it is handed out and
  // taken as a copy (a vector3_c reference to it would be undefined and is
  // miscompiled at -O2). SetTranslation rebuilds the whole matrix;
  // SetTranslationPart replaces row 3 only.
  vector3_c GetTranslation() const { return {m[3][0], m[3][1], m[3][2]}; }
  matrix34_c& SetTranslationPart(const vector3_c& _t)
  {
    m[3][0] = _t.x; m[3][1] = _t.y; m[3][2] = _t.z;
    return *this;
  }

  matrix34_c operator*(const matrix34_c& _b) const { matrix34_c t; t.SetProduct(*this, _b); return t; }
  matrix34_c& operator*=(const matrix34_c& _b) { return SetProduct(*this, _b); }
  matrix34_c& SetProduct(const matrix34_c& _a, const matrix34_c& _b);
  bool operator==(const matrix34_c& _b) const;
  bool operator!=(const matrix34_c& _b) const { return !(*this == _b); }

  // The linear part as a 3×3 inverse, then t' = -(t·R⁻¹).
  matrix34_c& Invert() { return SetInverse(*this); }
  matrix34_c& SetInverse(const matrix34_c& _source);

  matrix34_c& SetIdentity();
  matrix34_c& SetTranslation(const vector3_c& _v);
  matrix34_c& SetScale(const vector3_c& _v);
  matrix34_c& SetRotation(int _axis, float _angle);
  matrix34_c& SetRotation(const vector3_c& _axis, float _angle);
  matrix34_c& SetRotation(const euler_c& _angles);
  matrix34_c& SetRotation(const quaternion_c& _q);

private:
  matrix34_c& SetLinear(const matrix33_c& _linear);
};

class matrix44_c
{
public:
  // The SSE routines are fastest when the matrix starts on a 16-byte
  // boundary; nothing requires it (the alignment is chosen per call).
  float m[4][4] = {};

  constexpr matrix44_c() = default;
  explicit matrix44_c(const quaternion_c& _q) { SetRotation(_q); }

  float* GetData() { return &m[0][0]; }
  const float* GetData() const { return &m[0][0]; }
  float* GetRow(int _row) { return m[_row]; }
  const float* GetRow(int _row) const { return m[_row]; }

  matrix44_c operator*(const matrix44_c& _b) const { matrix44_c t; t.SetProduct(*this, _b); return t; }
  matrix44_c& operator*=(const matrix44_c& _b) { return SetProduct(*this, _b); }
  matrix44_c& SetProduct(const matrix44_c& _a, const matrix44_c& _b);
  bool operator==(const matrix44_c& _b) const;
  bool operator!=(const matrix44_c& _b) const { return !(*this == _b); }

  matrix44_c& Invert() { return SetInverse(*this); }
  matrix44_c& SetInverse(const matrix44_c& _source)
  {
#if VELMORA_MATH_SSE
    math_sse::Matrix44Inverse(GetData(), _source.GetData());
#else
    math_routines.matrix44_inverse(GetData(), _source.GetData());
#endif
    return *this;
  }
  matrix44_c& Transpose() { return SetTransposed(*this); }
  matrix44_c& SetTransposed(const matrix44_c& _source);

  matrix44_c& SetIdentity();
  // Identity rows 0 to 2 and row 3 = _v.
  matrix44_c& SetTranslation(const vector4_c& _v);
  matrix44_c& SetScale(const vector4_c& _v);
  // Rotations fill the upper-left 3×3 block; the rest is the identity.
  matrix44_c& SetRotation(int _axis, float _angle);
  matrix44_c& SetRotation(const vector3_c& _axis, float _angle);
  matrix44_c& SetRotation(const euler_c& _angles);
  matrix44_c& SetRotation(const quaternion_c& _q);

private:
  matrix44_c& SetLinear(const matrix33_c& _linear);
};

static_assert(sizeof(matrix33_c) == 36 && std::is_standard_layout_v<matrix33_c>);
static_assert(sizeof(matrix34_c) == 48 && std::is_standard_layout_v<matrix34_c>);
static_assert(sizeof(matrix44_c) == 64 && std::is_standard_layout_v<matrix44_c>);

// Matrix products. The in-place routine runs when the target is the left
// operand; a target that is the right operand goes through a copy.

inline matrix33_c& matrix33_c::SetProduct(const matrix33_c& _a, const matrix33_c& _b)
{
  if (&_b == this) {
    const matrix33_c b = _b;
    return SetProduct(_a, b);
  }
  if (&_a == this)
    math_routines.matrix33_by_matrix33_in_place(GetData(), _b.GetData());
  else
    math_routines.matrix33_by_matrix33(GetData(), _a.GetData(), _b.GetData());
  return *this;
}

inline matrix34_c& matrix34_c::SetProduct(const matrix34_c& _a, const matrix34_c& _b)
{
  if (&_b == this) {
    const matrix34_c b = _b;
    return SetProduct(_a, b);
  }
  if (&_a == this)
    math_routines.matrix34_by_matrix34_in_place(GetData(), _b.GetData());
  else
    math_routines.matrix34_by_matrix34(GetData(), _a.GetData(), _b.GetData());
  return *this;
}

inline matrix44_c& matrix44_c::SetProduct(const matrix44_c& _a, const matrix44_c& _b)
{
#if VELMORA_MATH_SSE
  // The kernel loads the right operand whole before it stores anything.
  math_sse::Matrix44ByMatrix44(GetData(), _a.GetData(), _b.GetData());
#else
  if (&_b == this) {
    const matrix44_c b = _b;
    return SetProduct(_a, b);
  }
  if (&_a == this)
    math_routines.matrix44_by_matrix44_in_place(GetData(), _b.GetData());
  else
    math_routines.matrix44_by_matrix44(GetData(), _a.GetData(), _b.GetData());
#endif
  return *this;
}

// Vector products: v' = v·M in three forms (returned, in place, into a
// target; the in-place routine runs when the target is the source).

inline vector3_c& vector3_c::SetProduct(const vector3_c& _v, const matrix33_c& _m)
{
  if (&_v == this)
    math_routines.vector3_by_matrix33_in_place(&x, _m.GetData());
  else
    math_routines.vector3_by_matrix33(&x, &_v.x, _m.GetData());
  return *this;
}

inline vector3_c& vector3_c::SetProduct(const vector3_c& _v, const matrix34_c& _m)
{
#if VELMORA_MATH_SSE
  const __m128 result = math_sse::Vector3ByMatrix34(_v.x, _v.y, _v.z, math_sse::LoadMatrix34(_m.GetData()));
  x = _mm_cvtss_f32(result);
  y = _mm_cvtss_f32(math_sse::Splat<1>(result));
  z = _mm_cvtss_f32(_mm_movehl_ps(result, result));
#else
  if (&_v == this)
    math_routines.vector3_by_matrix34_in_place(&x, _m.GetData());
  else
    math_routines.vector3_by_matrix34(&x, &_v.x, _m.GetData());
#endif
  return *this;
}

inline vector4_c& vector4_c::SetProduct(const vector4_c& _v, const matrix44_c& _m)
{
#if VELMORA_MATH_SSE
  // The four members are copied through float arrays, never addressed as
  // one.
  const float* m = _m.GetData();
  if (math_sse::IsAligned(m)) {
    float v[4], t[4];
    std::memcpy(v, &_v, sizeof(v));
    _mm_storeu_ps(t, math_sse::Vector4ByAlignedMatrix44(_mm_loadu_ps(v), m));
    std::memcpy(static_cast<void*>(this), t, sizeof(t));
  } else {
    const float v[4] = {_v.x, _v.y, _v.z, _v.w};
    float t[4];
    math_sse::Vector4ByMatrix44Scalar(t, v, m);
    *this = vector4_c(t[0], t[1], t[2], t[3]);
  }
#else
  if (&_v == this)
    math_routines.vector4_by_matrix44_in_place(&x, _m.GetData());
  else
    math_routines.vector4_by_matrix44(&x, &_v.x, _m.GetData());
#endif
  return *this;
}

// _targets[i] = _vectors[i]·_m for _count vectors through one call of the
// batch routine; the results are those of SetProduct. _targets may be
// _vectors, but must not overlap it otherwise.
inline void TransformVectors(vector3_c* _targets, const vector3_c* _vectors, std::size_t _count, const matrix34_c& _m)
{
  math_routines.vector3_array_by_matrix34(reinterpret_cast<float*>(_targets), reinterpret_cast<const float*>(_vectors),
                                          _count, _m.GetData());
}

inline vector3_c operator*(const vector3_c& _v, const matrix33_c& _m) { vector3_c t; return t.SetProduct(_v, _m); }
inline vector3_c operator*(const vector3_c& _v, const matrix34_c& _m) { vector3_c t; return t.SetProduct(_v, _m); }
inline vector4_c operator*(const vector4_c& _v, const matrix44_c& _m) { vector4_c t; return t.SetProduct(_v, _m); }
inline vector3_c& operator*=(vector3_c& _v, const matrix33_c& _m) { return _v.SetProduct(_v, _m); }
inline vector3_c& operator*=(vector3_c& _v, const matrix34_c& _m) { return _v.SetProduct(_v, _m); }
inline vector4_c& operator*=(vector4_c& _v, const matrix44_c& _m) { return _v.SetProduct(_v, _m); }

// Text forms: the elements in index order separated by one space. A 3×4
// matrix is written and read as its 4×4 form (a fourth column 0, 0, 0, 1;
// reading drops the fourth number of each row).
std::ostream& operator<<(std::ostream& _stream, const matrix33_c& _m);
std::ostream& operator<<(std::ostream& _stream, const matrix34_c& _m);
std::ostream& operator<<(std::ostream& _stream, const matrix44_c& _m);
std::istream& operator>>(std::istream& _stream, matrix33_c& _m);
std::istream& operator>>(std::istream& _stream, matrix34_c& _m);
std::istream& operator>>(std::istream& _stream, matrix44_c& _m);

// Memory files: the elements in index order as consecutive aligned floats (9,
// 12 or 16), through the file's own float extraction and insertion.
ifs_file_c& operator>>(ifs_file_c& _file, matrix33_c& _m);
ifs_file_c& operator>>(ifs_file_c& _file, matrix34_c& _m);
ifs_file_c& operator>>(ifs_file_c& _file, matrix44_c& _m);
ofs_file_c& operator<<(ofs_file_c& _file, const matrix33_c& _m);
ofs_file_c& operator<<(ofs_file_c& _file, const matrix34_c& _m);
ofs_file_c& operator<<(ofs_file_c& _file, const matrix44_c& _m);
