// Loads every LightWave object of the LWO2 format in a model folder
// (VELMORA_LWO_MODELS, or the one Debian's assimp-testmodels installs)
// through the object reader and, where it is built in, through Assimp, both
// from memory. Faces of more than three corners are split into fans of
// triangles first (patches become faces), with their surface tags and
// per-corner map entries following them, so that both readers make the
// same triangles: the reader passes such faces over.
//
// One benchmark per file runs both readers alternately in every iteration
// and reports the median processor time of each (the thread's, so that the
// waits of a loaded machine stay out), the triangles each made, and the
// heap bytes each held at peak during one load and still held after it
// (a counting operator new, support/allocation_counter.h). Every layer of a
// file is read, each through its own call as the program reads them; the
// file is copied into memory once per load on both sides. Assimp runs
// without post-processing steps: its LWO importer computes the smoothed
// normals itself, as the reader does. floor_ratio is the least peak_ratio
// the reader could have on the file: what it returns, made while the
// caller still holds the file's bytes, over Assimp's peak. The program
// closes with a table of ours, Assimp's and the goal for every file.
//
// With VELMORA_LWO_DIGEST naming an output file, a benchmark "LWO2/digest"
// is added that writes one line per file: a hash of everything the reader
// made of every layer (each vertex and index word as stored, the object as
// the GEOM chunk writes it, the log, the file error's cause), for the file
// as installed, with its faces split, and, for files up to 10 KB, with each
// byte after the form type set to 0xFF and to 0x00 in turn. Two builds of
// the reader that make the same lines give the same output.

#include "bench/support/peer_summary.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "scene_bench_support.h"
#include "scenefiles/lightwave_readers.h"
#include "support/allocation_counter.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

using scene_bench::model_file_t;

// The goals the reader is held to against Assimp.
constexpr double speed_goal = 1.5;
constexpr double peak_goal = 1.0;

// ---- Splitting faces into triangles -------------------------------------

uint32_t Tag(const char* _letters)
{
  return uint32_t(uint8_t(_letters[0])) << 24 | uint32_t(uint8_t(_letters[1])) << 16 |
         uint32_t(uint8_t(_letters[2])) << 8 | uint32_t(uint8_t(_letters[3]));
}

struct malformed_t {};

// A big-endian cursor over one chunk body; reading past the end throws.
class cursor_c {
public:
  cursor_c(const std::string& _bytes, size_t _begin, size_t _end) : bytes(_bytes), at(_begin), end(_end) {}

  bool AtEnd() const { return at >= end; }
  size_t GetOffset() const { return at; }
  uint32_t ReadU(int _size)
  {
    if (end - at < size_t(_size)) throw malformed_t();
    uint32_t value = 0;
    for (int i = 0; i < _size; ++i) value = value << 8 | uint8_t(bytes[at++]);
    return value;
  }
  uint32_t ReadVX()
  {
    if (at < end && uint8_t(bytes[at]) == 0xFF) return ReadU(4) & 0x00FFFFFFu;
    return ReadU(2);
  }
  std::string ReadRaw(size_t _count)
  {
    if (end - at < _count) throw malformed_t();
    at += _count;
    return bytes.substr(at - _count, _count);
  }
  // A string with its NUL and pad byte, as stored.
  std::string ReadString()
  {
    const size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos || nul >= end) throw malformed_t();
    size_t length = nul - at + 1;
    length += length & 1;
    return ReadRaw(std::min(length, end - at));
  }

private:
  const std::string& bytes;
  size_t at;
  size_t end;
};

void WriteU(std::string& _out, uint32_t _value, int _size)
{
  for (int i = _size - 1; i >= 0; --i) _out.push_back(char(_value >> (8 * i)));
}

void WriteVX(std::string& _out, uint32_t _index)
{
  if (_index < 0xFF00) WriteU(_out, _index, 2);
  else WriteU(_out, 0xFF000000u | _index, 4);
}

struct face_t {
  uint32_t flags = 0;
  std::vector<uint32_t> points;
};

// The faces of one layer after the split, and where each face read went.
struct layer_faces_t {
  std::vector<face_t> faces;
  // [face read] = (first face made, faces made)
  std::vector<std::pair<uint32_t, uint32_t>> made;
};

std::string SplitPolygons(cursor_c& _in, layer_faces_t& _layer)
{
  std::string out;
  WriteU(out, Tag("FACE"), 4);
  while (!_in.AtEnd()) {
    const uint32_t word = _in.ReadU(2);
    face_t face;
    face.flags = word & 0xFC00;
    for (uint32_t i = 0, count = word & 0x03FF; i < count; ++i) face.points.push_back(_in.ReadVX());
    const uint32_t first = uint32_t(_layer.faces.size());
    if (face.points.size() <= 3) {
      _layer.faces.push_back(face);
    } else {
      for (size_t i = 1; i + 1 < face.points.size(); ++i)
        _layer.faces.push_back({face.flags, {face.points[0], face.points[i], face.points[i + 1]}});
    }
    _layer.made.emplace_back(first, uint32_t(_layer.faces.size()) - first);
    for (uint32_t f = first; f < _layer.faces.size(); ++f) {
      const face_t& made = _layer.faces[f];
      WriteU(out, made.flags | uint32_t(made.points.size()), 2);
      for (uint32_t point : made.points) WriteVX(out, point);
    }
  }
  return out;
}

std::string SplitPolygonTags(cursor_c& _in, const layer_faces_t& _layer)
{
  std::string out;
  WriteU(out, _in.ReadU(4), 4);
  while (!_in.AtEnd()) {
    const uint32_t face = _in.ReadVX();
    const uint32_t tag = _in.ReadU(2);
    if (face >= _layer.made.size()) {
      WriteVX(out, face);
      WriteU(out, tag, 2);
      continue;
    }
    const auto [first, count] = _layer.made[face];
    for (uint32_t f = first; f < first + count; ++f) {
      WriteVX(out, f);
      WriteU(out, tag, 2);
    }
  }
  return out;
}

std::string SplitCornerMap(cursor_c& _in, const layer_faces_t& _layer)
{
  std::string out;
  WriteU(out, _in.ReadU(4), 4);
  const uint32_t dimension = _in.ReadU(2);
  WriteU(out, dimension, 2);
  out += _in.ReadString();
  while (!_in.AtEnd()) {
    const uint32_t point = _in.ReadVX();
    const uint32_t face = _in.ReadVX();
    const std::string values = _in.ReadRaw(4 * size_t(dimension));
    if (face >= _layer.made.size()) {
      WriteVX(out, point);
      WriteVX(out, face);
      out += values;
      continue;
    }
    const auto [first, count] = _layer.made[face];
    for (uint32_t f = first; f < first + count; ++f) {
      const std::vector<uint32_t>& points = _layer.faces[f].points;
      if (std::find(points.begin(), points.end(), point) == points.end()) continue;
      WriteVX(out, point);
      WriteVX(out, f);
      out += values;
    }
  }
  return out;
}

// The file with every face split; the file as it is when it does not parse.
std::string SplitFaces(const std::string& _file)
{
  if (_file.size() < 12 || _file.compare(0, 4, "FORM") != 0 || _file.compare(8, 4, "LWO2") != 0) return _file;
  try {
    std::string body = "LWO2";
    layer_faces_t layer;
    bool faces = false;
    size_t at = 12;
    while (at + 8 <= _file.size()) {
      cursor_c header(_file, at, at + 8);
      const uint32_t tag = header.ReadU(4);
      const uint32_t size = header.ReadU(4);
      const size_t end = at + 8 + size;
      if (end > _file.size()) break;
      cursor_c in(_file, at + 8, end);
      std::string chunk;
      if (tag == Tag("LAYR")) {
        layer = layer_faces_t();
        chunk = _file.substr(at + 8, size);
      } else if (tag == Tag("POLS")) {
        const uint32_t type = in.ReadU(4);
        faces = type == Tag("FACE") || type == Tag("PTCH");
        chunk = faces ? SplitPolygons(in, layer) : _file.substr(at + 8, size);
      } else if (tag == Tag("PTAG") && faces) {
        chunk = SplitPolygonTags(in, layer);
      } else if (tag == Tag("VMAD") && faces) {
        chunk = SplitCornerMap(in, layer);
      } else {
        chunk = _file.substr(at + 8, size);
      }
      WriteU(body, tag, 4);
      WriteU(body, uint32_t(chunk.size()), 4);
      body += chunk;
      if (chunk.size() & 1) body.push_back('\0');
      at = end + (size & 1);
    }
    std::string file = "FORM";
    WriteU(file, uint32_t(body.size()), 4);
    return file + body;
  } catch (const malformed_t&) {
    return _file;
  }
}

// The layer numbers of the file's LAYR chunks; layer 0 when it has none.
std::vector<int> FindLayers(const std::string& _file)
{
  std::set<int> layers;
  for (size_t at = 12; at + 10 <= _file.size();) {
    cursor_c header(_file, at, at + 10);
    const uint32_t tag = header.ReadU(4);
    const uint32_t size = header.ReadU(4);
    if (tag == Tag("LAYR") && size >= 2) layers.insert(int(header.ReadU(2)));
    at += 8 + size + (size & 1);
  }
  if (layers.empty()) layers.insert(0);
  return {layers.begin(), layers.end()};
}

// ---- Loading ------------------------------------------------------------

struct lwo_file_t {
  std::string name;
  std::string path;  // where the memory reader serves it
  std::string bytes;
  std::vector<int> layers;
};

const std::vector<lwo_file_t>& Files()
{
  static const std::vector<lwo_file_t> files = [] {
    std::vector<lwo_file_t> found;
    for (model_file_t& model : scene_bench::FindModels("VELMORA_LWO_MODELS", [](const model_file_t& _model) {
           return _model.bytes.size() >= 12 && _model.bytes.compare(0, 4, "FORM") == 0 &&
                  _model.bytes.compare(8, 4, "LWO2") == 0;
         })) {
      lwo_file_t file;
      file.name = model.name;
      file.path = "objects\\model" + std::to_string(found.size()) + ".lwo";
      file.bytes = SplitFaces(model.bytes);
      file.layers = FindLayers(file.bytes);
      found.push_back(std::move(file));
    }
    return found;
  }();
  return files;
}

struct loaded_t {
  std::vector<std::unique_ptr<geom_object_c>> objects;
  size_t triangles = 0;
  bool failed = false;
};

loaded_t LoadOurs(const lwo_file_t& _file)
{
  loaded_t loaded;
  try {
    ifs_file_c file(_file.path.c_str());
    for (int layer : _file.layers) {
      file.Seek(0, 0);
      loaded.objects.emplace_back(geom_object_c::Read(file, nullptr, layer));
      if (loaded.objects.back() != nullptr) loaded.triangles += scene_bench::CountTriangles(*loaded.objects.back());
    }
  } catch (const file_error_c&) {
    loaded.failed = true;
  }
  return loaded;
}

#if VELMORA_BENCH_ASSIMP
// The scene stays the importer's until the holder goes.
struct assimp_loaded_t {
  Assimp::Importer* importer = nullptr;
  size_t triangles = 0;
  bool failed = false;

  assimp_loaded_t(Assimp::Importer& _importer) : importer(&_importer) {}
  assimp_loaded_t(assimp_loaded_t&& _other) noexcept
      : importer(_other.importer), triangles(_other.triangles), failed(_other.failed)
  {
    _other.importer = nullptr;
  }
  ~assimp_loaded_t()
  {
    if (importer != nullptr) importer->FreeScene();
  }
};

assimp_loaded_t LoadAssimp(Assimp::Importer& _importer, const lwo_file_t& _file)
{
  assimp_loaded_t loaded(_importer);
  const aiScene* scene = _importer.ReadFileFromMemory(_file.bytes.data(), _file.bytes.size(), 0, "lwo");
  loaded.failed = scene == nullptr;
  if (scene != nullptr)
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f)
        loaded.triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3 ? 1 : 0;
  return loaded;
}
#endif

double Median(std::vector<double> _values)
{
  if (_values.empty()) return 0.0;
  std::nth_element(_values.begin(), _values.begin() + _values.size() / 2, _values.end());
  return _values[_values.size() / 2];
}

double ThreadMicroseconds()
{
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// The processor time of the thread (user and system, page faults included):
// on a loaded machine the time the thread waited for a core is left out.
template <typename load_t>
double TimeMicroseconds(load_t&& _load)
{
  const double start = ThreadMicroseconds();
  benchmark::DoNotOptimize(_load());
  return ThreadMicroseconds() - start;
}

// Triangles and heap use of one load of each file: the largest peak, the
// sum of what the loads still held as they returned.
struct heap_figures_t {
  size_t triangles = 0;
  size_t peak = 0;
  size_t held = 0;
  size_t allocations = 0;
  bool failed = false;

  void Report(benchmark::State& _state, const std::string& _side) const
  {
    _state.counters[_side + "_tris"] = double(triangles);
    _state.counters[_side + "_peak_B"] = double(peak);
    _state.counters[_side + "_held_B"] = double(held);
    _state.counters[_side + "_allocs"] = double(allocations);
    _state.counters[_side + "_failed"] = failed ? 1.0 : 0.0;
  }
};

template <typename load_t>
heap_figures_t MeasureLoads(const std::vector<const lwo_file_t*>& _files, load_t&& _load)
{
  heap_figures_t figures;
  for (const lwo_file_t* file : _files) {
    const bench_memory::usage_t usage = bench_memory::Measure([&] {
      auto loaded = _load(*file);
      figures.triangles += loaded.triangles;
      figures.failed = figures.failed || loaded.failed;
      return loaded;
    });
    figures.peak = std::max(figures.peak, usage.peak);
    figures.held += usage.held;
    figures.allocations += usage.allocations;
  }
  return figures;
}

// Both readers over the files, alternating which goes first.
void CompareLoads(benchmark::State& _state, std::vector<const lwo_file_t*> _files, std::string _name)
{
  static const bool registered = (RegisterLightWaveReaders(), true);
  (void)registered;
  static velmora_test::memory_reader_c reader;
  for (const lwo_file_t* file : _files) reader.AddFile(file->path, file->bytes);
#if VELMORA_BENCH_ASSIMP
  Assimp::Importer importer;
#endif

  // One untimed load of each file for the counts and the heap figures.
  const heap_figures_t ours = MeasureLoads(_files, [&](const lwo_file_t& _file) {
    loaded_t loaded = LoadOurs(_file);
    reader.calls.clear();
    return loaded;
  });
  ours.Report(_state, "ours");
#if VELMORA_BENCH_ASSIMP
  const heap_figures_t assimp =
      MeasureLoads(_files, [&](const lwo_file_t& _file) { return LoadAssimp(importer, _file); });
  assimp.Report(_state, "assimp");
  _state.counters["peak_ratio"] = assimp.peak > 0 ? double(ours.peak) / double(assimp.peak) : 0.0;
  // The least peak the reader can have: what it returns for the file's
  // layers is built while the caller still holds the file's bytes.
  if (_files.size() == 1 && assimp.peak > 0)
    _state.counters["floor_ratio"] = double(ours.held + _files[0]->bytes.size()) / double(assimp.peak);
#endif

  std::vector<double> ours_times, assimp_times;
  bool ours_first = true;
  for (auto _ : _state) {
    double ours_time = 0.0;
    // Timed only where the peer is built in.
    [[maybe_unused]] double assimp_time = 0.0;
    auto run_ours = [&] {
      for (const lwo_file_t* file : _files) ours_time += TimeMicroseconds([&] { return LoadOurs(*file); });
      reader.calls.clear();
    };
#if VELMORA_BENCH_ASSIMP
    auto run_assimp = [&] {
      for (const lwo_file_t* file : _files)
        assimp_time += TimeMicroseconds([&] { return LoadAssimp(importer, *file); });
    };
    if (ours_first) {
      run_ours();
      run_assimp();
    } else {
      run_assimp();
      run_ours();
    }
    assimp_times.push_back(assimp_time);
#else
    run_ours();
#endif
    ours_times.push_back(ours_time);
    ours_first = !ours_first;
  }
  const double ours_median = Median(ours_times);
  _state.counters["ours_us"] = ours_median;
  _state.counters["ours_B_per_tri"] = ours.triangles > 0 ? double(ours.peak) / double(ours.triangles) : 0.0;
#if VELMORA_BENCH_ASSIMP
  const double assimp_median = Median(assimp_times);
  _state.counters["assimp_us"] = assimp_median;
  _state.counters["speed_x"] = ours_median > 0.0 ? assimp_median / ours_median : 0.0;
  // The table at the end: times in microseconds, peaks in bytes, each
  // ratio above 1 when ours is better.
  peer_summary::table_c& table = peer_summary::Table();
  const std::string time_row = _name + " time (Assimp)";
  const std::string peak_row = _name + " peak heap (Assimp)";
  table.Describe(time_row, "us", speed_goal);
  table.Describe(peak_row, "B", 1.0 / peak_goal);
  table.Record(time_row, peer_summary::side_e::ours, ours_median, double(_state.iterations()));
  table.Record(time_row, peer_summary::side_e::peer, assimp_median, double(_state.iterations()));
  table.Record(peak_row, peer_summary::side_e::ours, double(ours.peak), double(_state.iterations()));
  table.Record(peak_row, peer_summary::side_e::peer, double(assimp.peak), double(_state.iterations()));
#else
  (void)_name;
#endif
}

// ---- Output digest --------------------------------------------------------

class digest_c {
public:
  void Add(const void* _data, size_t _size)
  {
    const auto* bytes = static_cast<const uint8_t*>(_data);
    for (size_t i = 0; i < _size; ++i) value = (value ^ bytes[i]) * 0x100000001B3ull;
  }
  template <typename value_t>
  void AddValue(const value_t& _value)
  {
    Add(&_value, sizeof(_value));
  }
  void AddText(const std::string& _text)
  {
    AddValue(_text.size());
    Add(_text.data(), _text.size());
  }
  uint64_t Get() const { return value; }

private:
  uint64_t value = 0xCBF29CE484222325ull;
};

void AddObject(digest_c& _digest, geom_object_c& _object)
{
  for (int m = 0; m < _object.GetMeshCount(); ++m) {
    const geometry_def_c& geometry = _object.GetMesh(m)->GetGeometry();
    _digest.AddText(geometry.GetKey().GetData());
    _digest.AddValue(geometry.weld);
    for (const auto& set : geometry.primitive_sets) {
      const int per = set->GetIndicesPerPrimitive();
      _digest.AddValue(per);
      _digest.AddValue(set->vertices.size());
      _digest.Add(set->vertices.data(), set->vertices.size() * sizeof(vertex_t));
      const size_t indices = set->GetIndices() == nullptr ? 0 : size_t(set->GetPrimitiveCount(per)) * size_t(per);
      _digest.AddValue(indices);
      if (indices > 0) _digest.Add(set->GetIndices(), indices * sizeof(uint32_t));
    }
  }
  ofs_file_c written;
  _object.Write(written);
  _digest.Add(written.GetData(), written.GetSize());
}

// Every layer of the file as LoadOurs reads them, with a renderer that
// keeps the log.
uint64_t DigestLoad(velmora_test::memory_reader_c& _reader, const std::string& _bytes)
{
  static const std::string path = "objects\\digest.lwo";
  _reader.AddFile(path, _bytes);
  digest_c digest;
  velmora_test::recording_renderer_c renderer;
  try {
    ifs_file_c file(path.c_str());
    for (int layer : FindLayers(_bytes)) {
      file.Seek(0, 0);
      std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, &renderer, layer));
      digest.AddValue(layer);
      digest.AddValue(object != nullptr);
      if (object != nullptr) AddObject(digest, *object);
    }
  } catch (const file_error_c& _error) {
    digest.AddValue(int(_error.GetCause()));
  }
  digest.AddText(renderer.GetLog().GetStdString());
  _reader.calls.clear();
  return digest.Get();
}

void WriteDigests(benchmark::State& _state)
{
  static const bool registered = (RegisterLightWaveReaders(), true);
  (void)registered;
  static velmora_test::memory_reader_c reader;
  for (auto _ : _state) {
    FILE* out = std::fopen(std::getenv("VELMORA_LWO_DIGEST"), "w");
    if (out == nullptr) {
      _state.SkipWithError("cannot write the digest file");
      return;
    }
    for (model_file_t& model : scene_bench::FindModels("VELMORA_LWO_MODELS", [](const model_file_t& _model) {
           return _model.bytes.size() >= 12 && _model.bytes.compare(0, 4, "FORM") == 0 &&
                  _model.bytes.compare(8, 4, "LWO2") == 0;
         })) {
      const uint64_t whole = DigestLoad(reader, model.bytes);
      const uint64_t split = DigestLoad(reader, SplitFaces(model.bytes));
      digest_c damaged;
      if (model.bytes.size() <= 10240)
        for (size_t at = 12; at < model.bytes.size(); ++at)
          for (char value : {'\xFF', '\0'}) {
            std::string bytes = model.bytes;
            bytes[at] = value;
            damaged.AddValue(DigestLoad(reader, bytes));
          }
      std::fprintf(out, "%016llx %016llx %016llx %s\n", (unsigned long long)whole, (unsigned long long)split,
                   (unsigned long long)damaged.Get(), model.name.c_str());
    }
    std::fclose(out);
  }
}

const bool registered = [] {
  benchmark::AddCustomContext("lwo_goal", "speed_x (Assimp time / ours) >= " + std::to_string(speed_goal) +
                                              ", peak_ratio (our peak heap / Assimp's) <= " +
                                              std::to_string(peak_goal));
  std::vector<const lwo_file_t*> all;
  for (const lwo_file_t& file : Files()) {
    all.push_back(&file);
    benchmark::RegisterBenchmark(("LWO2/" + file.name).c_str(), CompareLoads, std::vector<const lwo_file_t*>{&file},
                                 file.name)
        ->Unit(benchmark::kMicrosecond);
  }
  if (!all.empty())
    benchmark::RegisterBenchmark("LWO2/all files", CompareLoads, all, std::string("all files"))
        ->Unit(benchmark::kMicrosecond);
  if (std::getenv("VELMORA_LWO_DIGEST") != nullptr)
    benchmark::RegisterBenchmark("LWO2/digest", WriteDigests)->Iterations(1)->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
