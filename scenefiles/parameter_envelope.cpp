#include "scenefiles/parameter_envelope.h"

#include "scenefiles/chunk_saver.h"

namespace {

// A key as the block holds it: value, time, the shape byte with three gap
// bytes, then seven floats.
constexpr uint64 stored_key_size = 40;

void WriteBlock(ofs_file_c& _file, const envelope_c& _envelope)
{
  _file << uint(0) << static_cast<uint>(_envelope.keys.size());
  for (const envelope_key_t& key : _envelope.keys)
    _file << key;
  _file << static_cast<uchar>(_envelope.pre_behaviour) << static_cast<uchar>(_envelope.post_behaviour);
}

bool ReadBlock(ifs_file_c& _file, uint _end, envelope_c& _envelope)
{
  // The count is checked against the chunk before anything is allocated.
  const uint64 header = (uint64(_file.GetPosition()) + 3) / 4 * 4;
  if (header + 8 > _end)
    return false;
  uint reserved = 0;
  uint count = 0;
  _file >> reserved >> count;
  if (uint64(_file.GetPosition()) + count * stored_key_size + 2 > _end)
    return false;
  std::vector<envelope_key_t> keys(count);
  for (envelope_key_t& key : keys)
    _file >> key;
  uchar pre = 0;
  uchar post = 0;
  _file >> pre >> post;
  _envelope.keys = std::move(keys);
  _envelope.pre_behaviour = pre;
  _envelope.post_behaviour = post;
  return true;
}

} // namespace

bool ExchangeEnvelopeBlock(CChunkSaver& _saver, envelope_c& _envelope)
{
  if (_saver.GetMode() == CChunkSaver::mode_save) {
    if (ofs_file_c* output = _saver.GetOutput())
      WriteBlock(*output, _envelope);
    return false;
  }
  ifs_file_c* input = _saver.GetInput();
  if (input == nullptr || !_saver.IsFound())
    return false;
  return ReadBlock(*input, _saver.GetChunkEnd(), _envelope);
}
