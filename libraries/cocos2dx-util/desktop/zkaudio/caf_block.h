#pragma once
// Decoded sounds as in-memory CAF files: a 68-byte big-endian header ("caff", "desc" with the
// rate, "lpcm", 16 bits, the channel count; "data" with its size and an edit count of 1), then
// interleaved signed 16-bit little-endian samples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zkutil {

const size_t kCafHeaderBytes = 68;

struct CafInfo {
    double sampleRate = 0;
    int channels = 0;
    size_t frames = 0;
};

// A CAF block holding the samples.
std::vector<unsigned char> makeCafBlock(const int16_t* samples, size_t frames, int channels, double sampleRate);
// Reads the header back; false for a block that is not one of ours.
bool readCafHeader(const std::vector<unsigned char>& block, CafInfo* info);
// One sample of a block (frame-major, interleaved).
inline int16_t cafSample(const unsigned char* block, size_t index)
{
    const unsigned char* p = block + kCafHeaderBytes + 2 * index;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Whether the bytes begin with an Ogg stream whose three Vorbis header packets read cleanly
// (checked with libvorbis before stb_vorbis sees the data).
bool vorbisHeadersValid(const unsigned char* data, size_t size);

// The layout of an Ogg Vorbis file held in memory, read from its headers and its last page
// without decoding the audio; false when the headers are damaged.
struct VorbisInfo {
    int channels = 0;
    int sampleRate = 0;
    size_t frames = 0;
};
bool readVorbisInfo(const unsigned char* data, size_t size, VorbisInfo* info);

// Decodes a whole Ogg Vorbis file held in memory into a CAF block; false (nothing allocated)
// when the headers are damaged or the decoder fails.
bool decodeOggToCaf(const unsigned char* data, size_t size, std::vector<unsigned char>* block);

}  // namespace zkutil
