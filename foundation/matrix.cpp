/*
 * Builds, inverts, transposes and compares the 3×3, 3×4 and 4×4 matrices, recovers Euler angles
 * from them and moves all three through text streams and memory files. Vectors are rows multiplied
 * from the left, so a translation sits in the last row. The rotation formulas exist once, as
 * helpers that fill a bare 3×3 block: matrix33_c lets them write its own elements, while the
 * larger matrices build a temporary matrix33_c and take it over through SetLinear, which also
 * resets their remaining elements. Setters return the matrix itself, so calls can be chained.
 */
#include "foundation/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/quaternion.h"

namespace {

using block_t = float[3][3];

void SetIdentityBlock(block_t& _r)
{
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) _r[i][j] = i == j ? 1.0f : 0.0f;
}

// False (and nothing written) for an axis number other than 0, 1 and 2.
bool BuildAxisRotation(block_t& _r, int _axis, float _angle)
{
  if (_axis < 0 || _axis > 2) return false;
  SetIdentityBlock(_r);
  // This also catches -0.0, which SinCos would not answer exactly because it tests for all bits
  // clear.
  if (_angle == 0.0f) return true;
  float s, c;
  SinCos(_angle, s, c);
  // The two axes that turn, in cyclic order, so one set of assignments serves all three rotations.
  // Axis 1 gives a = 2 and b = 0: the sine lands in [2][0] and its negative in [0][2], which is
  // Ry.
  const int a = (_axis + 1) % 3, b = (_axis + 2) % 3;
  // Rx: (0, c, s), (0, -s, c); Ry: (c, 0, -s), (s, 0, c); Rz: (c, s, 0), (-s, c, 0).
  _r[a][a] = c;
  _r[a][b] = s;
  _r[b][a] = -s;
  _r[b][b] = c;
  return true;
}

// Axis-angle (Rodrigues) form for row vectors. The axis may have any non-zero length, since a copy
// of it is normalised; with a zero angle it is not looked at. For the axis (0, 0, 1) the terms
// reduce to c and s in row 0 and -s and c in row 1, the same as Rz.
void BuildVectorRotation(block_t& _r, const vector3_c& _axis, float _angle)
{
  if (_angle == 0.0f) {
    SetIdentityBlock(_r);
    return;
  }
  vector3_c u = _axis;
  u.Normalize();
  float s, c;
  SinCos(_angle, s, c);
  const float k = 1.0f - c;
  _r[0][0] = c + k * u.x * u.x;
  _r[0][1] = k * u.x * u.y + s * u.z;
  _r[0][2] = k * u.x * u.z - s * u.y;
  _r[1][0] = k * u.x * u.y - s * u.z;
  _r[1][1] = c + k * u.y * u.y;
  _r[1][2] = k * u.y * u.z + s * u.x;
  _r[2][0] = k * u.x * u.z + s * u.y;
  _r[2][1] = k * u.y * u.z - s * u.x;
  _r[2][2] = c + k * u.z * u.z;
}

// Rz(bank)·Rx(pitch)·Ry(heading); row 2 is the forward direction.
void BuildEulerRotation(block_t& _r, const euler_c& _angles)
{
  if (_angles.heading == 0.0f && _angles.pitch == 0.0f && _angles.bank == 0.0f) {
    SetIdentityBlock(_r);
    return;
  }
  float sh, ch, sp, cp, sb, cb;
  SinCos(_angles.heading, sh, ch);
  SinCos(_angles.pitch, sp, cp);
  SinCos(_angles.bank, sb, cb);
  _r[0][0] = ch * cb + sh * sp * sb;
  _r[0][1] = sb * cp;
  _r[0][2] = ch * sp * sb - sh * cb;
  _r[1][0] = sh * sp * cb - ch * sb;
  _r[1][1] = cb * cp;
  _r[1][2] = ch * sp * cb + sh * sb;
  _r[2][0] = sh * cp;
  _r[2][1] = -sp;
  _r[2][2] = ch * cp;
}

// The factor 2/|q|² takes the place of normalising, so the quaternion need not have unit length.
// With w = z = 1 and x = y = 0, s is 1 and the first row becomes (0, 1, 0), a quarter turn about
// z.
void BuildQuaternionRotation(block_t& _r, const quaternion_c& _q)
{
  const float s = 2.0f / (_q.w * _q.w + _q.x * _q.x + _q.y * _q.y + _q.z * _q.z);
  // A zero quaternion makes s infinite, as does one so small that its squared length underflows;
  // both mean no rotation. Without this test the products below would be infinity times zero,
  // which is NaN.
  if (s > FLT_MAX) {
    SetIdentityBlock(_r);
    return;
  }
  const float w = _q.w, x = _q.x, y = _q.y, z = _q.z;
  _r[0][0] = 1.0f - s * (y * y + z * z);
  _r[0][1] = s * (x * y + w * z);
  _r[0][2] = s * (x * z - w * y);
  _r[1][0] = s * (x * y - w * z);
  _r[1][1] = 1.0f - s * (x * x + z * z);
  _r[1][2] = s * (y * z + w * x);
  _r[2][0] = s * (x * z + w * y);
  _r[2][1] = s * (y * z - w * x);
  _r[2][2] = 1.0f - s * (x * x + y * y);
}

// Copies nine floats in one go, so the destination rows must be three floats wide and contiguous.
// That holds for the 3×3 and 3×4 matrices, where row 3 of the latter stays as it was, but not for
// the 4×4 matrix.
void CopyBlock(float (*_rows)[3], const block_t& _r)
{
  std::memcpy(_rows, _r, sizeof(block_t));
}

// Adjugate over determinant, expanded along row 0. For a diagonal of 2, 4, 5, c00 is 20, the
// determinant 40 and the first element 20/40 = 0.5. _target must not share storage with _m,
// because source elements are still read after the first results are written; callers pass a local
// block. A zero determinant is not reported: the elements come out non-finite.
void InvertBlock(block_t& _target, const float (*_m)[3])
{
  const float c00 = _m[1][1] * _m[2][2] - _m[2][1] * _m[1][2];
  const float c01 = _m[1][2] * _m[2][0] - _m[2][2] * _m[1][0];
  const float c02 = _m[2][1] * _m[1][0] - _m[1][1] * _m[2][0];
  const float det = _m[0][0] * c00 + _m[0][1] * c01 + _m[0][2] * c02;
  const float r = static_cast<float>(1.0 / det);
  _target[0][0] = c00 * r;
  _target[0][1] = (_m[2][1] * _m[0][2] - _m[0][1] * _m[2][2]) * r;
  _target[0][2] = (_m[0][1] * _m[1][2] - _m[1][1] * _m[0][2]) * r;
  _target[1][0] = c01 * r;
  _target[1][1] = (_m[0][0] * _m[2][2] - _m[2][0] * _m[0][2]) * r;
  _target[1][2] = (_m[1][0] * _m[0][2] - _m[0][0] * _m[1][2]) * r;
  _target[2][0] = c02 * r;
  _target[2][1] = (_m[2][0] * _m[0][1] - _m[0][0] * _m[2][1]) * r;
  _target[2][2] = (_m[0][0] * _m[1][1] - _m[1][0] * _m[0][1]) * r;
}

// The tolerance is absolute. From magnitude 1 upwards neighbouring floats are at least FLT_EPSILON
// apart, so there only identical values pass. The negated comparison makes NaN unequal to
// everything, itself included, and equal infinities also fail because their difference is NaN.
bool ElementsEqual(const float* _a, const float* _b, int _count)
{
  for (int i = 0; i < _count; ++i)
    if (!(std::fabs(_a[i] - _b[i]) < FLT_EPSILON)) return false;
  return true;
}

std::ostream& WriteElements(std::ostream& _stream, const float* _elements, int _count)
{
  for (int i = 0; i < _count; ++i) {
    if (i != 0) _stream << ' ';
    _stream << _elements[i];
  }
  return _stream;
}

// A template so that standard streams and memory files share it. Failure is not checked here: once
// a standard stream has failed, the elements that follow keep their old values, so the caller has
// to test the stream.
template <class stream_t>
stream_t& ReadElements(stream_t& _stream, float* _elements, int _count)
{
  for (int i = 0; i < _count; ++i) _stream >> _elements[i];
  return _stream;
}

ofs_file_c& WriteFloats(ofs_file_c& _file, const float* _elements, int _count)
{
  for (int i = 0; i < _count; ++i) _file << _elements[i];
  return _file;
}

} // namespace

// matrix33_c

bool matrix33_c::operator==(const matrix33_c& _b) const { return ElementsEqual(GetData(), _b.GetData(), 9); }

// The inverse is completed in a local block before anything is stored, so _source may be this
// matrix.
matrix33_c& matrix33_c::SetInverse(const matrix33_c& _source)
{
  block_t inverse;
  InvertBlock(inverse, _source.m);
  CopyBlock(m, inverse);
  return *this;
}

matrix33_c& matrix33_c::SetTransposed(const matrix33_c& _source)
{
  // The copy lets a matrix be transposed onto itself; without it the upper triangle would be
  // overwritten before it is read.
  const matrix33_c source = _source;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = source.m[j][i];
  return *this;
}

// Takes the linear part only and drops the translation row.
matrix33_c& matrix33_c::SetTransposed(const matrix34_c& _source)
{
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = _source.m[j][i];
  return *this;
}

matrix33_c& matrix33_c::SetIdentity()
{
  SetIdentityBlock(m);
  return *this;
}

// A translation of the plane for row vectors (x, y, 1): with _v = (5, 7, 1) the product is (x + 5,
// y + 7, 1). _v.z replaces the corner element, so it has to be 1 for a plain shift.
matrix33_c& matrix33_c::SetTranslation(const vector3_c& _v)
{
  SetIdentityBlock(m);
  m[2][0] = _v.x;
  m[2][1] = _v.y;
  m[2][2] = _v.z;
  return *this;
}

matrix33_c& matrix33_c::SetScale(const vector3_c& _v)
{
  *this = matrix33_c();
  m[0][0] = _v.x;
  m[1][1] = _v.y;
  m[2][2] = _v.z;
  return *this;
}

matrix33_c& matrix33_c::SetRotation(int _axis, float _angle)
{
  // The result is ignored on purpose of the contract: a wrong axis number leaves the matrix
  // unchanged.
  BuildAxisRotation(m, _axis, _angle);
  return *this;
}

matrix33_c& matrix33_c::SetRotation(const vector3_c& _axis, float _angle)
{
  BuildVectorRotation(m, _axis, _angle);
  return *this;
}

matrix33_c& matrix33_c::SetRotation(const euler_c& _angles)
{
  BuildEulerRotation(m, _angles);
  return *this;
}

matrix33_c& matrix33_c::SetRotation(const quaternion_c& _q)
{
  BuildQuaternionRotation(m, _q);
  return *this;
}

// matrix34_c

bool matrix34_c::operator==(const matrix34_c& _b) const { return ElementsEqual(GetData(), _b.GetData(), 12); }

// Inverts p·R + t as p·R⁻¹ - t·R⁻¹. A scale of 2 with a translation of (4, 0, 0) gives a scale of
// 0.5 and a translation of (-2, 0, 0).
matrix34_c& matrix34_c::SetInverse(const matrix34_c& _source)
{
  block_t inverse;
  InvertBlock(inverse, _source.m);
  // All three components are saved first, because the loop below overwrites row 3 while it still
  // needs them when _source is this matrix.
  const float tx = _source.m[3][0], ty = _source.m[3][1], tz = _source.m[3][2];
  CopyBlock(m, inverse);
  for (int j = 0; j < 3; ++j) m[3][j] = -(tx * inverse[0][j] + ty * inverse[1][j] + tz * inverse[2][j]);
  return *this;
}

matrix34_c& matrix34_c::SetIdentity()
{
  *this = matrix34_c();
  for (int i = 0; i < 3; ++i) m[i][i] = 1.0f;
  return *this;
}

matrix34_c& matrix34_c::SetTranslation(const vector3_c& _v)
{
  SetIdentity();
  m[3][0] = _v.x;
  m[3][1] = _v.y;
  m[3][2] = _v.z;
  return *this;
}

matrix34_c& matrix34_c::SetScale(const vector3_c& _v)
{
  *this = matrix34_c();
  m[0][0] = _v.x;
  m[1][1] = _v.y;
  m[2][2] = _v.z;
  return *this;
}

// Replaces the whole matrix, so an earlier translation is lost; set the translation after the
// rotation.
matrix34_c& matrix34_c::SetLinear(const matrix33_c& _linear)
{
  *this = matrix34_c();
  CopyBlock(m, _linear.m);
  return *this;
}

matrix34_c& matrix34_c::SetRotation(int _axis, float _angle)
{
  // The test has to come before SetLinear, which would otherwise replace this matrix with the
  // untouched temporary. This way a wrong axis changes nothing, as in the 3×3 form.
  if (_axis < 0 || _axis > 2) return *this;
  return SetLinear(matrix33_c().SetRotation(_axis, _angle));
}

matrix34_c& matrix34_c::SetRotation(const vector3_c& _axis, float _angle)
{
  return SetLinear(matrix33_c().SetRotation(_axis, _angle));
}

matrix34_c& matrix34_c::SetRotation(const euler_c& _angles)
{
  return SetLinear(matrix33_c().SetRotation(_angles));
}

matrix34_c& matrix34_c::SetRotation(const quaternion_c& _q)
{
  return SetLinear(matrix33_c().SetRotation(_q));
}

// matrix44_c

bool matrix44_c::operator==(const matrix44_c& _b) const { return ElementsEqual(GetData(), _b.GetData(), 16); }

matrix44_c& matrix44_c::SetTransposed(const matrix44_c& _source)
{
  const matrix44_c source = _source;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = source.m[j][i];
  return *this;
}

matrix44_c& matrix44_c::SetIdentity()
{
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
  return *this;
}

// _v.w goes to the corner element and has to be 1 for an ordinary translation.
matrix44_c& matrix44_c::SetTranslation(const vector4_c& _v)
{
  SetIdentity();
  m[3][0] = _v.x;
  m[3][1] = _v.y;
  m[3][2] = _v.z;
  m[3][3] = _v.w;
  return *this;
}

matrix44_c& matrix44_c::SetScale(const vector4_c& _v)
{
  *this = matrix44_c();
  m[0][0] = _v.x;
  m[1][1] = _v.y;
  m[2][2] = _v.z;
  m[3][3] = _v.w;
  return *this;
}

matrix44_c& matrix44_c::SetLinear(const matrix33_c& _linear)
{
  SetIdentity();
  // Row by row, because the rows here are four floats wide: one block copy would put the first
  // element of linear row 1 into column 3 of row 0. Column 3 and row 3 keep their identity values.
  for (int i = 0; i < 3; ++i) std::memcpy(m[i], _linear.m[i], sizeof(_linear.m[i]));
  return *this;
}

matrix44_c& matrix44_c::SetRotation(int _axis, float _angle)
{
  if (_axis < 0 || _axis > 2) return *this;
  return SetLinear(matrix33_c().SetRotation(_axis, _angle));
}

matrix44_c& matrix44_c::SetRotation(const vector3_c& _axis, float _angle)
{
  return SetLinear(matrix33_c().SetRotation(_axis, _angle));
}

matrix44_c& matrix44_c::SetRotation(const euler_c& _angles)
{
  return SetLinear(matrix33_c().SetRotation(_angles));
}

matrix44_c& matrix44_c::SetRotation(const quaternion_c& _q)
{
  return SetLinear(matrix33_c().SetRotation(_q));
}

// Euler angles of a rotation block.

namespace {

// Reverses BuildEulerRotation, where element [2][1] is -sin(pitch), row 2 holds the heading scaled
// by cos(pitch) and column 1 the bank scaled likewise. The block must be a pure rotation, since a
// scale would distort these values. Pitch comes out within ±90°, heading and bank within ±180°.
void AnglesOfBlock(euler_c& _angles, const float (*_m)[3])
{
  // Rounding can push a sine slightly past 1, for which asin would return NaN.
  _angles.pitch = std::asin(std::clamp(-_m[2][1], -1.0f, 1.0f));
  if (1.0f - std::fabs(_m[2][1]) > FLT_EPSILON) {
    // Undoes the cos(pitch) factor; the branch condition keeps it away from a division by zero.
    const float d = 1.0f / std::cos(_angles.pitch);
    _angles.heading = std::acos(std::clamp(d * _m[2][2], -1.0f, 1.0f));
    // acos only yields 0 to 180°, so the sign is taken from sin(heading)·cos(pitch), whose cosine
    // factor is positive here. A heading of -90° has [2][2] = 0 and [2][0] = -1: acos gives 90°,
    // which is then negated.
    if (_m[2][0] < 0.0f) _angles.heading = -_angles.heading;
    _angles.bank = std::atan2(d * _m[0][1], d * _m[1][1]);
  } else {
    // Pitch ±90°: heading and bank turn about the same axis and only their
    // sum (or difference) is known; it goes to the bank. Rows 0 and 1 of the
    // bank column are scaled by cos(pitch) = 0 here, so the bank is read
    // from the first column, which keeps it.
    _angles.heading = 0.0f;
    // With pitch 90°, heading 30° and bank 50° the column holds cos 20° and -sin 20°, so the bank
    // becomes 20°, the difference. At pitch -90° the same angles give their sum, 80°.
    _angles.bank = std::atan2(-_m[1][0], _m[0][0]);
  }
}

} // namespace

euler_c& euler_c::SetRotation(const matrix33_c& _m)
{
  AnglesOfBlock(*this, _m.m);
  return *this;
}

euler_c& euler_c::SetRotation(const matrix34_c& _m)
{
  AnglesOfBlock(*this, _m.m);
  return *this;
}

euler_c& euler_c::SetRotation(const matrix44_c& _m)
{
  // Repacked because AnglesOfBlock steps through rows of three floats.
  const float block[3][3] = {
    {_m.m[0][0], _m.m[0][1], _m.m[0][2]},
    {_m.m[1][0], _m.m[1][1], _m.m[1][2]},
    {_m.m[2][0], _m.m[2][1], _m.m[2][2]},
  };
  AnglesOfBlock(*this, block);
  return *this;
}

// Text forms.

std::ostream& operator<<(std::ostream& _stream, const matrix33_c& _m) { return WriteElements(_stream, _m.GetData(), 9); }
std::ostream& operator<<(std::ostream& _stream, const matrix44_c& _m) { return WriteElements(_stream, _m.GetData(), 16); }

// Written as the full 4×4 form with a fourth column of 0, 0, 0, 1, so the text has 16 numbers and
// can also be read into a matrix44_c.
std::ostream& operator<<(std::ostream& _stream, const matrix34_c& _m)
{
  for (int i = 0; i < 3; ++i) {
    WriteElements(_stream, _m.m[i], 3);
    _stream << " 0 ";
  }
  WriteElements(_stream, _m.m[3], 3);
  return _stream << " 1";
}

std::istream& operator>>(std::istream& _stream, matrix33_c& _m) { return ReadElements(_stream, _m.GetData(), 9); }
std::istream& operator>>(std::istream& _stream, matrix44_c& _m) { return ReadElements(_stream, _m.GetData(), 16); }

std::istream& operator>>(std::istream& _stream, matrix34_c& _m)
{
  for (int i = 0; i < 4; ++i) {
    // The fourth column is read to keep the stream in step and then discarded without being
    // checked.
    float dropped;
    ReadElements(_stream, _m.m[i], 3);
    _stream >> dropped;
  }
  return _stream;
}

// Memory files.

ifs_file_c& operator>>(ifs_file_c& _file, matrix33_c& _m) { return ReadElements(_file, _m.GetData(), 9); }
// Memory files hold just the 12 stored elements, unlike the text form with its 16 numbers.
ifs_file_c& operator>>(ifs_file_c& _file, matrix34_c& _m) { return ReadElements(_file, _m.GetData(), 12); }
ifs_file_c& operator>>(ifs_file_c& _file, matrix44_c& _m) { return ReadElements(_file, _m.GetData(), 16); }
ofs_file_c& operator<<(ofs_file_c& _file, const matrix33_c& _m) { return WriteFloats(_file, _m.GetData(), 9); }
ofs_file_c& operator<<(ofs_file_c& _file, const matrix34_c& _m) { return WriteFloats(_file, _m.GetData(), 12); }
ofs_file_c& operator<<(ofs_file_c& _file, const matrix44_c& _m) { return WriteFloats(_file, _m.GetData(), 16); }
