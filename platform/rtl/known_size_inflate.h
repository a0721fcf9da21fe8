// Inflating a whole zlib stream whose inflated size is known in advance, with libdeflate, which
// does that in about a third of zlib's time but cannot stream and says less about what is wrong.
// It also decodes a stream that uses the unused codeword of an incomplete Huffman code, which
// zlib refuses as a data error. So it is given only the vendor's signed bytes, made by zlib's
// deflate, on which the two agree; any other download is inflated by zlib alone.
#pragma once

#include <cstddef>
#include <cstdint>

// True when in holds a whole zlib stream that inflates to exactly size bytes, now in out; the
// bytes after its trailer are ignored. False for anything else, with out's content unspecified:
// the caller inflates with zlib to learn what it is. A stream with another header than zlib's
// usual one (a smaller window, a preset dictionary) is always left to zlib.
bool InflateKnownSize(const uint8_t* in, size_t inSize, uint8_t* out, size_t size);
