#pragma once

// Changes to an AVI file's header chunks, for the movie tests: what a
// muxer may put in a header beside the streams (text, a codec's extradata,
// a stream's name), of any size, in a file that otherwise plays.

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora_test {

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& _path);

// Puts _bytes at the end of the first chunk _id of the file's header, or
// of the first list of that type, inside every list that holds it: each of
// their sizes grows by as many (keep the count even). The data's index
// counts from the data's list, which moves along. False when the file has
// no such chunk or cannot be written.
bool GrowFirstChunk(const std::filesystem::path& _path, const char* _id, const std::string& _bytes);

// A chunk: its id, its size and its bytes.
std::string MakeChunk(const char* _id, const std::string& _bytes);

// A plain, playable movie (WriteAvi's) whose header begins with _chunks
// chunks of _bytes of text each, in a list INFO, each under a key of its
// own (four letters, up to 26^4 chunks): FFmpeg's reader reads each into a
// block of its own, looking through those it holds for the key first,
// and converts them all, copying each before it frees the old, once it
// has read the whole header. _after_data: the list stands last in the
// file instead, after the index, where FFmpeg's reader reads it as it
// looks for indexes.
bool WriteAviWithInfoText(const std::filesystem::path& _path, int _chunks, size_t _bytes, bool _after_data = false);

} // namespace velmora_test
