#pragma once

#include "foundation/data_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora_test {

// An unseekable stream over a byte vector, to drive the paths that cannot
// seek back. It records what is written to it; write_limit makes DoWrite
// refuse bytes beyond a total.
class pipe_stream_c : public data_stream_c {
public:
  explicit pipe_stream_c(std::vector<uint8> _bytes, uint32 _extra_flags = 0) : bytes(std::move(_bytes))
  {
    Init(flag_readable | _extra_flags, 0, 0);
  }
  ~pipe_stream_c() override { Close(); }

  std::vector<uint8> written;
  int64 write_limit = -1;
  int64 largest_read = 0; // the most bytes DoRead delivered at once

protected:
  int64 DoRead(void* _buffer, int64 _count) override
  {
    int64 take = DoPeek(_buffer, _count);
    at += size_t(take);
    largest_read = std::max(largest_read, take);
    return take;
  }
  int64 DoPeek(void* _buffer, int64 _count) override
  {
    int64 take = std::min<int64>(_count, int64(bytes.size() - at));
    if (take > 0)
      std::memcpy(_buffer, bytes.data() + at, size_t(take));
    return take;
  }
  int64 DoWrite(const void* _buffer, int64 _count) override
  {
    if (write_limit >= 0)
      _count = std::min<int64>(_count, write_limit - int64(written.size()));
    const uint8* from = static_cast<const uint8*>(_buffer);
    written.insert(written.end(), from, from + _count);
    return _count;
  }
  int64 DoSeek(int64) override { return 0; }

public:
  int64 Control(int _code, void* _pointer, int64 _value) override
  {
    if (_code == control_at_end)
      return at >= bytes.size() ? 1 : 0;
    return data_stream_c::Control(_code, _pointer, _value);
  }

private:
  std::vector<uint8> bytes;
  size_t at = 0;
};

} // namespace velmora_test
