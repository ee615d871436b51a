#pragma once

// Movie files laid out byte by byte, for the shapes no muxer writes: a few
// bytes that declare far more than they hold (sample counts without sample
// tables, indexes of chunks that are not there), packets too small for what
// the demuxer keeps of each, and sound in one huge chunk. Each writer keeps
// the file as small as its shape allows. The game reads AVI files only:
// the MP4 and Matroska shapes are files it must refuse unread.

#include "foundation/types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora_test {

// --- MP4 (QuickTime)

// A track of an MP4 file: its kind ("vide" or "soun") and the sample count
// its tables declare, each sample of a constant size, all in one chunk:
// no table of sizes at all.
struct mp4_track_t {
  const char* handler = "vide";
  uint32 samples = 1;
  uint32 sample_size = 1;
  // Runs of its sample-to-chunk table: the first gives the one chunk its
  // samples, the others name chunks past it.
  uint32 chunk_runs = 1;
  // Entries of its edit list, each covering the whole track (none: no
  // edit list).
  uint32 edits = 0;
};

// An MP4 file of these tracks (pictures of 32 x 32 in Motion JPEG), with
// _data_bytes of sample data ahead of the header.
std::string MakeMp4(const std::vector<mp4_track_t>& _tracks, uint32 _data_bytes = 16);
// An MP4 file of _tracks picture tracks without samples, followed by a
// fragment of a track run for each, declaring _run_samples samples of
// _sample_size bytes each (the track's default) with no table of them.
std::string MakeFragmentedMp4(int _tracks, uint32 _run_samples, uint32 _sample_size);
// An MP4 file whose movie header carries _count metadata key boxes, each
// declaring _keys keys in a few bytes.
std::string MakeMp4WithKeys(int _count, uint32 _keys);
// An MP4 file of one picture track whose fragments' defaults name _count
// tracks.
std::string MakeMp4WithTrackDefaults(uint32 _count);
// An MP4 file whose movie holds sample descriptions nested _levels deep,
// each in the picture entry of the one around it.
std::string MakeMp4WithNestedDescriptions(int _levels);
// An MP4 file whose movie header is compressed (zlib): inside, these
// tracks.
std::string MakeCompressedMp4(const std::vector<mp4_track_t>& _tracks);

// --- Matroska

struct matroska_blocks_t {
  // Blocks of the picture track, all at time 0, after the headers of these
  // sound tracks (8 kHz 16-bit PCM, no sound blocks).
  uint32 blocks = 1;
  int sound_tracks = 1;
  // Frames a block holds (1: no lacing; up to 256, fixed-size lacing), and
  // the bytes of each.
  int frames = 1;
  int frame_bytes = 1;
  // Cue points before the first cluster, each naming the cluster at that
  // place of the picture track.
  uint32 cues = 0;
  uint64 cue_place = 0;
  // Simple tags before the first cluster, each naming one short value.
  uint32 tags = 0;
};
// The picture track is MPEG-4 part 2 without its decoder's set-up, so
// FFmpeg's look at the streams never learns its picture from it (it reads
// on to learn it).
bool WriteMatroskaBlocks(const std::filesystem::path& _path, const matroska_blocks_t& _layout);

// --- AVI

struct avi_layout_t {
  // Sound tracks of 8 kHz mono 8-bit PCM after the 16 x 16 picture track
  // of uncompressed frames.
  int sound_tracks = 1;
  // The pictures a second.
  uint32 picture_rate = 25;
  // The sound of the first sound track, in one chunk, ahead of the one
  // picture or after it.
  uint32 sound_bytes = 8000;
  bool sound_first = true;
  // What each sound track's entry in the index (idx1) says of its chunk's
  // size (0: the truth).
  uint32 declared_sound_bytes = 0;
  // The chunk id those entries give (null: the track's own, "01wb"). A
  // reader reckons the stream from its first two characters, whatever they
  // are: "1'" is ('1' - '0') * 10 + ('\'' - '0'), the first sound track.
  const char* sound_entry_id = nullptr;
  // Further entries in the index, each naming the picture's chunk again.
  uint32 extra_entries = 0;
  // Without an index (idx1), FFmpeg reads the chunks as they come: a sound
  // chunk is one packet then, however long.
  bool index = true;
  // The chunks after the data instead, where there is no OpenDML index:
  // their ids one after the other, four characters each (null: the index
  // alone, when there is one). Each idx1 is the index, the last one saying
  // of the sound's size what the layout declares and those before it the
  // truth; each "idx0" an idx1 of no entry; each LIST an empty list of
  // INFO; any other an empty chunk.
  const char* index_chunks = nullptr;
  // An OpenDML index of the picture track (indx) whose _super_entries
  // entries all name one standard index of _standard_entries entries,
  // each naming _standard_entry_bytes of the picture's chunk.
  uint32 super_entries = 0;
  uint32 standard_entries = 0;
  uint32 standard_entry_bytes = 1;
  // An index after the data (idx1) beside the OpenDML index, as many
  // muxers write it for older readers: both name the same chunks.
  bool idx1_beside_odml = false;
  // The index of indexes names its standard index a terabyte further on,
  // past the file's end (a file cut short): no reader reads it to its end.
  bool standard_index_past_the_end = false;
  // Indexes of indexes in the picture's header, one after the other,
  // whose entries each run on to the file's end over the bytes after it.
  uint32 indexes_to_the_end = 0;
  // The OpenDML index stands in a list of this type ("INFO", "ncdt")
  // after the streams' lists rather than in the picture's (null: there).
  const char* odml_index_list = nullptr;
  // The picture's stream header a byte longer, an odd size: a reader that
  // steps over it without its pad byte reads on from another place.
  bool odd_picture_header = false;
  // The main header (avih) a byte longer, an odd size, and unpadded: a
  // reader that steps over it without its pad byte reads on through the
  // streams' lists; one that pads it reads on from a byte further, a chunk
  // that runs past the file's end, and nothing after it.
  bool odd_main_header = false;
  // The standard index counts its chunks' places from a terabyte on, past
  // the file's end.
  bool standard_base_past_the_end = false;
  // The entries the standard index declares, where more than it holds (0:
  // those it holds): they run on over the chunks after it.
  uint32 standard_entries_declared = 0;
  // Each sound track's entry in the index names a place of its own, a
  // byte after the one before (else all name the one sound chunk).
  bool sound_entries_apart = false;
  // Empty chunks (JUNK) in the header's list, after the streams' lists.
  uint32 junk_chunks = 0;
  // Bytes that are no chunk at the start of the data, ahead of the chunks
  // (a reader without an index looks past them byte by byte).
  uint32 junk_bytes = 0;
  // Picture chunks of one byte after the data's chunks, each in the index
  // when there is one.
  uint32 tiny_pictures = 0;
  // Empty picture chunks at the start of the data, each in the index when
  // there is one: each a frame's time (a 25th of a second) with nothing
  // to show.
  uint32 empty_pictures = 0;
};
bool WriteAvi(const std::filesystem::path& _path, const avi_layout_t& _layout);
// Both kinds of index, as many muxers write them: an OpenDML index of the
// picture's chunk, and an idx1 of every chunk beside it.
avi_layout_t AviWithBothIndexes();

// Writes the bytes as the file; false when it cannot.
bool WriteBytes(const std::filesystem::path& _path, const std::string& _bytes);

} // namespace velmora_test
