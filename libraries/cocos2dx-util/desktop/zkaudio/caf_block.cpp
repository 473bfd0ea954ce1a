/*
 * Turns Ogg Vorbis bytes into PCM blocks that carry their own layout, and checks both forms.
 * decodeOggToCaf and readVorbisInfo first pass the data through vorbisHeadersValid, which uses
 * libogg and libvorbis, and go on to stb_vorbis when that succeeds. The first decodes everything
 * and wraps it with makeCafBlock; the second reads just the layout, so a caller can judge the
 * decoded size beforehand. readCafHeader accepts the layout that makeCafBlock writes, so the two
 * must be changed together.
 */
#include "zkaudio/caf_block.h"

#define STB_VORBIS_HEADER_ONLY
#include <ogg/ogg.h>
#include <stb/stb_vorbis.h>
#include <vorbis/codec.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace zkutil {

namespace {

// Highest byte first: 32 in 8 bytes is seven zeros and then 0x20.
void putBE(unsigned char* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
    }
}

uint64_t getBE(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

std::vector<unsigned char> makeCafBlock(const int16_t* samples, size_t frames, int channels, double sampleRate)
{
    const size_t count = frames * static_cast<size_t>(channels);
    std::vector<unsigned char> block(kCafHeaderBytes + count * 2);
    unsigned char* h = block.data();
    std::memcpy(h, "caff", 4);
    putBE(h + 4, 1, 2);
    putBE(h + 6, 0, 2);
    std::memcpy(h + 8, "desc", 4);
    putBE(h + 12, 32, 8);
    uint64_t rateBits = 0;
    // The double's bits are copied into an integer so that putBE can write them in big-endian
    // order on any host.
    std::memcpy(&rateBits, &sampleRate, 8);
    putBE(h + 20, rateBits, 8);
    std::memcpy(h + 28, "lpcm", 4);
    // The format flags: 2 marks little-endian integer samples, which is how the loop below writes
    // them although the header is big-endian.
    putBE(h + 32, 2, 4);
    putBE(h + 36, static_cast<uint64_t>(2 * channels), 4);
    putBE(h + 40, 1, 4);
    putBE(h + 44, static_cast<uint64_t>(channels), 4);
    putBE(h + 48, 16, 4);
    std::memcpy(h + 52, "data", 4);
    // The chunk size counts the 4-byte edit count as well: 100 stereo frames are 200 samples, so 4
    // + 400 = 404.
    putBE(h + 56, (4 + count * 2) & 0xffffffffULL, 8);
    putBE(h + 64, 1, 4);
    unsigned char* out = h + kCafHeaderBytes;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        out[2 * i] = static_cast<unsigned char>(v & 0xff);
        out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    return block;
}

bool readCafHeader(const std::vector<unsigned char>& block, CafInfo* info)
{
    if (block.size() < kCafHeaderBytes) {
        return false;
    }
    const unsigned char* h = block.data();
    if (std::memcmp(h, "caff", 4) != 0 || std::memcmp(h + 8, "desc", 4) != 0 || std::memcmp(h + 28, "lpcm", 4) != 0 ||
        std::memcmp(h + 52, "data", 4) != 0 || getBE(h + 48, 4) != 16) {
        return false;
    }
    const uint64_t channels = getBE(h + 44, 4);
    const uint64_t dataBytes = getBE(h + 56, 8);
    // The order matters: zero channels are refused before the division, and a size under 4 before
    // the subtraction could wrap. With 404 bytes in stereo, 400 divides by 4 into 100 frames, and
    // the block must hold at least 468 bytes. Extra bytes at the end are accepted.
    if (channels < 1 || channels > 8 || dataBytes < 4 || (dataBytes - 4) % (2 * channels) != 0 ||
        kCafHeaderBytes + (dataBytes - 4) > block.size()) {
        return false;
    }
    const uint64_t rateBits = getBE(h + 20, 8);
    double rate = 0;
    std::memcpy(&rate, &rateBits, 8);
    // Written as a negation so that NaN is refused too. info is filled after the last check, so a
    // failure leaves it untouched.
    if (!(rate > 0) || rate > 1e6) {
        return false;
    }
    info->sampleRate = rate;
    info->channels = static_cast<int>(channels);
    info->frames = static_cast<size_t>((dataBytes - 4) / (2 * channels));
    return true;
}

bool vorbisHeadersValid(const unsigned char* data, size_t size)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    if (!buffer) {
        ogg_sync_clear(&sync);
        return false;
    }
    std::memcpy(buffer, data, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    ogg_stream_state stream;
    bool streamOpen = false;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    int headers = 0;
    bool failed = false;
    ogg_page page;
    // Header packets may span pages, so pages are fed in until three headers are read. Running out
    // of pages, or losing sync, ends the loop with fewer than three, which counts as invalid.
    while (!failed && headers < 3 && ogg_sync_pageout(&sync, &page) == 1) {
        if (!streamOpen) {
            // The first page decides which logical stream is followed; pages with another serial
            // number are refused by ogg_stream_pagein and skipped.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) {
            continue;  // a page of another stream
        }
        ogg_packet packet;
        int got;
        // 0 means the packet needs another page; a negative value means a gap in the data, which
        // fails the check.
        while (!failed && headers < 3 && (got = ogg_stream_packetout(&stream, &packet)) != 0) {
            failed = got < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) != 0;
            headers += failed ? 0 : 1;
        }
    }
    const bool valid = !failed && headers == 3 && info.channels >= 1 && info.rate >= 1;
    // The stream state is uninitialised until the first page arrives, so it may be cleared only
    // after that.
    if (streamOpen) {
        ogg_stream_clear(&stream);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    return valid;
}

bool readVorbisInfo(const unsigned char* data, size_t size, VorbisInfo* info)
{
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX) || !vorbisHeadersValid(data, size)) {
        return false;
    }
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
    if (!v) {
        return false;
    }
    const stb_vorbis_info about = stb_vorbis_get_info(v);
    // Counted per channel, so this is the number of frames, whatever the channel count.
    const unsigned int frames = stb_vorbis_stream_length_in_samples(v);
    stb_vorbis_close(v);
    if (about.channels < 1 || about.sample_rate < 1) {
        return false;
    }
    info->channels = about.channels;
    info->sampleRate = static_cast<int>(about.sample_rate);
    info->frames = frames;
    return true;
}

bool decodeOggToCaf(const unsigned char* data, size_t size, std::vector<unsigned char>* block)
{
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    // The decoder trusts its stream's setup: a damaged one is refused before it gets there.
    if (!vorbisHeadersValid(data, size)) {
        return false;
    }
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(data, static_cast<int>(size), &channels, &rate, &samples);
    if (frames < 0 || !samples || channels < 1) {
        // The decoder allocates the samples with malloc, hence free, which also accepts null.
        // *block is not touched on failure.
        std::free(samples);
        return false;
    }
    *block = makeCafBlock(samples, static_cast<size_t>(frames), channels, rate);
    std::free(samples);
    return true;
}

}  // namespace zkutil
