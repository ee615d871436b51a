#pragma once

#include "foundation/types.h"

#include <cstddef>

// What opening an Ogg Vorbis image makes libvorbis take, read before
// vorbisfile sees the image. libvorbis unpacks a stream's setup header
// with plain malloc: a codebook of 2^24 entries costs a dozen bytes of
// header and 16 MiB of memory, and its decoder sorts a book's codewords on
// the stack.
//
// Walks the three headers of every Vorbis stream in the image (each link
// of a chained file, since vorbisfile reads them all as it opens one),
// without a block that grows with what they declare, and returns the bytes
// libvorbis would take for them once the image has played through,
// generously counted: for each link its unpacked headers with its books
// ready to decode (libvorbis keeps them so once the link played), and the
// decoder once, for the link that needs the most (vorbisfile decodes one
// link at a time). Throws file_error_c (cause 12, "Invalid file data" with
// what is wrong) naming _path for an image whose pages vorbisfile could
// read otherwise than the walk does, a header whose structure libvorbis
// would refuse, a codebook of more entries than its decoder can sort, or
// more links than vorbisfile can find without running out of stack. A
// stream whose headers the image cuts short is left to vorbisfile:
// libvorbis never sees a packet that does not end.
uint64 MeasureVorbisImage(const uint8* _data, size_t _size, const char* _path);
