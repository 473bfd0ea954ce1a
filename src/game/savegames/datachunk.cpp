#include "game/savegames/datachunk.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/place_pool.h"

namespace game {

namespace {

const char kMagic[4] = {'Z', 'K', 'S', 'V'};
const uint32_t kChecksumSeed = 0xEDB88320u;
// type, flags, id, version, stored size
const size_t kHeaderSize = 1 + 1 + 2 + 1 + 4;
const size_t kChecksumSize = 4;
// Payloads are standard zlib streams at zlib's default level, made and read by libdeflate.
const int kDeflateLevel = 6;
// Decompression first tries a buffer of this size or of a generous ratio of the stream; what
// does not fit that is tried once more with a buffer of the limit.
const size_t kInflateStart = 1024 * 1024;
const size_t kInflateGuess = 32;
// Deflate cannot expand a stream by more than about 1032:1.
const size_t kInflateRatio = 1040;
// Upper bound of all decompressed bytes of one tree; real files stay far below.
const size_t kInflateBudget = 128u * 1024 * 1024;
// Containers nest a few levels deep; anything deeper is a corrupt file.
const int kMaxDepth = 64;

// Counts the chunk trees read: a stream kept by a save serves no save after a read.
std::atomic<uint64_t> g_treesRead{0};

// Parts of `partSize` bytes that `size` bytes make, the last one shorter.
size_t partCountOf(size_t size, size_t partSize)
{
    return size / partSize + (size % partSize != 0 ? 1 : 0);
}

uint32_t readU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void setError(std::string* error, std::string const& message)
{
    if (error) {
        *error = message;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void DataChunkPayload::assign(const char* data, size_t size)
{
    if (m_viewed) {
        m_data = m_inline;
        m_capacity = kInlineSize;
        m_viewed = false;
    }
    if (size > m_capacity) {
        char* bigger = static_cast<char*>(std::malloc(size));
        if (!bigger) {
            throw std::bad_alloc();
        }
        freeHeld();
        m_data = bigger;
        m_capacity = size;
    }
    if (size > 0) {
        std::memcpy(m_data, data, size);
    }
    m_size = size;
    m_read = 0;
}

void DataChunkPayload::adopt(char* data, size_t size, size_t capacity)
{
    freeHeld();
    m_viewed = false;
    if (data) {
        m_data = data;
        m_size = size;
        m_capacity = capacity;
    } else {
        m_data = m_inline;
        m_size = 0;
        m_capacity = kInlineSize;
    }
    m_read = 0;
}

void DataChunkPayload::view(const char* data, size_t size)
{
    freeHeld();
    // Never written through: any write first copies the bytes (grow).
    m_data = const_cast<char*>(data);
    m_size = size;
    m_capacity = size;
    m_viewed = true;
    m_read = 0;
}

void DataChunkPayload::grow(size_t size)
{
    const size_t capacity = std::max<size_t>({m_size + size, 2 * m_capacity, 64});
    const bool copy = m_data == m_inline || m_viewed;
    char* bigger = static_cast<char*>(copy ? std::malloc(capacity) : std::realloc(m_data, capacity));
    if (!bigger) {
        throw std::bad_alloc();
    }
    if (copy && m_size > 0) {
        std::memcpy(bigger, m_data, m_size);
    }
    m_data = bigger;
    m_capacity = capacity;
    m_viewed = false;
}

namespace {

// The stream buffer of a chunk's text streams: without a buffer of its own, every character
// goes to or comes from the payload, so that text and direct reads share the get position.
class PayloadStreamBuffer : public std::streambuf {
public:
    explicit PayloadStreamBuffer(DataChunkPayload& payload) : m_payload(payload) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        m_payload.append(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n > 0) {
            m_payload.append(s, static_cast<size_t>(n));
        }
        return n;
    }
    int_type underflow() override
    {
        return m_payload.remaining() > 0 ? traits_type::to_int_type(m_payload.bytes()[m_payload.readPos()])
                                         : traits_type::eof();
    }
    int_type uflow() override
    {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_payload.skip(1);
        }
        return c;
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        const size_t count = std::min(m_payload.remaining(), static_cast<size_t>(std::max<std::streamsize>(n, 0)));
        m_payload.take(s, count);
        return static_cast<std::streamsize>(count);
    }
    std::streamsize showmanyc() override
    {
        return m_payload.remaining() > 0 ? static_cast<std::streamsize>(m_payload.remaining()) : -1;
    }
    int_type pbackfail(int_type c) override
    {
        const size_t pos = m_payload.readPos();
        if (pos == 0) {
            return traits_type::eof();
        }
        const char before = m_payload.bytes()[pos - 1];
        if (!traits_type::eq_int_type(c, traits_type::eof()) && traits_type::to_char_type(c) != before) {
            return traits_type::eof();
        }
        m_payload.seekRead(pos - 1);
        return traits_type::to_int_type(before);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in) || (which & std::ios_base::out)) {
            return pos_type(off_type(-1));
        }
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? static_cast<off_type>(m_payload.readPos())
                                                          : static_cast<off_type>(m_payload.size());
        const off_type target = base + off;
        if (target < 0 || !m_payload.seekRead(static_cast<size_t>(target))) {
            return pos_type(off_type(-1));
        }
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    DataChunkPayload& m_payload;
};

}  // namespace

struct DataChunk::TextStreams {
    explicit TextStreams(DataChunkPayload& payload) : buffer(payload), in(&buffer), out(&buffer) {}
    PayloadStreamBuffer buffer;
    std::istream in;
    std::ostream out;
};

// A buffer from std::malloc, never cleared first: deflate and inflate fill it, and records
// are put together in it through plain copies as it grows by doubling.
struct detail::ChunkRecordBuffer {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    ChunkRecordBuffer() = default;
    ChunkRecordBuffer(const ChunkRecordBuffer&) = delete;
    ChunkRecordBuffer& operator=(const ChunkRecordBuffer&) = delete;
    ~ChunkRecordBuffer() { std::free(data); }

    void reserve(size_t wanted)
    {
        if (wanted <= capacity) {
            return;
        }
        char* bigger = static_cast<char*>(std::realloc(data, wanted));
        if (!bigger) {
            throw std::bad_alloc();
        }
        data = bigger;
        capacity = wanted;
    }
    // `n` more bytes at the end, to be filled in.
    char* extend(size_t n)
    {
        if (capacity - size < n) {
            reserve(std::max(size + n, 2 * capacity));
        }
        char* at = data + size;
        size += n;
        return at;
    }
    void append(const char* bytes, size_t n)
    {
        if (n > 0) {
            std::memcpy(extend(n), bytes, n);
        }
    }
    // Room for `wanted` bytes; the old contents are dropped.
    void allocate(size_t wanted)
    {
        std::free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
        reserve(wanted);
    }
    // Hands the buffer over; this one is empty afterwards.
    char* release()
    {
        char* out = data;
        data = nullptr;
        size = 0;
        capacity = 0;
        return out;
    }
};

namespace {

using detail::ChunkRecordBuffer;

// Compressors and decompressors that no thread holds, for the next thread that needs one: a
// new one costs a save more than its records (allocated and its tables first touched), and
// the game saves and loads on threads that come and go.
class CodecPool {
public:
    CodecPool() = default;
    CodecPool(const CodecPool&) = delete;
    CodecPool& operator=(const CodecPool&) = delete;

    // Never destroyed: a thread may end, and give its codecs back, after the statics are gone.
    static CodecPool& get()
    {
        static CodecPool* const pool = new CodecPool();
        return *pool;
    }

    // One kept, else a new one; null when it cannot be made.
    libdeflate_compressor* takeCompressor()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_compressors.empty()) {
                libdeflate_compressor* c = m_compressors.back();
                m_compressors.pop_back();
                return c;
            }
        }
        return libdeflate_alloc_compressor(kDeflateLevel);
    }
    libdeflate_decompressor* takeDecompressor()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_decompressors.empty()) {
                libdeflate_decompressor* d = m_decompressors.back();
                m_decompressors.pop_back();
                return d;
            }
        }
        return libdeflate_alloc_decompressor();
    }
    void give(libdeflate_compressor* c, libdeflate_decompressor* d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (c) {
            m_compressors.push_back(c);
        }
        if (d) {
            m_decompressors.push_back(d);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<libdeflate_compressor*> m_compressors;
    std::vector<libdeflate_decompressor*> m_decompressors;
};

// The compressor and the decompressor of this thread, taken from the pool on first use and
// given back when the thread ends.
class ThreadCodecs {
public:
    ThreadCodecs() : m_pool(CodecPool::get()) {}
    ~ThreadCodecs() { m_pool.give(m_compressor, m_decompressor); }
    ThreadCodecs(const ThreadCodecs&) = delete;
    ThreadCodecs& operator=(const ThreadCodecs&) = delete;

    static ThreadCodecs& get()
    {
        thread_local ThreadCodecs codecs;
        return codecs;
    }

    // Null when it cannot be made.
    libdeflate_compressor* compressor()
    {
        if (!m_compressor) {
            m_compressor = m_pool.takeCompressor();
        }
        return m_compressor;
    }
    libdeflate_decompressor* decompressor()
    {
        if (!m_decompressor) {
            m_decompressor = m_pool.takeDecompressor();
        }
        return m_decompressor;
    }

    // Room to inflate into before the bytes are copied out at their size, kept between reads:
    // a buffer of a megabyte or more made and given back for each compressed record costs
    // more than inflating the record (measured: 1.9 ms against 0.1 ms for a town's trees).
    ChunkRecordBuffer& inflateRoom() { return m_inflateRoom; }
    // Gives the room back when it grew beyond what is worth keeping.
    void trimInflateRoom()
    {
        if (m_inflateRoom.capacity > kKeptInflateRoom) {
            m_inflateRoom.allocate(0);
        }
    }

private:
    CodecPool& m_pool;
    libdeflate_compressor* m_compressor = nullptr;
    libdeflate_decompressor* m_decompressor = nullptr;
    static constexpr size_t kKeptInflateRoom = 8u * 1024 * 1024;
    ChunkRecordBuffer m_inflateRoom;
};

}  // namespace

// Parses chunk records from memory without trusting any stored length or count.
class DataChunkReader {
public:
    explicit DataChunkReader(std::string* error) : m_error(error), m_budget(kInflateBudget) {}
    DataChunkReader(const DataChunkReader&) = delete;
    DataChunkReader& operator=(const DataChunkReader&) = delete;

    // Reads the record at *pos. At depth 0 `data` is the caller's; deeper it lies in a
    // container's payload, which outlives the records in it, and uncompressed payloads are
    // read in place. A child is made in `slot` (its container's block) when given.
    DataChunk* parse(const unsigned char* data, size_t size, size_t* pos, int depth, void* slot = nullptr)
    {
        if (depth > kMaxDepth) {
            return fail("containers nested too deeply");
        }
        if (size - *pos < kHeaderSize) {
            return fail("truncated chunk header");
        }
        const unsigned char* h = data + *pos;
        unsigned type = h[0];
        uint8_t flags = h[1];
        uint16_t id = readU16(h + 2);
        uint8_t version = h[4];
        uint32_t stored = readU32(h + 5);
        *pos += kHeaderSize;
        if (type != DataChunkType_Data && type != DataChunkType_Container) {
            return fail("unknown chunk type " + std::to_string(type) + " in chunk " + std::to_string(id));
        }
        if (stored > size - *pos || kChecksumSize > size - *pos - stored) {
            return fail("truncated payload of chunk " + std::to_string(id));
        }
        const unsigned char* payload = data + *pos;
        *pos += stored;
        uint32_t expected = readU32(data + *pos);
        *pos += kChecksumSize;
        // A nested record lies inside its container's payload, which the container's
        // checksum (and for a compressed container, the stream's own check) has covered.
        if (depth == 0 && DataChunk::checksum(payload, stored) != expected) {
            return fail("checksum mismatch in chunk " + std::to_string(id));
        }

        ChunkRecordBuffer inflated;
        size_t payloadSize = stored;
        if (flags & DataChunk::kFlagCompressed) {
            const bool made = (flags & DataChunk::kFlagOldParts) ? inflateParts(payload, stored, inflated, id)
                                                                 : inflate(payload, stored, inflated, id);
            if (!made) {
                return nullptr;
            }
            payload = reinterpret_cast<const unsigned char*>(inflated.data);
            payloadSize = inflated.size;
        }

        if (type == DataChunkType_Container && payloadSize < 2) {
            return fail("container " + std::to_string(id) + " without child count");
        }
        DataChunk* chunk = slot ? new (slot) DataChunk(static_cast<DataChunkType>(type), id, version)
                                : new DataChunk(static_cast<DataChunkType>(type), id, version);
        chunk->m_inBlock = slot != nullptr;
        // As read, so that readers can refuse flags they do not know; written again, only
        // bit 0 is stored (a chunk stored in parts goes in one stream).
        chunk->m_flags = flags;
        // Where the payload's bytes stay: a data chunk's own payload, or for a container
        // the buffer its children are read from.
        DataChunkPayload& held = chunk->m_payload;
        if (flags & DataChunk::kFlagCompressed) {
            const size_t inflatedSize = inflated.size;
            const size_t capacity = inflated.capacity;
            held.adopt(inflated.release(), inflatedSize, capacity);
        } else if (depth == 0) {
            held.assign(reinterpret_cast<const char*>(payload), payloadSize);
        } else if (type == DataChunkType_Data) {
            held.view(reinterpret_cast<const char*>(payload), payloadSize);
        }
        if (type == DataChunkType_Data) {
            return chunk;
        }
        if ((flags & DataChunk::kFlagCompressed) || depth == 0) {
            payload = reinterpret_cast<const unsigned char*>(held.bytes());
        }
        if (!parseChildren(chunk, payload + 2, payloadSize - 2, readU16(payload), depth + 1)) {
            DataChunk::destroy(chunk);
            return nullptr;
        }
        return chunk;
    }

    // Reads `count` child records from `payload` into the container, made side by side in
    // one block (m_block); false when one cannot be read.
    bool parseChildren(DataChunk* chunk, const unsigned char* payload, size_t payloadSize, size_t count, int depth)
    {
        // Each child takes at least a header and a checksum: a count beyond that is refused
        // below.
        const size_t room = std::min<size_t>(count, payloadSize / (kHeaderSize + kChecksumSize));
        chunk->m_children.reserve(room);
        if (room > 0) {
            chunk->m_block = ::operator new(room * sizeof(DataChunk));
        }
        DataChunk* block = static_cast<DataChunk*>(chunk->m_block);
        size_t childPos = 0;
        for (size_t i = 0; i < count; ++i) {
            DataChunk* child = parse(payload, payloadSize, &childPos, depth, i < room ? block + i : nullptr);
            if (!child) {
                return false;
            }
            chunk->m_children.push_back(child);
        }
        return true;
    }

private:
    DataChunk* fail(std::string const& message)
    {
        setError(m_error, message);
        return nullptr;
    }

    bool inflate(const unsigned char* src, size_t srcSize, ChunkRecordBuffer& out, uint16_t id)
    {
        // At least one byte, so that an exhausted budget still tells "too big" from "empty".
        const size_t limit = std::max<size_t>(1, std::min(m_budget, srcSize * kInflateRatio + 4096));
        libdeflate_decompressor* decompressor = ThreadCodecs::get().decompressor();
        if (!decompressor) {
            throw std::bad_alloc();
        }
        // The stream does not tell its inflated size: a generous first buffer (the thread's
        // room), then the limit; the bytes are copied out at their size.
        ThreadCodecs& codecs = ThreadCodecs::get();
        ChunkRecordBuffer& room = codecs.inflateRoom();
        size_t capacity = std::min(std::max({kInflateStart, srcSize * kInflateGuess, room.capacity}), limit);
        for (;;) {
            if (room.capacity < capacity) {
                room.allocate(capacity);
            }
            size_t produced = 0;
            const libdeflate_result rc =
                libdeflate_zlib_decompress(decompressor, src, srcSize, room.data, capacity, &produced);
            if (rc == LIBDEFLATE_SUCCESS) {
                out.allocate(std::max<size_t>(produced, 1));
                if (produced > 0) {
                    std::memcpy(out.data, room.data, produced);
                }
                out.size = produced;
                m_budget -= produced;
                codecs.trimInflateRoom();
                return true;
            }
            if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) {
                codecs.trimInflateRoom();
                fail("payload of chunk " + std::to_string(id) + " does not decompress");
                return false;
            }
            if (capacity >= limit) {
                codecs.trimInflateRoom();
                fail("payload of chunk " + std::to_string(id) + " inflates beyond the limit");
                return false;
            }
            capacity = limit;
        }
    }

    // The parts of a payload that an older build deflated in parts, each inflated into its
    // place; every stored size is checked against the bytes at hand before anything is made.
    bool inflateParts(const unsigned char* src, size_t srcSize, ChunkRecordBuffer& out, uint16_t id)
    {
        const std::string of = " of chunk " + std::to_string(id);
        if (srcSize < 8) {
            fail("the part table" + of + " is truncated");
            return false;
        }
        const size_t total = readU32(src);
        const size_t partSize = readU32(src + 4);
        if (partSize == 0) {
            fail("the parts" + of + " are empty");
            return false;
        }
        const size_t count = partCountOf(total, partSize);
        if (count > (srcSize - 8) / 4) {
            fail("the part table" + of + " is truncated");
            return false;
        }
        const unsigned char* table = src + 8;
        size_t left = srcSize - 8 - 4 * count;
        for (size_t i = 0; i < count; ++i) {
            const size_t stream = readU32(table + 4 * i);
            const size_t plain = std::min(partSize, total - i * partSize);
            if (stream > left) {
                fail("part " + std::to_string(i) + of + " is truncated");
                return false;
            }
            if (plain > stream * kInflateRatio + 4096) {
                fail("part " + std::to_string(i) + of + " inflates beyond the limit");
                return false;
            }
            left -= stream;
        }
        if (left != 0) {
            fail("bytes after the parts" + of);
            return false;
        }
        if (total > m_budget) {
            fail("payload" + of + " inflates beyond the limit");
            return false;
        }
        libdeflate_decompressor* decompressor = ThreadCodecs::get().decompressor();
        if (!decompressor) {
            throw std::bad_alloc();
        }
        out.allocate(std::max<size_t>(total, 1));
        const unsigned char* stream = table + 4 * count;
        for (size_t i = 0; i < count; ++i) {
            const size_t streamSize = readU32(table + 4 * i);
            const size_t plain = std::min(partSize, total - i * partSize);
            size_t consumed = 0;
            size_t produced = 0;
            // Each stream fills its part exactly and takes all of its bytes.
            if (libdeflate_zlib_decompress_ex(decompressor, stream, streamSize, out.data + i * partSize, plain,
                                              &consumed, &produced) != LIBDEFLATE_SUCCESS ||
                consumed != streamSize || produced != plain) {
                fail("part " + std::to_string(i) + of + " does not decompress to its size");
                return false;
            }
            stream += streamSize;
        }
        out.size = total;
        m_budget -= total;
        return true;
    }

    std::string* m_error;
    size_t m_budget;
};

// ---------------------------------------------------------------------------

bool DataChunk::refuseVersion(uint8_t newest, const char* what, std::string* reason) const
{
    if (reason) {
        *reason = std::string(what) + " record version " + std::to_string(m_version) +
                  " is newer than this game reads (at most " + std::to_string(newest) + ")";
    }
    return false;
}

#ifndef KELMORA_PLACES_ALONE
namespace {

// The places of chunks this thread gave back, handed out again before the pool's: a save
// makes and frees a chunk for each map object, and the pool's lock cost more than the rest
// of making one. They stay places of the pool (which never gives its blocks back), so
// holding them keeps no memory beyond the pool's; at most kKept are held, and the rest go
// back when the thread ends.
class ThreadChunkPlaces {
public:
    static constexpr size_t kKept = 4096;

    ThreadChunkPlaces() = default;
    ~ThreadChunkPlaces()
    {
        ended() = true;
        while (m_head) {
            Free* place = m_head;
            m_head = place->next;
            givePlace<DataChunk>(place, sizeof(DataChunk));
        }
    }
    ThreadChunkPlaces(const ThreadChunkPlaces&) = delete;
    ThreadChunkPlaces& operator=(const ThreadChunkPlaces&) = delete;

    // This thread's places; null once they are given back (chunks freed while the thread
    // ends go straight to the pool).
    static ThreadChunkPlaces* get()
    {
        if (ended()) {
            return nullptr;
        }
        thread_local ThreadChunkPlaces places;
        return &places;
    }

    void* take()
    {
        Free* place = m_head;
        if (place) {
            m_head = place->next;
            --m_count;
        }
        return place;
    }
    // False when this thread holds enough already.
    bool give(void* place)
    {
        if (m_count >= kKept) {
            return false;
        }
        Free* freed = static_cast<Free*>(place);
        freed->next = m_head;
        m_head = freed;
        ++m_count;
        return true;
    }

private:
    struct Free {
        Free* next;
    };
    static bool& ended()
    {
        thread_local bool flag = false;
        return flag;
    }

    Free* m_head = nullptr;
    size_t m_count = 0;
};

}  // namespace
#endif

void* DataChunk::operator new(std::size_t size)
{
#ifndef KELMORA_PLACES_ALONE
    if (size == sizeof(DataChunk)) {
        if (ThreadChunkPlaces* places = ThreadChunkPlaces::get()) {
            if (void* place = places->take()) {
                return place;
            }
        }
    }
#endif
    return takePlace<DataChunk>(size);
}

void DataChunk::operator delete(void* place, std::size_t size) noexcept
{
#ifndef KELMORA_PLACES_ALONE
    if (place && size == sizeof(DataChunk)) {
        ThreadChunkPlaces* places = ThreadChunkPlaces::get();
        if (places && places->give(place)) {
            return;
        }
    }
#endif
    givePlace<DataChunk>(place, size);
}

DataChunk::DataChunk(DataChunkType type, uint16_t id, uint8_t version)
    : m_type(static_cast<uint8_t>(type)), m_flags(0), m_id(id), m_version(version), m_readError(false),
      m_writeError(false), m_inBlock(false), m_recordCount(0), m_buffer(nullptr), m_text(nullptr), m_block(nullptr)
{
    if (m_type == DataChunkType_Data) {
        // The streams are made on first use: most records never ask for them.
        m_buffer = &m_payload;
    }
}

DataChunk::~DataChunk()
{
    for (DataChunk* child : m_children) {
        destroy(child);
    }
    ::operator delete(m_block);
    delete m_text;
}

void DataChunk::destroy(DataChunk* chunk)
{
    if (chunk->m_inBlock) {
        chunk->~DataChunk();
    } else {
        delete chunk;
    }
}

void DataChunk::setCompressed(bool compressed)
{
    if (compressed) {
        m_flags |= kFlagCompressed;
    } else {
        m_flags &= static_cast<uint8_t>(~kFlagCompressed);
    }
}

void DataChunk::add(DataChunk* child)
{
    CCAssert(m_type == DataChunkType_Container, "type == DataChunkType_Container");
    CCAssert(child != nullptr && child != this, "child != NULL");
    // After the children kept as records, in their order.
    children();
    m_children.push_back(child);
}

DataChunk* DataChunk::findChild(uint16_t id) const
{
    for (DataChunk* child : children()) {
        if (child->getId() == id) {
            return child;
        }
    }
    return nullptr;
}

void DataChunk::appendLE(uint64_t value, int width)
{
    char bytes[8];
    for (int i = 0; i < width; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    m_buffer->append(bytes, static_cast<size_t>(width));
}

bool DataChunk::readLE(uint64_t* value, int width)
{
    CCAssert(width >= 1 && width <= 4, "width is 1 to 4");
    switch (width) {
    case 1: return readFixed<1>(value);
    case 2: return readFixed<2>(value);
    case 3: return readFixed<3>(value);
    default: return readFixed<4>(value);
    }
}

int DataChunk::readInt(int width)
{
    CCAssert(width >= 1 && width <= 4, "width is 1 to 4");
    assertData();
    uint64_t raw = 0;
    readLE(&raw, width);
    return static_cast<int>(static_cast<uint32_t>(raw));
}

bool DataChunk::writeString(std::string const& value)
{
    assertData();
    if (value.size() > kMaxStringLength) {
        m_writeError = true;
        return false;
    }
    // The length and the bytes in one step.
    char* at = m_buffer->extend(2 + value.size());
    at[0] = static_cast<char>(value.size() & 0xFF);
    at[1] = static_cast<char>((value.size() >> 8) & 0xFF);
    if (!value.empty()) {
        std::memcpy(at + 2, value.data(), value.size());
    }
    return true;
}

std::string DataChunk::readString()
{
    return std::string(readStringView());
}

std::string_view DataChunk::readStringView()
{
    assertData();
    uint64_t length = 0;
    if (!readFixed<2>(&length)) {
        return std::string_view();
    }
    const char* bytes = m_buffer->skip(static_cast<size_t>(length));
    if (!bytes) {
        m_readError = true;
        return std::string_view();
    }
    return std::string_view(bytes, static_cast<size_t>(length));
}

void DataChunk::writeBytes(const void* data, size_t size)
{
    assertData();
    m_buffer->append(static_cast<const char*>(data), size);
}

bool DataChunk::readBytes(void* out, size_t size)
{
    assertData();
    if (!m_buffer->take(out, size)) {
        m_readError = true;
        return false;
    }
    return true;
}

char* DataChunk::writeSpace(size_t size)
{
    assertData();
    return m_buffer->extend(size);
}

const unsigned char* DataChunk::readSpan(size_t size)
{
    assertData();
    const char* at = m_buffer->skip(size);
    if (!at) {
        m_readError = true;
    }
    return reinterpret_cast<const unsigned char*>(at);
}

DataChunk::TextStreams* DataChunk::textStreams()
{
    if (!m_text && m_buffer) {
        m_text = new TextStreams(*m_buffer);
    }
    return m_text;
}

std::ostream* DataChunk::getOutputStream()
{
    TextStreams* text = textStreams();
    return text ? &text->out : nullptr;
}

std::istream* DataChunk::getInputStream()
{
    TextStreams* text = textStreams();
    return text ? &text->in : nullptr;
}

std::string DataChunk::getPayload() const
{
    return m_buffer ? std::string(m_buffer->bytes(), m_buffer->size()) : std::string();
}

size_t DataChunk::getReadRemaining() const
{
    return m_buffer ? m_buffer->remaining() : 0;
}

uint32_t DataChunk::checksum(const void* data, size_t size)
{
    // The library's routine is the quicker one from a few dozen bytes on, short records
    // included.
    return libdeflate_crc32(kChecksumSeed, data, size);
}

namespace {

void putU32(char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Type, flags, id, version and a stored size to be filled in later.
// A record's header at `at`, with its stored payload size.
void writeHeader(char* at, DataChunkType type, uint8_t flags, uint16_t id, uint8_t version, uint32_t size)
{
    at[0] = static_cast<char>(type);
    at[1] = static_cast<char>(flags);
    at[2] = static_cast<char>(id & 0xFF);
    at[3] = static_cast<char>((id >> 8) & 0xFF);
    at[4] = static_cast<char>(version);
    putU32(at + 5, size);
}

// A header whose size finishRecord fills in.
void appendHeader(ChunkRecordBuffer& out, DataChunkType type, uint8_t flags, uint16_t id, uint8_t version)
{
    writeHeader(out.extend(kHeaderSize), type, flags, id, version, 0);
}

void appendCount(ChunkRecordBuffer& out, size_t count)
{
    char* at = out.extend(2);
    at[0] = static_cast<char>(count & 0xFF);
    at[1] = static_cast<char>((count >> 8) & 0xFF);
}

// Fills in the stored size of the record at `start` and appends the checksum of its payload,
// which runs to the end of `out`; false when the payload is too large for a record.
bool finishRecord(ChunkRecordBuffer& out, size_t start)
{
    const size_t payloadStart = start + kHeaderSize;
    const size_t size = out.size - payloadStart;
    if (size > 0xFFFFFFFFu) {
        return false;
    }
    putU32(out.data + start + 5, static_cast<uint32_t>(size));
    const uint32_t crc = DataChunk::checksum(out.data + payloadStart, size);
    putU32(out.extend(kChecksumSize), crc);
    return true;
}

// Appends the zlib stream of the bytes to `out`, with the thread's compressor; false (and
// `out` as it was) when it cannot be made.
bool appendDeflated(const char* plain, size_t plainSize, ChunkRecordBuffer& out)
{
    libdeflate_compressor* compressor = ThreadCodecs::get().compressor();
    if (!compressor) {
        return false;
    }
    const size_t start = out.size;
    const size_t bound = libdeflate_zlib_compress_bound(compressor, plainSize);
    char* at = out.extend(bound);
    const size_t made = libdeflate_zlib_compress(compressor, plain, plainSize, at, bound);
    out.size = start + made;
    return made != 0;
}

// The record of a data chunk stored as it is (header, payload and checksum), made in one
// step: most records of a save are such leaves. `out` is a record buffer or a container's
// payload. False (and `out` as it was) when its payload is too large for a record.
template <class Buffer>
bool appendPlainRecord(Buffer& out, DataChunkType type, uint8_t flags, uint16_t id, uint8_t version,
                       const char* payload, size_t size)
{
    if (size > 0xFFFFFFFFu) {
        return false;
    }
    char* at = out.extend(kHeaderSize + size + kChecksumSize);
    writeHeader(at, type, flags, id, version, static_cast<uint32_t>(size));
    if (size > 0) {
        std::memcpy(at + kHeaderSize, payload, size);
    }
    putU32(at + kHeaderSize + size, DataChunk::checksum(at + kHeaderSize, size));
    return true;
}

// Buffers for the plain payloads of compressed containers, one a nesting level, kept by the
// thread between saves: a save then neither allocates them nor sizes them first by walking
// the tree. One that grew past kKeptRoom is given back after use.
class ScratchBuffers {
public:
    static constexpr size_t kKeptRoom = 8u * 1024 * 1024;

    // The buffer of the next level, empty, for as long as the lease lives.
    class Lease {
    public:
        Lease() : m_owner(get()), m_buffer(m_owner.take()) {}
        ~Lease() { m_owner.giveBack(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ChunkRecordBuffer& buffer() { return m_buffer; }

    private:
        ScratchBuffers& m_owner;
        ChunkRecordBuffer& m_buffer;
    };

private:
    static ScratchBuffers& get()
    {
        thread_local ScratchBuffers buffers;
        return buffers;
    }
    ChunkRecordBuffer& take()
    {
        if (m_used == m_levels.size()) {
            m_levels.emplace_back(new ChunkRecordBuffer());
        }
        return *m_levels[m_used++];
    }
    void giveBack()
    {
        ChunkRecordBuffer& buffer = *m_levels[--m_used];
        if (buffer.capacity > kKeptRoom) {
            std::free(buffer.data);
            buffer.data = nullptr;
            buffer.capacity = 0;
        }
        buffer.size = 0;
    }

    std::vector<std::unique_ptr<ChunkRecordBuffer>> m_levels;
    size_t m_used = 0;
};

// The last stream this thread deflated for each id of a compressed data chunk, with the bytes
// it was made of: a game saved again with its ground and streets unchanged gives the tile map
// chunk the same payload, whose stream is then the same too. A kept stream serves only those
// very bytes, and none serves once a chunk tree was read after it was made (a game loaded
// since is saved afresh).
class KeptStreams {
public:
    // Payloads beyond this size are not kept.
    static constexpr size_t kMaxKept = 4u * 1024 * 1024;

    static KeptStreams& get()
    {
        thread_local KeptStreams kept;
        return kept;
    }

    // Appends the stream kept for these bytes of a chunk of this id; false when none is.
    bool append(uint16_t id, const char* plain, size_t size, ChunkRecordBuffer& out) const
    {
        for (Kept const& k : m_kept) {
            if (k.id != id) {
                continue;
            }
            if (k.treesRead != g_treesRead.load(std::memory_order_relaxed) || k.plain.size() != size ||
                (size > 0 && std::memcmp(k.plain.data(), plain, size) != 0)) {
                return false;
            }
            out.append(k.stream.data(), k.stream.size());
            return true;
        }
        return false;
    }

    void keep(uint16_t id, const char* plain, size_t size, const char* stream, size_t streamSize)
    {
        if (size > kMaxKept) {
            return;
        }
        auto it = std::find_if(m_kept.begin(), m_kept.end(), [id](Kept const& k) { return k.id == id; });
        if (it == m_kept.end()) {
            it = m_kept.insert(m_kept.end(), Kept{id, 0, std::string(), std::string()});
        }
        it->treesRead = g_treesRead.load(std::memory_order_relaxed);
        it->plain.assign(plain, size);
        it->stream.assign(stream, streamSize);
    }

private:
    struct Kept {
        uint16_t id;
        uint64_t treesRead;
        std::string plain;
        std::string stream;
    };
    std::vector<Kept> m_kept;
};

}  // namespace

void DataChunk::addRecord(DataChunk* child)
{
    CCAssert(m_type == DataChunkType_Container, "type == DataChunkType_Container");
    CCAssert(child != nullptr && child != this, "child != NULL");
    if (child->m_type != DataChunkType_Data || child->isCompressed() || !holdsRecords()) {
        add(child);
        return;
    }
    // A refused child refuses this container, as it would as a chunk of its own.
    if (child->m_writeError ||
        !appendPlainRecord(m_payload, DataChunkType_Data, child->storedFlags(), child->m_id, child->m_version,
                           child->m_payload.bytes(), child->m_payload.size())) {
        m_writeError = true;
    } else {
        ++m_recordCount;
    }
    delete child;
}

void DataChunk::reserveRecords(size_t bytes)
{
    CCAssert(m_type == DataChunkType_Container, "type == DataChunkType_Container");
    if (holdsRecords()) {
        m_payload.reserve(bytes);
    }
}

void DataChunk::childrenFromRecords()
{
    const size_t count = m_recordCount;
    m_recordCount = 0;
    // The children read their payloads in place: the records are never written to again.
    DataChunkReader reader(nullptr);
    const bool read = reader.parseChildren(this, reinterpret_cast<const unsigned char*>(m_payload.bytes()),
                                           m_payload.size(), count, 1);
    CCAssert(read && m_children.size() == count, "records made by addRecord read back");
    (void)read;
}

bool DataChunk::buildRecord(ChunkRecordBuffer& out)
{
    if (m_writeError) {
        return false;
    }
    if (m_type == DataChunkType_Container && getChildCount() > kMaxChildren) {
        return false;
    }
    const size_t start = out.size;
    if (!isCompressed()) {
        if (m_type == DataChunkType_Data) {
            return appendPlainRecord(out, getType(), storedFlags(), m_id, m_version, m_buffer->bytes(),
                                     m_buffer->size());
        }
        // The payload goes straight into place behind the header.
        appendHeader(out, getType(), storedFlags(), m_id, m_version);
        if (!appendChildRecords(out) || !finishRecord(out, start)) {
            out.size = start;
            return false;
        }
        return true;
    }

    ScratchBuffers::Lease lease;
    ChunkRecordBuffer& containerPayload = lease.buffer();
    const char* plain = nullptr;
    size_t plainSize = 0;
    if (m_type == DataChunkType_Container) {
        // The record's room holds the plain payload too.
        containerPayload.reserve(recordRoom());
        if (!appendChildRecords(containerPayload)) {
            return false;
        }
        plain = containerPayload.data;
        plainSize = containerPayload.size;
    } else {
        plain = m_buffer->bytes();
        plainSize = m_buffer->size();
    }
    // The stream goes straight into place behind the header.
    appendHeader(out, getType(), storedFlags(), m_id, m_version);
    const size_t streamStart = out.size;
    const bool dataChunk = m_type == DataChunkType_Data;
    if (dataChunk && KeptStreams::get().append(m_id, plain, plainSize, out)) {
        // Deflated to these very bytes before.
    } else if (appendDeflated(plain, plainSize, out)) {
        if (dataChunk) {
            KeptStreams::get().keep(m_id, plain, plainSize, out.data + streamStart, out.size - streamStart);
        }
    } else {
        // Stored as it is; the node remembers that it is no longer compressed.
        setCompressed(false);
        out.data[start + 1] = static_cast<char>(storedFlags());
        out.append(plain, plainSize);
    }
    if (!finishRecord(out, start)) {
        out.size = start;
        return false;
    }
    return true;
}

bool DataChunk::appendChildRecords(ChunkRecordBuffer& out)
{
    appendCount(out, getChildCount());
    if (m_recordCount > 0) {
        out.append(m_payload.bytes(), m_payload.size());
    }
    for (DataChunk* child : m_children) {
        if (!child->buildRecord(out)) {
            return false;
        }
    }
    return true;
}

size_t DataChunk::recordRoom() const
{
    size_t size = kHeaderSize + kChecksumSize;
    if (m_type == DataChunkType_Container) {
        size += 2;
        if (m_recordCount > 0) {
            size += m_payload.size();
        }
        for (DataChunk const* child : m_children) {
            size += child->recordRoom();
        }
    } else {
        size += m_buffer->size();
    }
    if (isCompressed()) {
        // Room for the stream before it is known how much shorter it comes out.
        if (libdeflate_compressor* compressor = ThreadCodecs::get().compressor()) {
            const size_t plain = size - kHeaderSize - kChecksumSize;
            size += libdeflate_zlib_compress_bound(compressor, plain) - plain;
        }
    }
    return size;
}

bool DataChunk::recordBytes(std::string& out, const char* prefix, size_t prefixSize)
{
    ScratchBuffers::Lease lease;
    ChunkRecordBuffer& record = lease.buffer();
    // The tree takes at most its room: the buffers of a thread's first save are made at
    // their size once rather than grown by copies.
    record.reserve(prefixSize + recordRoom());
    record.append(prefix, prefixSize);
    if (!buildRecord(record)) {
        return false;
    }
    out.assign(record.data, record.size);
    return true;
}

bool DataChunk::toBytes(std::string& out)
{
    return recordBytes(out, nullptr, 0);
}

bool DataChunk::toStream(std::ostream& out)
{
    std::string record;
    if (!recordBytes(record, nullptr, 0)) {
        return false;
    }
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.flush();
    return static_cast<bool>(out);
}

DataChunk* DataChunk::fromBytes(const void* data, size_t size, std::string* error)
{
    g_treesRead.fetch_add(1, std::memory_order_relaxed);
    DataChunkReader reader(error);
    size_t pos = 0;
    return reader.parse(static_cast<const unsigned char*>(data), size, &pos, 0);
}

DataChunk* DataChunk::fromStream(std::istream& in, std::string* error)
{
    // Reads one record; the stored size is only believed as far as bytes actually arrive.
    std::string record(kHeaderSize, '\0');
    if (!in.read(&record[0], static_cast<std::streamsize>(kHeaderSize))) {
        setError(error, "truncated chunk header");
        return nullptr;
    }
    uint64_t remaining =
        static_cast<uint64_t>(readU32(reinterpret_cast<const unsigned char*>(record.data()) + 5)) + kChecksumSize;
    const size_t step = 64 * 1024;
    while (remaining > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, step));
        size_t old = record.size();
        record.resize(old + n);
        in.read(&record[old], static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in.gcount()) != n) {
            setError(error, "truncated chunk record");
            return nullptr;
        }
        remaining -= n;
    }
    return fromBytes(record.data(), record.size(), error);
}

DataChunk* DataChunk::fromFileData(const void* data, size_t size, std::string* error)
{
    if (size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
        setError(error, "not a chunk file");
        return nullptr;
    }
    return fromBytes(static_cast<const unsigned char*>(data) + sizeof(kMagic), size - sizeof(kMagic), error);
}

DataChunk* DataChunk::fromFile(std::string const& path, std::string* error)
{
    std::string fullPath = cocos2d::CCFileUtils::fullPathFromRelativePath(path.c_str());
    bool notify = cocos2d::CCFileUtils::getIsPopupNotify();
    cocos2d::CCFileUtils::setIsPopupNotify(false);
    unsigned long size = 0;
    unsigned char* bytes = cocos2d::CCFileUtils::getFileData(fullPath.c_str(), "rb", &size);
    cocos2d::CCFileUtils::setIsPopupNotify(notify);
    if (!bytes || size == 0) {
        delete[] bytes;
        setError(error, "missing or empty file");
        return nullptr;
    }
    std::string reason;
    DataChunk* root = fromFileData(bytes, size, &reason);
    delete[] bytes;
    if (!root) {
        cocos2d::CCLog("DataChunk: cannot read %s: %s", fullPath.c_str(), reason.c_str());
        setError(error, reason);
    }
    return root;
}

bool DataChunk::isChunkFile(std::string const& path)
{
    std::string fullPath = cocos2d::CCFileUtils::fullPathFromRelativePath(path.c_str());
    FILE* f = std::fopen(fullPath.c_str(), "rb");
    if (!f) {
        return false;
    }
    char magic[4];
    bool ok =
        std::fread(magic, 1, sizeof(magic), f) == sizeof(magic) && std::memcmp(magic, kMagic, sizeof(kMagic)) == 0;
    std::fclose(f);
    return ok;
}

bool DataChunk::toFile(std::string const& path, int mode)
{
    std::string bytes;
    if (!recordBytes(bytes, kMagic, sizeof(kMagic))) {
        cocos2d::CCLog("DataChunk: cannot write %s: the tree cannot be stored", path.c_str());
        return false;
    }

    std::string reason;
    if (!cocos2d::CCFileUtils::writeFileAtomically(path, bytes, mode, &reason)) {
        cocos2d::CCLog("DataChunk: %s", reason.c_str());
        return false;
    }
    return true;
}

}  // namespace game
