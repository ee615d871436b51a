// Matrix products, 4×4 inverse, slerp and vector transforms of the math
// library against Eigen and GLM on the same data. Every benchmark iteration
// is one operation on the next element of a working set that fits in the
// first-level cache, so the reported time is nanoseconds per operation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "foundation/random.h"

#if __has_include(<eigen3/Eigen/Dense>)
#include <eigen3/Eigen/Dense>
#include <eigen3/Eigen/Geometry>
#define VELMORA_BENCH_EIGEN 1
#endif

#if __has_include(<glm/glm.hpp>)
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#define VELMORA_BENCH_GLM 1
#endif

namespace {

constexpr std::size_t set_size = 256;
constexpr std::size_t set_mask = set_size - 1;

// The same operands for every library: well-conditioned transforms
// (rotation, scale, translation), unit quaternions and points.
struct data_set_t
{
  std::vector<matrix44_c> matrices44;
  std::vector<matrix34_c> matrices34;
  std::vector<quaternion_c> quaternions;
  std::vector<vector3_c> points3;
  std::vector<vector4_c> points4;

  data_set_t()
  {
    random_c random(2026);
    for (std::size_t i = 0; i < set_size; ++i) {
      const euler_c angles(random.GetFloat(-3, 3), random.GetFloat(-1.5f, 1.5f), random.GetFloat(-3, 3));
      matrix44_c rotation, translation, scale;
      rotation.SetRotation(angles);
      translation.SetTranslation({random.GetFloat(-100, 100), random.GetFloat(-100, 100), random.GetFloat(-100, 100), 1});
      scale.SetScale({random.GetFloat(0.5f, 2), random.GetFloat(0.5f, 2), random.GetFloat(0.5f, 2), 1});
      matrices44.push_back(scale * rotation * translation);
      matrix34_c m34;
      m34.SetRotation(angles);
      m34.GetTranslation() = {random.GetFloat(-100, 100), random.GetFloat(-100, 100), random.GetFloat(-100, 100)};
      matrices34.push_back(m34);
      quaternions.push_back(quaternion_c().SetRotation(
          {random.GetFloat(-1, 1), random.GetFloat(-1, 1), random.GetFloat(0.1f, 1)}, random.GetFloat(-3, 3)));
      points3.push_back({random.GetFloat(-10, 10), random.GetFloat(-10, 10), random.GetFloat(-10, 10)});
      points4.push_back({points3.back().x, points3.back().y, points3.back().z, 1});
    }
  }
};

const data_set_t& Data()
{
  static const data_set_t data;
  return data;
}

// Velmora, through the routines chosen at first use (SSE on this machine).

void VelmoraMatrix44Product(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<matrix44_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].SetProduct(d.matrices44[i], d.matrices44[(i + 1) & set_mask]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraMatrix44Product);

void VelmoraMatrix34Product(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<matrix34_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].SetProduct(d.matrices34[i], d.matrices34[(i + 1) & set_mask]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraMatrix34Product);

void VelmoraMatrix44Inverse(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<matrix44_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].SetInverse(d.matrices44[i]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraMatrix44Inverse);

void VelmoraSlerp(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<quaternion_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].Slerp(d.quaternions[i], d.quaternions[(i + 1) & set_mask], 0.3f);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraSlerp);

void VelmoraVector3ByMatrix34(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<vector3_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].SetProduct(d.points3[i], d.matrices34[i]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraVector3ByMatrix34);

void VelmoraVector4ByMatrix44(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<vector4_c> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].SetProduct(d.points4[i], d.matrices44[i]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(VelmoraVector4ByMatrix44);

// The two forms called directly, for the record of what the choice gains.

template <const math_routines_t& (*routines)()>
void Matrix44ProductForm(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<matrix44_c> out(set_size);
  const math_product_t product = routines().matrix44_by_matrix44;
  std::size_t i = 0;
  for (auto _ : _state) {
    product(out[i].GetData(), d.matrices44[i].GetData(), d.matrices44[(i + 1) & set_mask].GetData());
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(Matrix44ProductForm<GetX87MathRoutines>)->Name("VelmoraX87Matrix44Product");
BENCHMARK(Matrix44ProductForm<GetSseMathRoutines>)->Name("VelmoraSseMatrix44Product");

template <const math_routines_t& (*routines)()>
void Matrix44InverseForm(benchmark::State& _state)
{
  const data_set_t& d = Data();
  std::vector<matrix44_c> out(set_size);
  const math_inverse_t inverse = routines().matrix44_inverse;
  std::size_t i = 0;
  for (auto _ : _state) {
    inverse(out[i].GetData(), d.matrices44[i].GetData());
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(Matrix44InverseForm<GetX87MathRoutines>)->Name("VelmoraX87Matrix44Inverse");
BENCHMARK(Matrix44InverseForm<GetSseMathRoutines>)->Name("VelmoraSseMatrix44Inverse");

#if VELMORA_BENCH_EIGEN

// Eigen with the same elements (row-major storage, row vectors).
using eigen_matrix44_t = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using eigen_row4_t = Eigen::RowVector4f;

struct eigen_data_t
{
  std::vector<eigen_matrix44_t, Eigen::aligned_allocator<eigen_matrix44_t>> matrices44;
  std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> affine;
  std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> quaternions;
  std::vector<Eigen::Vector3f> points3;
  std::vector<eigen_row4_t, Eigen::aligned_allocator<eigen_row4_t>> points4;

  eigen_data_t()
  {
    const data_set_t& d = Data();
    for (std::size_t i = 0; i < set_size; ++i) {
      eigen_matrix44_t m;
      std::memcpy(m.data(), d.matrices44[i].GetData(), sizeof(float) * 16);
      matrices44.push_back(m);
      // The same transformation in Eigen's column-vector convention.
      Eigen::Affine3f a = Eigen::Affine3f::Identity();
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.linear()(r, c) = d.matrices34[i].m[c][r];
      for (int r = 0; r < 3; ++r) a.translation()(r) = d.matrices34[i].m[3][r];
      affine.push_back(a);
      const quaternion_c& q = d.quaternions[i];
      quaternions.emplace_back(q.w, q.x, q.y, q.z);
      points3.emplace_back(d.points3[i].x, d.points3[i].y, d.points3[i].z);
      points4.emplace_back(d.points4[i].x, d.points4[i].y, d.points4[i].z, d.points4[i].w);
    }
  }
};

const eigen_data_t& EigenData()
{
  static const eigen_data_t data;
  return data;
}

void EigenMatrix44Product(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<eigen_matrix44_t, Eigen::aligned_allocator<eigen_matrix44_t>> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].noalias() = d.matrices44[i] * d.matrices44[(i + 1) & set_mask];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenMatrix44Product);

void EigenAffineProduct(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.affine[(i + 1) & set_mask] * d.affine[i];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenAffineProduct);

void EigenMatrix44Inverse(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<eigen_matrix44_t, Eigen::aligned_allocator<eigen_matrix44_t>> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.matrices44[i].inverse();
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenMatrix44Inverse);

void EigenSlerp(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.quaternions[i].slerp(0.3f, d.quaternions[(i + 1) & set_mask]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenSlerp);

void EigenVector3ByAffine(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<Eigen::Vector3f> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.affine[i] * d.points3[i];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenVector3ByAffine);

void EigenVector4ByMatrix44(benchmark::State& _state)
{
  const eigen_data_t& d = EigenData();
  std::vector<eigen_row4_t, Eigen::aligned_allocator<eigen_row4_t>> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i].noalias() = d.points4[i] * d.matrices44[i];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(EigenVector4ByMatrix44);

#endif

#if VELMORA_BENCH_GLM

// GLM stores columns: our rows copied in become its columns, so its matrix is
// the transpose of ours. Our v·M is then glm's M * v, and our A·B is glm's
// B * A: the same arithmetic on the same numbers.
struct glm_data_t
{
  std::vector<glm::mat4> matrices44;
  std::vector<glm::quat> quaternions;
  std::vector<glm::vec4> points4;

  glm_data_t()
  {
    const data_set_t& d = Data();
    for (std::size_t i = 0; i < set_size; ++i) {
      glm::mat4 m;
      std::memcpy(&m[0][0], d.matrices44[i].GetData(), sizeof(float) * 16);
      matrices44.push_back(m);
      const quaternion_c& q = d.quaternions[i];
      quaternions.emplace_back(q.w, q.x, q.y, q.z);
      points4.emplace_back(d.points4[i].x, d.points4[i].y, d.points4[i].z, d.points4[i].w);
    }
  }
};

const glm_data_t& GlmData()
{
  static const glm_data_t data;
  return data;
}

void GlmMatrix44Product(benchmark::State& _state)
{
  const glm_data_t& d = GlmData();
  std::vector<glm::mat4> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.matrices44[(i + 1) & set_mask] * d.matrices44[i];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(GlmMatrix44Product);

void GlmMatrix44Inverse(benchmark::State& _state)
{
  const glm_data_t& d = GlmData();
  std::vector<glm::mat4> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = glm::inverse(d.matrices44[i]);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(GlmMatrix44Inverse);

void GlmSlerp(benchmark::State& _state)
{
  const glm_data_t& d = GlmData();
  std::vector<glm::quat> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = glm::slerp(d.quaternions[i], d.quaternions[(i + 1) & set_mask], 0.3f);
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(GlmSlerp);

void GlmVector4ByMatrix44(benchmark::State& _state)
{
  const glm_data_t& d = GlmData();
  std::vector<glm::vec4> out(set_size);
  std::size_t i = 0;
  for (auto _ : _state) {
    out[i] = d.matrices44[i] * d.points4[i];
    benchmark::DoNotOptimize(out[i]);
    i = (i + 1) & set_mask;
  }
}
BENCHMARK(GlmVector4ByMatrix44);

#endif

} // namespace
