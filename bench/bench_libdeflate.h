#pragma once
// Plain libdeflate on a buffer (zlib streams at zlib's default level 6), the second
// yardstick of the savegame benchmark: the savegame code deflates and inflates through it.
#include <libdeflate.h>

#include <string>

namespace benchlibdeflate {

const int kLevel = 6;

// Compresses plain into packed, which keeps its capacity between calls.
inline void pack(std::string const& plain, std::string* packed)
{
    static libdeflate_compressor* const compressor = libdeflate_alloc_compressor(kLevel);
    packed->resize(libdeflate_zlib_compress_bound(compressor, plain.size()));
    const size_t size = libdeflate_zlib_compress(compressor, plain.data(), plain.size(), &(*packed)[0], packed->size());
    packed->resize(size);
}

// Uncompresses packed into unpacked, which must hold the plain size already.
inline void unpack(std::string const& packed, std::string* unpacked)
{
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    size_t size = 0;
    if (libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(), &(*unpacked)[0], unpacked->size(),
                                   &size) != LIBDEFLATE_SUCCESS) {
        size = 0;
    }
    unpacked->resize(size);
}

}  // namespace benchlibdeflate
