#pragma once
// One node of the chunk tree that every persisted file is made of: a data chunk holding a
// little-endian byte stream, or a container holding child chunks. Files start with "ZKSV".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "CCPlatformMacros.h"

namespace game {

enum DataChunkType {
    DataChunkType_Data = 0,
    DataChunkType_Container = 1,
};

// Chunk ids.
enum SaveGameData {
    SaveGameData_Descriptor = 0,
    SaveGameData_TileMap = 1,
    SaveGameData_Root = 2,
    SaveGameData_Resources = 3,
    SaveGameData_Objects = 4,
    SaveGameData_Objects_Building = 5,
    SaveGameData_Objects_Unit = 6,
    SaveGameData_QuestHandler = 7,
    SaveGameData_Quest = 8,
    SaveGameData_QuestHandlerState = 9,
    SaveGameData_Economy = 10,
    SaveGameData_UnlockKeys = 11,
    SaveGameData_OldModifiers = 12,
    SaveGameData_Merchant = 13,
    SaveGameData_AmbientObjects = 14,
    SaveGameData_OldRoot = 100,
    SaveGameData_OldGameData = 101,
    SaveGameData_OldTileMapData = 102,
    SaveGameData_Properties = 200,
    SaveGameData_UserProfile = 500,
};

namespace detail {
// Bytes a value takes in a payload: its size, except that long is always 4 bytes.
template <class T>
struct ChunkWireSize {
    static constexpr int value = sizeof(T);
};
template <>
struct ChunkWireSize<long> {
    static constexpr int value = 4;
};
template <>
struct ChunkWireSize<unsigned long> {
    static constexpr int value = 4;
};

// Bytes being put together into chunk records (defined with the writer).
struct ChunkRecordBuffer;

template <class T, bool IsEnum = std::is_enum<T>::value>
struct ChunkIntegerOf {
    typedef T type;
};
template <class T>
struct ChunkIntegerOf<T, true> {
    typedef typename std::underlying_type<T>::type type;
};
}  // namespace detail

// The payload of a data chunk: bytes with an append-only put side and a get side with its
// own position. The buffer grows ahead of the bytes written, so that small appends are a
// copy. Short payloads (most object records) stay in the payload itself. A payload may also
// read bytes it does not own (a record inside its container's buffer); the first write
// copies them. The text streams of a chunk work through it without a buffer of their own, so
// that their reads share the get position.
class DataChunkPayload {
public:
    static constexpr size_t kInlineSize = 64;

    DataChunkPayload() {}
    ~DataChunkPayload() { freeHeld(); }
    DataChunkPayload(const DataChunkPayload&) = delete;
    DataChunkPayload& operator=(const DataChunkPayload&) = delete;

    // Replaces the bytes with a copy of these.
    void assign(const char* data, size_t size);
    // Takes over `size` bytes in a buffer of `capacity` bytes from std::malloc.
    void adopt(char* data, size_t size, size_t capacity);
    // Reads these bytes in place; they must stay until the payload is written to, replaced
    // or destroyed.
    void view(const char* data, size_t size);

    const char* bytes() const { return m_data; }
    size_t size() const { return m_size; }
    size_t readPos() const { return m_read; }
    size_t remaining() const { return m_size - m_read; }
    // Moves the get position; false (nothing moved) beyond the end.
    bool seekRead(size_t pos)
    {
        if (pos > m_size) {
            return false;
        }
        m_read = pos;
        return true;
    }

    void append(const char* data, size_t size)
    {
        if (size == 0) {
            return;
        }
        if (m_capacity - m_size < size) {
            grow(size);
        }
        std::memcpy(m_data + m_size, data, size);
        m_size += size;
    }

    // Room for `size` more bytes without moving.
    void reserve(size_t size)
    {
        if (m_capacity - m_size < size) {
            grow(size);
        }
    }
    // `size` more bytes at the end, not yet filled in.
    char* extend(size_t size)
    {
        if (m_capacity - m_size < size) {
            grow(size);
        }
        char* at = m_data + m_size;
        m_size += size;
        return at;
    }
    // Consumes `size` bytes in place; null (nothing consumed) when fewer are left.
    const char* skip(size_t size)
    {
        if (remaining() < size) {
            return nullptr;
        }
        const char* at = m_data + m_read;
        m_read += size;
        return at;
    }

    // Copies and consumes `size` bytes; false (nothing consumed) when fewer are left.
    bool take(void* out, size_t size)
    {
        if (remaining() < size) {
            return false;
        }
        if (size == 0) {
            return true;
        }
        std::memcpy(out, m_data + m_read, size);
        m_read += size;
        return true;
    }

private:
    // Room for `size` more bytes, at least doubling.
    void grow(size_t size);
    // Gives back a buffer from std::malloc; the inline one and viewed bytes stay.
    void freeHeld()
    {
        if (m_data != m_inline && !m_viewed) {
            std::free(m_data);
        }
    }

    // m_inline, a buffer from std::malloc or, when m_viewed, bytes owned elsewhere (never
    // written through).
    char* m_data = m_inline;
    size_t m_size = 0;
    size_t m_capacity = kInlineSize;
    size_t m_read = 0;
    bool m_viewed = false;
    char m_inline[kInlineSize];
};

class DataChunk {
public:
    typedef std::vector<DataChunk*> Children;
    typedef Children::const_iterator const_iterator;

    // The one flag chunks are written with: the payload is stored as one zlib stream.
    static constexpr uint8_t kFlagCompressed = 0x01;
    // Read only, in saves of older builds: with kFlagCompressed, the stored payload is the
    // plain size, the part size, the stream size of each part and the parts' zlib streams.
    // A chunk read from such a record is written in one stream again.
    static constexpr uint8_t kFlagOldParts = 0x02;
    // Largest string writeString accepts is kMaxStringLength bytes.
    static constexpr size_t kMaxStringLength = 0xFFFF;
    static constexpr size_t kMaxChildren = 0xFFFF;

    DataChunk(DataChunkType type, uint16_t id, uint8_t version);
    virtual ~DataChunk();
    DataChunk(const DataChunk&) = delete;
    DataChunk& operator=(const DataChunk&) = delete;

    // From the pool of chunks (PlacePool): a save makes and frees one a map object.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;
    // Made in place (a read container's block of children).
    static void* operator new(std::size_t, void* place) noexcept { return place; }

    DataChunkType getType() const { return static_cast<DataChunkType>(m_type); }
    uint16_t getId() const { return m_id; }
    uint8_t getVersion() const { return m_version; }
    // Whether a reader that knows the record versions 0 to `newest` reads this chunk. A newer
    // version (written by a later game) is refused: false with "<what> record version N is
    // newer than this game reads (at most M)" in *reason.
    bool hasReadableVersion(uint8_t newest, const char* what, std::string* reason) const
    {
        // Inline: every record of a load asks.
        return m_version <= newest || refuseVersion(newest, what, reason);
    }
    // The flags as read (a new node: as set); records are written with bit 0 only.
    uint8_t getFlags() const { return m_flags; }
    bool isCompressed() const { return (m_flags & kFlagCompressed) != 0; }
    void setCompressed(bool compressed);

    // Containers: appends a child and takes ownership.
    void add(DataChunk* child);
    // Containers: appends the child's record at once and deletes the child, for the many
    // leaves of a save that are written once and not looked at again: their records are put
    // together while their bytes are at hand, and no chunk is kept for each. Such children
    // are read back from their records when the container's children are asked for. Only
    // data chunks stored as they are go this way; any other child is added as add() does.
    void addRecord(DataChunk* child);
    // Room for `bytes` of such records, so that the records do not move as they grow.
    void reserveRecords(size_t bytes);
    const_iterator begin() const { return children().begin(); }
    const_iterator end() const { return children().end(); }
    size_t getChildCount() const { return m_children.size() + m_recordCount; }
    // The first child with this id, or null.
    DataChunk* findChild(uint16_t id) const;

    // --- Data chunks only ---

    // Appends a value: bool, char types, short, int, long (4 bytes), float or an enumeration.
    template <class T>
    void write(T const& value);
    // Appends the lowest `width` bytes (1, 2 or 4) of an integer or enumeration.
    template <class T>
    void write(T const& value, int width);

    // Reads the next value. Past the end of the payload the value becomes 0, nothing is
    // consumed, the call answers false and hasReadError() turns true.
    template <class T>
    bool read(T* out);
    // Reads `width` bytes zero-extended into the value.
    template <class T>
    bool read(T* out, int width);
    int readInt(int width);

    // A u16 byte length and the bytes. A string of kMaxStringLength + 1 bytes or more is
    // refused: nothing is written, the call answers false and the chunk can no longer be
    // written out (hasWriteError()).
    bool writeString(std::string const& value);
    // A short or missing string reads as "" and sets the read error.
    std::string readString();
    // The same in place: the view holds until the next write to this chunk.
    std::string_view readStringView();

    void writeBytes(const void* data, size_t size);
    bool readBytes(void* out, size_t size);
    // Appends `size` bytes for the caller to fill in through the pointer, which holds until
    // the next write.
    char* writeSpace(size_t size);
    // Consumes `size` bytes and hands them out in place until the next write; null, with
    // nothing consumed and the read error set, when fewer are left.
    const unsigned char* readSpan(size_t size);

    // Object references: 0 for none, else index + 1. `mapping` maps an object to its index
    // when writing (find(object)->second) and an index to its object when reading
    // (find(index)->second).
    template <class O, class M>
    void writeMappedObject(O const* object, M const& mapping);
    // An index that is not in the mapping, or an object of another class, reads as null and
    // sets the read error.
    template <class T, class M>
    T* readMappedObject(M const& mapping);

    // Streams over the payload for text writers and readers; null for a container. Writes
    // always append; reads start at the read position.
    std::ostream* getOutputStream();
    std::istream* getInputStream();

    // The whole payload written so far (empty for a container).
    std::string getPayload() const;
    // Payload bytes not yet read.
    size_t getReadRemaining() const;

    bool hasReadError() const { return m_readError; }
    bool hasWriteError() const { return m_writeError; }

    // --- Serialisation ---

    // Writes this node and its children as chunk records. False (and nothing usable written)
    // when the tree cannot be stored: a refused string, more than 65535 children, a stream
    // error.
    bool toStream(std::ostream& out);
    bool toBytes(std::string& out);
    // Reads one chunk record; null for a truncated or corrupt record (reason in *error).
    static DataChunk* fromStream(std::istream& in, std::string* error = nullptr);
    static DataChunk* fromBytes(const void* data, size_t size, std::string* error = nullptr);

    // Writes "ZKSV" and the tree to a temporary file beside `path`, syncs it, sets the
    // permission bits to `mode` and renames it over `path`. On failure the previous file
    // is left untouched and false is returned.
    bool toFile(std::string const& path, int mode = 0664);
    // The tree of a chunk file; null when the file is missing, empty, has no magic or is
    // unreadable (reason in *error).
    static DataChunk* fromFile(std::string const& path, std::string* error = nullptr);
    // Same, from a whole file held in memory (magic included).
    static DataChunk* fromFileData(const void* data, size_t size, std::string* error = nullptr);
    static bool isChunkFile(std::string const& path);

    // The stored checksum of a payload.
    static uint32_t checksum(const void* data, size_t size);

private:
    uint8_t storedFlags() const { return m_flags & kFlagCompressed; }
    // False, with the reason hasReadableVersion gives.
    bool refuseVersion(uint8_t newest, const char* what, std::string* reason) const;
    void assertData() const { CCAssert(m_type == DataChunkType_Data, "type == DataChunkType_Data"); }
    void appendLE(uint64_t value, int width);
    bool readLE(uint64_t* value, int width);
    // The fixed-width forms the typed reads and writes use.
    template <int Width>
    void appendFixed(uint64_t value);
    template <int Width>
    bool readFixed(uint64_t* value);
    // Appends this chunk's record; false (and `out` as it was) when it cannot be stored.
    bool buildRecord(detail::ChunkRecordBuffer& out);
    // A container's child count and its children's records; false (`out` partly written)
    // when one cannot be stored.
    bool appendChildRecords(detail::ChunkRecordBuffer& out);
    // The whole record in `out`, after `prefix`.
    bool recordBytes(std::string& out, const char* prefix, size_t prefixSize);
    // Room this chunk's record takes at most: every payload as it is, and for a deflated
    // one the most its stream can take beyond that.
    size_t recordRoom() const;
    // Deletes a chunk, which may live in its parent's block of children.
    static void destroy(DataChunk* chunk);
    // The children, after those kept as records (addRecord) are made into chunks.
    Children const& children() const
    {
        if (m_recordCount > 0) {
            const_cast<DataChunk*>(this)->childrenFromRecords();
        }
        return m_children;
    }
    void childrenFromRecords();
    // Whether records may be appended: a container without children, whose payload holds
    // nothing but its records (a read container's holds the bytes read).
    bool holdsRecords() const { return m_children.empty() && (m_recordCount > 0 || m_payload.size() == 0); }

    uint8_t m_type;
    uint8_t m_flags;
    uint16_t m_id;
    uint8_t m_version;
    bool m_readError;
    bool m_writeError;
    // Made in its parent's block of children (m_block) rather than on its own.
    bool m_inBlock;
    // Containers: children kept as their records in m_payload (addRecord), which then holds
    // no other children.
    uint32_t m_recordCount;
    // Points to m_payload in a data chunk, null in a container.
    DataChunkPayload* m_buffer;
    DataChunkPayload m_payload;
    // The text streams over the payload, made on first use (null in a container).
    struct TextStreams;
    TextStreams* textStreams();
    TextStreams* m_text;
    Children m_children;
    // Read containers: the memory their children were made in, from ::operator new. A read
    // container's m_payload holds the bytes its children's payloads are read from; a
    // container with m_recordCount holds its children's records there.
    void* m_block;

    friend class DataChunkReader;
};

// ---------------------------------------------------------------------------

template <int Width>
void DataChunk::appendFixed(uint64_t value)
{
    char bytes[Width];
    for (int i = 0; i < Width; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    m_buffer->append(bytes, Width);
}

template <int Width>
bool DataChunk::readFixed(uint64_t* value)
{
    unsigned char bytes[Width];
    if (!m_buffer->take(bytes, Width)) {
        m_readError = true;
        *value = 0;
        return false;
    }
    uint64_t v = 0;
    for (int i = 0; i < Width; ++i) {
        v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    *value = v;
    return true;
}

template <class T>
void DataChunk::write(T const& value)
{
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value, "write needs a number or enum");
    static_assert(detail::ChunkWireSize<T>::value <= 4, "values are at most 4 bytes");
    assertData();
    if constexpr (std::is_floating_point<T>::value) {
        float f = static_cast<float>(value);
        uint32_t bits;
        static_assert(sizeof(bits) == sizeof(f), "float is 4 bytes");
        std::memcpy(&bits, &f, sizeof(bits));
        appendFixed<4>(bits);
    } else {
        typedef typename detail::ChunkIntegerOf<T>::type I;
        appendFixed<detail::ChunkWireSize<T>::value>(static_cast<uint64_t>(static_cast<I>(value)));
    }
}

template <class T>
void DataChunk::write(T const& value, int width)
{
    static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "width writes need an integer or enum");
    CCAssert(width == 1 || width == 2 || width == 4, "width is 1, 2 or 4");
    assertData();
    typedef typename detail::ChunkIntegerOf<T>::type I;
    appendLE(static_cast<uint64_t>(static_cast<I>(value)), width);
}

template <class T>
bool DataChunk::read(T* out)
{
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value, "read needs a number or enum");
    static_assert(detail::ChunkWireSize<T>::value <= 4, "values are at most 4 bytes");
    assertData();
    uint64_t raw = 0;
    bool ok = readFixed<detail::ChunkWireSize<T>::value>(&raw);
    if constexpr (std::is_floating_point<T>::value) {
        uint32_t bits = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        *out = static_cast<T>(f);
    } else if constexpr (std::is_same<T, bool>::value) {
        *out = static_cast<T>(raw != 0);
    } else {
        typedef typename detail::ChunkIntegerOf<T>::type I;
        typedef typename std::make_unsigned<I>::type U;
        // Sign comes from the stored bytes: the width equals the type's size here.
        *out = static_cast<T>(static_cast<I>(static_cast<U>(raw)));
    }
    return ok;
}

template <class T>
bool DataChunk::read(T* out, int width)
{
    static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "width reads need an integer or enum");
    CCAssert(width == 1 || width == 2 || width == 4, "width is 1, 2 or 4");
    assertData();
    uint64_t raw = 0;
    bool ok = readLE(&raw, width);
    if constexpr (std::is_same<T, bool>::value) {
        *out = static_cast<T>(raw != 0);
    } else {
        typedef typename detail::ChunkIntegerOf<T>::type I;
        typedef typename std::make_unsigned<I>::type U;
        *out = static_cast<T>(static_cast<I>(static_cast<U>(raw)));
    }
    return ok;
}

template <class O, class M>
void DataChunk::writeMappedObject(O const* object, M const& mapping)
{
    uint16_t ref = 0;
    if (object) {
        auto it = mapping.find(object);
        CCAssert(it != mapping.end(), "it != mapping.end()");
        ref = static_cast<uint16_t>(it->second + 1);
    }
    write(ref);
}

template <class T, class M>
T* DataChunk::readMappedObject(M const& mapping)
{
    uint16_t ref = 0;
    if (!read(&ref) || ref == 0) {
        return nullptr;
    }
    auto it = mapping.find(ref - 1);
    if (it == mapping.end() || it->second == nullptr) {
        m_readError = true;
        return nullptr;
    }
    T* t = dynamic_cast<T*>(it->second);
    if (!t) {
        m_readError = true;
    }
    return t;
}

}  // namespace game
