// Reading every entry of a pack archive of about 50 MB through the pack
// reader, against zlib's one-call uncompress of the same streams held in
// memory: the reader's cost over bare inflation (file reads in chunks,
// directory walks) is the ratio of the two times.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/zrp_access.h"

namespace {

// Builds one archive on first use and times two ways of inflating its entries. The constructor of
// archive_t compresses the entries in memory and writes them to a temporary file; both benchmarks
// share that one instance through Archive(). One opens and loads each entry by name from the file,
// the other inflates the same streams from memory. Both report unpacked bytes, so their
// throughputs compare directly.
constexpr int entry_count = 84;
constexpr uint entry_size = 1 << 20;

struct archive_t {
  std::filesystem::path folder;
  std::filesystem::path path;
  std::vector<std::string> names;
  std::vector<std::vector<uint8>> packed;
  uint64 unpacked_total = 0;
  uint64 archive_size = 0;

  archive_t() {
    // The process id keeps two runs at the same time apart, as the destructor removes the whole
    // folder.
    folder = std::filesystem::temp_directory_path() / ("velmora-bench-zrp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    path = folder / "data.zrp";

    // Text-like bytes from a small alphabet: deflate packs them to about half.
    std::mt19937 random(11);
    std::vector<uint8> data(entry_size);
    for (int i = 0; i < entry_count; ++i) {
      // Sixteen letters, 'a' to 'p', carry 4 bits per byte. The generator runs on from entry to
      // entry, and its fixed seed repeats the same data in each run.
      for (uint8& byte : data) byte = uint8('a' + random() % 16);
      // The size goes in as the room in the stream and comes back as the length written, to which
      // the stream is then cut.
      uLongf size = compressBound(entry_size);
      std::vector<uint8> stream(size);
      if (compress2(stream.data(), &size, data.data(), entry_size, 6) != Z_OK) throw std::runtime_error("compress2");
      stream.resize(size);
      packed.push_back(std::move(stream));
      names.push_back("data\\bench\\entry" + std::to_string(i) + ".bin");
      unpacked_total += entry_size;
    }
    Write();
  }

  ~archive_t() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  static void Put32(std::vector<uint8>& _bytes, uint32 _value) {
    for (int i = 0; i < 4; ++i) _bytes.push_back(uint8(_value >> (8 * i)));
  }

  // Lays out a 16-byte header, the directory, then the streams in directory order. The record of
  // "data\bench\entry0.bin" takes 16 + 21 + 1 = 38 bytes. The sizes are summed first because the
  // header and the first data offset need them.
  void Write() {
    uint32 directory_size = 0;
    for (const std::string& name : names) directory_size += uint32(16 + name.size() + 1);
    uint32 data_offset = 16 + directory_size;
    archive_size = data_offset;
    for (const auto& stream : packed) archive_size += stream.size();
    std::vector<uint8> head = {'Z', 'R', 'P', '4'};
    Put32(head, uint32(archive_size));
    Put32(head, directory_size);
    Put32(head, uint32(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      Put32(head, uint32(16 + names[i].size() + 1));
      Put32(head, entry_size);
      Put32(head, uint32(packed[i].size()));
      // The offset counts from the start of the file, not from the end of the directory.
      Put32(head, data_offset);
      head.insert(head.end(), names[i].begin(), names[i].end());
      head.push_back(0);
      data_offset += uint32(packed[i].size());
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    for (const auto& stream : packed) file.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    if (!file) throw std::runtime_error("cannot write the benchmark archive");
  }
};

// Both benchmarks call this before their timed loops, so building the archive is not measured.
const archive_t& Archive() {
  static const archive_t archive;
  return archive;
}

void BM_ZrpReadAll(benchmark::State& _state) {
  const archive_t& archive = Archive();
  zrp_access_c access(archive.path.string().c_str(), nullptr);
  std::vector<uint8> buffer(entry_size);
  for (auto _ : _state) {
    for (const std::string& name : archive.names) {
      const std::unique_ptr<input_file_c> file = access.Open(name.c_str());
      benchmark::DoNotOptimize(file->Load(buffer.data(), file->GetSize()));
    }
    benchmark::ClobberMemory();
  }
  _state.SetBytesProcessed(int64(_state.iterations() * archive.unpacked_total));
  _state.counters["archive_MB"] = double(archive.archive_size) / 1e6;
}
BENCHMARK(BM_ZrpReadAll)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& _state) {
  const archive_t& archive = Archive();
  std::vector<uint8> buffer(entry_size);
  for (auto _ : _state) {
    for (const auto& stream : archive.packed) {
      // Set anew for each stream: uncompress reads it as the room in the buffer and overwrites it
      // with the unpacked length.
      uLongf size = entry_size;
      if (uncompress(buffer.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) {
        _state.SkipWithError("uncompress failed");
        return;
      }
      benchmark::DoNotOptimize(size);
    }
    benchmark::ClobberMemory();
  }
  _state.SetBytesProcessed(int64(_state.iterations() * archive.unpacked_total));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

} // namespace
