#pragma once
// Plain zlib on a buffer, the yardstick of the savegame and chunk benchmarks.
#include <zlib.h>

#include <string>

namespace benchzlib {

// compress() of plain into packed, which keeps its capacity between calls.
inline void pack(std::string const& plain, std::string* packed)
{
    packed->resize(compressBound(static_cast<uLong>(plain.size())));
    uLongf size = static_cast<uLongf>(packed->size());
    compress(reinterpret_cast<Bytef*>(&(*packed)[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
             static_cast<uLong>(plain.size()));
    packed->resize(size);
}

// uncompress() of packed into unpacked, which must hold the plain size already.
inline void unpack(std::string const& packed, std::string* unpacked)
{
    uLongf size = static_cast<uLongf>(unpacked->size());
    uncompress(reinterpret_cast<Bytef*>(&(*unpacked)[0]), &size, reinterpret_cast<const Bytef*>(packed.data()),
               static_cast<uLong>(packed.size()));
    unpacked->resize(size);
}

}  // namespace benchzlib
