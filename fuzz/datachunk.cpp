// Feeds arbitrary bytes to the chunk file reader, then walks, reads and rewrites what it accepts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/savegames/datachunk.h"

namespace {

void walk(game::DataChunk* chunk, int depth)
{
    if (chunk->getType() == game::DataChunkType_Data) {
        // Read the payload in the usual mix of shapes until it runs out.
        while (!chunk->hasReadError() && chunk->getReadRemaining() > 0) {
            int i = 0;
            chunk->read(&i, 2);
            std::string s = chunk->readString();
            float f = 0;
            chunk->read(&f);
            bool b = false;
            chunk->read(&b);
            chunk->readInt(1);
        }
        return;
    }
    for (game::DataChunk* child : *chunk) {
        walk(child, depth + 1);
    }
}

}  // namespace

// Wraps the input as the payload of a record with a valid checksum, so that mutations reach
// the container and decompression paths instead of stopping at the checksum. The first byte
// gives the type (bit 0) and the flags (bits 1 and 2: compressed, in parts).
void wrapped(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return;
    }
    std::string record;
    record.push_back(static_cast<char>(data[0] & 1));         // type
    record.push_back(static_cast<char>((data[0] >> 1) & 3));  // flags
    record.append("\x02\x00\x00", 3);                         // id, version
    uint32_t n = static_cast<uint32_t>(size - 1);
    uint32_t crc = game::DataChunk::checksum(data + 1, n);
    for (int i = 0; i < 4; ++i) {
        record.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    record.append(reinterpret_cast<const char*>(data + 1), n);
    for (int i = 0; i < 4; ++i) {
        record.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    }
    std::unique_ptr<game::DataChunk> root(game::DataChunk::fromBytes(record.data(), record.size()));
    if (root) {
        walk(root.get(), 0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wrapped(data, size);
    std::unique_ptr<game::DataChunk> root(game::DataChunk::fromFileData(data, size));
    if (!root) {
        return 0;
    }
    std::string first;
    if (root->toBytes(first)) {
        // What was accepted reads back after writing.
        std::unique_ptr<game::DataChunk> again(game::DataChunk::fromBytes(first.data(), first.size()));
        if (!again) {
            __builtin_trap();
        }
    }
    walk(root.get(), 0);
    return 0;
}
