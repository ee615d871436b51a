// Matrix products, 4×4 inverse, slerp and vector transforms of the math
// library against Eigen and GLM on the same data. Every benchmark iteration
// is one operation on the next element of a working set that fits in the
// first-level cache, so the reported time is nanoseconds per operation; the
// array benchmarks transform the whole set of points by one matrix per
// iteration and report the time per vector ("per_vector"), to be read
// against EigenVector3ByAffine (one vector per call) and the Eigen loop.
//
// After the runs a table sets each of our rows beside its peer: both CPU
// times (the median over the repetitions when there are several) and the
// speed ratio peer/ours (above 1: ours is faster) against its goal. For a
// figure to rely on, interleave repetitions:
//   bench_math --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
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
      m34.SetTranslationPart({random.GetFloat(-100, 100), random.GetFloat(-100, 100), random.GetFloat(-100, 100)});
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

// Registers a benchmark that runs one operation per iteration on the elements
// _i and _j = _i + 1 of the working set, writing into a result of the set's
// size.
template <class result_t, class operation_t>
void Add(const char* _name, operation_t _operation)
{
  benchmark::RegisterBenchmark(_name, [_operation](benchmark::State& _state) {
    std::vector<result_t> out(set_size);
    std::size_t i = 0;
    for (auto _ : _state) {
      _operation(out[i], i, (i + 1) & set_mask);
      benchmark::DoNotOptimize(out[i]);
      i = (i + 1) & set_mask;
    }
  });
}

// Registers a benchmark that transforms the whole working set of points by
// one matrix per iteration (the next one each time); its counter
// "per_vector" is the time per transformed vector.
template <class result_t, class operation_t>
void AddArray(const char* _name, operation_t _operation, const char* _label = "")
{
  benchmark::RegisterBenchmark(_name, [_operation, _label](benchmark::State& _state) {
    std::vector<result_t> out(set_size);
    std::size_t i = 0;
    for (auto _ : _state) {
      _operation(out, i);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      i = (i + 1) & set_mask;
    }
    _state.counters["per_vector"] = benchmark::Counter(double(_state.iterations()) * double(set_size),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    _state.SetLabel(_label);
  });
}

// Velmora through the routines chosen at first use (SSE on this machine),
// then its two forms called directly, for the record of what the choice gains.
void AddVelmoraBenchmarks()
{
  const data_set_t& d = Data();
  Add<matrix44_c>("VelmoraMatrix44Product", [&d](auto& out, std::size_t i, std::size_t j) {
    out.SetProduct(d.matrices44[i], d.matrices44[j]);
  });
  Add<matrix34_c>("VelmoraMatrix34Product", [&d](auto& out, std::size_t i, std::size_t j) {
    out.SetProduct(d.matrices34[i], d.matrices34[j]);
  });
  Add<matrix44_c>("VelmoraMatrix44Inverse", [&d](auto& out, std::size_t i, std::size_t) {
    out.SetInverse(d.matrices44[i]);
  });
  Add<quaternion_c>("VelmoraSlerp", [&d](auto& out, std::size_t i, std::size_t j) {
    out.Slerp(d.quaternions[i], d.quaternions[j], 0.3f);
  });
  Add<vector3_c>("VelmoraVector3ByMatrix34", [&d](auto& out, std::size_t i, std::size_t) {
    out.SetProduct(d.points3[i], d.matrices34[i]);
  });
  AddArray<vector3_c>("VelmoraVector3ArrayByMatrix34", [&d](auto& out, std::size_t i) {
    TransformVectors(out.data(), d.points3.data(), set_size, d.matrices34[i]);
  }, "goal: per_vector <= EigenVector3ByAffine");
  Add<vector4_c>("VelmoraVector4ByMatrix44", [&d](auto& out, std::size_t i, std::size_t) {
    out.SetProduct(d.points4[i], d.matrices44[i]);
  });
  const std::pair<const char*, const math_routines_t*> forms[] = {{"X87", &GetX87MathRoutines()},
                                                                   {"Sse", &GetSseMathRoutines()}};
  for (const auto& [form, routines] : forms) {
    const math_product_t product = routines->matrix44_by_matrix44;
    const math_inverse_t inverse = routines->matrix44_inverse;
    const std::string prefix = std::string("Velmora") + form;
    Add<matrix44_c>((prefix + "Matrix44Product").c_str(), [&d, product](auto& out, std::size_t i, std::size_t j) {
      product(out.GetData(), d.matrices44[i].GetData(), d.matrices44[j].GetData());
    });
    Add<matrix44_c>((prefix + "Matrix44Inverse").c_str(), [&d, inverse](auto& out, std::size_t i, std::size_t) {
      inverse(out.GetData(), d.matrices44[i].GetData());
    });
  }
}

#if VELMORA_BENCH_EIGEN

// Eigen with the same elements (row-major storage, row vectors).
using eigen_matrix44_t = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using eigen_row4_t = Eigen::RowVector4f;

struct eigen_data_t
{
  std::vector<eigen_matrix44_t> matrices44;
  std::vector<Eigen::Affine3f> affine;
  std::vector<Eigen::Quaternionf> quaternions;
  std::vector<Eigen::Vector3f> points3;
  std::vector<eigen_row4_t> points4;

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

void AddEigenBenchmarks()
{
  const eigen_data_t& d = EigenData();
  Add<eigen_matrix44_t>("EigenMatrix44Product", [&d](auto& out, std::size_t i, std::size_t j) {
    out.noalias() = d.matrices44[i] * d.matrices44[j];
  });
  Add<Eigen::Affine3f>("EigenAffineProduct", [&d](auto& out, std::size_t i, std::size_t j) {
    out = d.affine[j] * d.affine[i];
  });
  Add<eigen_matrix44_t>("EigenMatrix44Inverse", [&d](auto& out, std::size_t i, std::size_t) {
    out = d.matrices44[i].inverse();
  });
  Add<Eigen::Quaternionf>("EigenSlerp", [&d](auto& out, std::size_t i, std::size_t j) {
    out = d.quaternions[i].slerp(0.3f, d.quaternions[j]);
  });
  Add<Eigen::Vector3f>("EigenVector3ByAffine", [&d](auto& out, std::size_t i, std::size_t) {
    out = d.affine[i] * d.points3[i];
  });
  AddArray<Eigen::Vector3f>("EigenVector3ArrayByAffine", [&d](auto& out, std::size_t i) {
    const Eigen::Affine3f& affine = d.affine[i];
    for (std::size_t k = 0; k < set_size; ++k) out[k] = affine * d.points3[k];
  });
  Add<eigen_row4_t>("EigenVector4ByMatrix44", [&d](auto& out, std::size_t i, std::size_t) {
    out.noalias() = d.points4[i] * d.matrices44[i];
  });
}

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

void AddGlmBenchmarks()
{
  const glm_data_t& d = GlmData();
  Add<glm::mat4>("GlmMatrix44Product", [&d](auto& out, std::size_t i, std::size_t j) {
    out = d.matrices44[j] * d.matrices44[i];
  });
  Add<glm::mat4>("GlmMatrix44Inverse", [&d](auto& out, std::size_t i, std::size_t) {
    out = glm::inverse(d.matrices44[i]);
  });
  Add<glm::quat>("GlmSlerp", [&d](auto& out, std::size_t i, std::size_t j) {
    out = glm::slerp(d.quaternions[i], d.quaternions[j], 0.3f);
  });
  Add<glm::vec4>("GlmVector4ByMatrix44", [&d](auto& out, std::size_t i, std::size_t) {
    out = d.matrices44[i] * d.points4[i];
  });
}

#endif

// The rows of the comparison: ours, the peer, and the least speed ratio
// peer time / our time that the row should reach.
struct comparison_t
{
  const char* row;
  const char* ours;
  const char* peer;
  double goal;
};

constexpr comparison_t comparisons[] = {
  {"4x4 product vs Eigen", "VelmoraMatrix44Product", "EigenMatrix44Product", 1.0},
  {"4x4 product vs GLM", "VelmoraMatrix44Product", "GlmMatrix44Product", 1.0},
  {"4x4 inverse vs Eigen", "VelmoraMatrix44Inverse", "EigenMatrix44Inverse", 1.0},
  {"4x4 inverse vs GLM", "VelmoraMatrix44Inverse", "GlmMatrix44Inverse", 1.0},
  {"slerp vs Eigen", "VelmoraSlerp", "EigenSlerp", 1.0},
  {"slerp vs GLM", "VelmoraSlerp", "GlmSlerp", 1.0},
  {"vec4 x mat4 vs Eigen", "VelmoraVector4ByMatrix44", "EigenVector4ByMatrix44", 1.0},
  {"vec4 x mat4 vs GLM", "VelmoraVector4ByMatrix44", "GlmVector4ByMatrix44", 1.0},
  {"vec3 x affine vs Eigen", "VelmoraVector3ByMatrix34", "EigenVector3ByAffine", 1.0},
  {"vec3 array x affine vs Eigen", "VelmoraVector3ArrayByMatrix34", "EigenVector3ArrayByAffine", 1.0},
};

// The console output as usual, and the CPU time of every repetition kept by
// benchmark name for the comparison table.
class comparison_reporter_c : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& _runs) override
  {
    ConsoleReporter::ReportRuns(_runs);
    for (const Run& run : _runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration)
        repetitions[name].push_back(run.GetAdjustedCPUTime());
      else if (run.aggregate_name == "median")
        medians[name] = run.GetAdjustedCPUTime();
    }
  }

  void PrintComparisons() const
  {
    std::printf("\n%-30s %12s %12s %8s %6s\n", "row (CPU time, ns)", "ours", "peer", "ratio", "goal");
    for (const comparison_t& c : comparisons) {
      double ours = 0, peer = 0;
      if (!Median(c.ours, ours) || !Median(c.peer, peer)) continue;
      const double ratio = peer / ours;
      std::printf("%-30s %12.3f %12.3f %8.2f %6.2f %s\n", c.row, ours, peer, ratio, c.goal,
                  ratio >= c.goal ? "met" : "NOT MET");
    }
  }

private:
  bool Median(const std::string& _name, double& _time) const
  {
    if (const auto found = repetitions.find(_name); found != repetitions.end() && !found->second.empty()) {
      std::vector<double> times = found->second;
      std::sort(times.begin(), times.end());
      const std::size_t n = times.size();
      _time = n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
      return true;
    }
    if (const auto found = medians.find(_name); found != medians.end()) {
      _time = found->second;
      return true;
    }
    return false;
  }

  std::map<std::string, std::vector<double>> repetitions;
  std::map<std::string, double> medians;
};

const bool registered = [] {
  AddVelmoraBenchmarks();
#if VELMORA_BENCH_EIGEN
  AddEigenBenchmarks();
#endif
#if VELMORA_BENCH_GLM
  AddGlmBenchmarks();
#endif
  return true;
}();

} // namespace

int main(int _argc, char** _argv)
{
  benchmark::Initialize(&_argc, _argv);
  if (benchmark::ReportUnrecognizedArguments(_argc, _argv)) return 1;
  comparison_reporter_c reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintComparisons();
  benchmark::Shutdown();
  return 0;
}
