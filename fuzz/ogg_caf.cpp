// Sound file bytes through the Ogg Vorbis decoder into a CAF block, and any bytes through the
// CAF header reader: a failure is a clean false, a success a block whose header reads back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zkaudio/caf_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> block;
    if (zkutil::decodeOggToCaf(data, size, &block)) {
        zkutil::CafInfo info;
        if (!zkutil::readCafHeader(block, &info) ||
            block.size() != zkutil::kCafHeaderBytes + info.frames * static_cast<size_t>(info.channels) * 2) {
            __builtin_trap();
        }
    }
    zkutil::CafInfo any;
    std::vector<unsigned char> raw(data, data + size);
    if (zkutil::readCafHeader(raw, &any) && zkutil::kCafHeaderBytes + any.frames * any.channels * 2 > raw.size()) {
        __builtin_trap();
    }
    return 0;
}
