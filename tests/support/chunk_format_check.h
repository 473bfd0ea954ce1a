#pragma once
// A reader of chunk files written apart from the game's own (no DataChunk): it walks the bytes
// of a "save", "map", "data", scenario map or profile file and lists every way in which they
// differ from the chunk format: the magic, each record's type, flags, id, version and place
// in the tree by the table of chunk ids, the stored size, the checksum (zlib's crc32 seeded
// with 0xEDB88320 over the stored bytes), a compressed payload as one whole zlib stream at
// the default level, a container's child count and records, and the bodies whose size the
// format fixes (descriptor, tile map, ambient objects). A scenario map may hold the old game
// data record (id 101, version 0 or 1, stored plain) in its root: the only record through
// which a map names its town and its starting stock.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chunkcheck {

enum class FileKind { Descriptor, Map, Data, ScenarioMap, Profile };

// One row of the table of chunk ids that files are written with (read-only ids are absent).
struct ChunkKind {
    unsigned id;
    bool container;
    unsigned version;
    bool compressed;
    // Where it stands: the id of its parent, or -1 for the root of a file.
    std::vector<int> parents;
};

inline std::vector<ChunkKind> const& chunkTable()
{
    static const std::vector<ChunkKind> table = {
        {0, false, 1, false, {-1}}, {1, false, 1, true, {2}},  {2, true, 0, true, {-1}},    {3, false, 0, false, {2}},
        {4, true, 0, false, {2}},   {5, false, 0, false, {4}}, {6, false, 0, false, {4}},   {7, true, 1, false, {2}},
        {8, false, 2, false, {7}},  {9, false, 1, false, {7}}, {10, false, 0, false, {2}},  {11, false, 0, false, {2}},
        {13, false, 0, false, {2}}, {14, false, 0, true, {2}}, {200, false, 0, false, {2}}, {500, false, 0, true, {-1}},
    };
    return table;
}

class Checker {
public:
    explicit Checker(std::string name) : m_name(std::move(name)) {}

    std::vector<std::string> const& faults() const { return m_faults; }
    // Records read, the root included.
    size_t records() const { return m_records; }

    void checkFile(std::string const& bytes, FileKind kind)
    {
        m_kind = kind;
        if (bytes.size() < 4 || bytes.compare(0, 4, "ZKSV") != 0) {
            fault("", "the file does not begin with \"ZKSV\"");
            return;
        }
        size_t pos = 4;
        Record root;
        if (!readRecord(bytes, &pos, -1, "", &root)) {
            return;
        }
        if (pos != bytes.size()) {
            fault("", std::to_string(bytes.size() - pos) + " bytes after the root record");
        }
        const unsigned wantedRoot = kind == FileKind::Descriptor ? 0 : kind == FileKind::Profile ? 500 : 2;
        if (root.id != wantedRoot) {
            fault("", "root is chunk " + std::to_string(root.id) + ", expected " + std::to_string(wantedRoot));
            return;
        }
        std::vector<unsigned> expected;
        if (kind == FileKind::Map || kind == FileKind::ScenarioMap) {
            expected = {1, 14, 4};
        } else if (kind == FileKind::Data) {
            expected = {200, 7, 10, 13, 3, 11};
        }
        std::vector<unsigned> ids;
        for (Record const& child : root.children) {
            ids.push_back(child.id);
        }
        // A scenario map may carry its start (town name, stock) and its properties after the
        // map.
        if (kind == FileKind::ScenarioMap && ids.size() > 3 && ids.back() == 200) {
            ids.pop_back();
        }
        if (kind == FileKind::ScenarioMap && ids.size() > 3 && ids.back() == 101) {
            ids.pop_back();
        }
        if (ids != expected) {
            std::string got;
            for (unsigned id : ids) {
                got += " " + std::to_string(id);
            }
            fault("", "root children are" + (got.empty() ? std::string(" none") : got));
        }
    }

private:
    struct Record {
        unsigned id = 0;
        std::vector<Record> children;
    };

    void fault(std::string const& at, std::string const& what)
    {
        m_faults.push_back(m_name + (at.empty() ? "" : " " + at) + ": " + what);
    }

    static uint32_t u32(std::string const& b, size_t at)
    {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    }
    static unsigned u16(std::string const& b, size_t at)
    {
        return unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8;
    }

    // Inflates `stored` as one zlib stream that must take every byte; false when it is not
    // one.
    bool inflateWhole(std::string const& stored, std::string* plain, std::string const& at)
    {
        if (stored.size() < 2) {
            fault(at, "compressed payload too short for a zlib header");
            return false;
        }
        const unsigned cmf = uint8_t(stored[0]);
        const unsigned flg = uint8_t(stored[1]);
        if (cmf != 0x78 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) {
            fault(at, "payload does not start with a zlib header");
            return false;
        }
        if ((flg >> 6) != 2) {
            fault(at, "zlib header names compression level " + std::to_string(flg >> 6) + ", not the default");
        }
        z_stream z{};
        if (inflateInit(&z) != Z_OK) {
            fault(at, "inflateInit failed");
            return false;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
        z.avail_in = static_cast<uInt>(stored.size());
        plain->clear();
        char buffer[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            plain->append(buffer, sizeof buffer - z.avail_out);
            if (plain->size() > (256u << 20)) {
                break;
            }
        }
        const uInt left = z.avail_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END) {
            fault(at, "payload is not a whole zlib stream");
            return false;
        }
        if (left != 0) {
            fault(at, std::to_string(left) + " stored bytes after the zlib stream");
            return false;
        }
        return true;
    }

    bool readRecord(std::string const& b, size_t* pos, int parent, std::string const& path, Record* out)
    {
        ++m_records;
        if (b.size() - *pos < 9) {
            fault(path, "record header cut short");
            return false;
        }
        const unsigned type = uint8_t(b[*pos]);
        const unsigned flags = uint8_t(b[*pos + 1]);
        const unsigned id = u16(b, *pos + 2);
        const unsigned version = uint8_t(b[*pos + 4]);
        const uint32_t n = u32(b, *pos + 5);
        *pos += 9;
        const std::string at = (path.empty() ? "" : path + "/") + std::to_string(id);
        out->id = id;
        if (b.size() - *pos < size_t(n) + 4) {
            fault(at, "stored size " + std::to_string(n) + " runs past its bytes");
            return false;
        }
        const std::string stored = b.substr(*pos, n);
        const uint32_t sum = u32(b, *pos + n);
        *pos += size_t(n) + 4;
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0xEDB88320uL, reinterpret_cast<const Bytef*>(stored.data()), n));
        if (crc != sum) {
            fault(at, "checksum differs from crc32(0xEDB88320, stored bytes)");
        }
        if (type > 1) {
            fault(at, "type " + std::to_string(type));
            return false;
        }
        if (flags > 1) {
            fault(at, "flags " + std::to_string(flags) + " (only bit 0 may be set)");
        }
        ChunkKind const* kind = nullptr;
        for (ChunkKind const& k : chunkTable()) {
            if (k.id == id) {
                kind = &k;
            }
        }
        if (id == 101 && m_kind == FileKind::ScenarioMap && parent == 2) {
            if (type != 0 || flags != 0 || version > 1) {
                fault(at, "old game data record of type " + std::to_string(type) + ", flags " + std::to_string(flags) +
                              ", version " + std::to_string(version));
            }
        } else if (!kind) {
            fault(at, "id not in the table of written chunks");
        } else {
            if (kind->container != (type == 1)) {
                fault(at, type == 1 ? "a container, the table says data" : "data, the table says container");
            }
            if (kind->version != version) {
                fault(at, "version " + std::to_string(version) + ", the table says " + std::to_string(kind->version));
            }
            if (kind->compressed != ((flags & 1) != 0)) {
                fault(at, kind->compressed ? "stored uncompressed, the table says compressed"
                                           : "stored compressed, the table says uncompressed");
            }
            bool placed = false;
            for (int p : kind->parents) {
                placed = placed || p == parent;
            }
            if (!placed) {
                fault(at, parent < 0 ? "stands as a root" : "stands in chunk " + std::to_string(parent));
            }
        }
        std::string plain;
        if (flags & 1) {
            if (!inflateWhole(stored, &plain, at)) {
                return false;
            }
        } else {
            plain = stored;
        }
        if (type == 0) {
            checkBody(id, version, plain, at);
            return true;
        }
        if (plain.size() < 2) {
            fault(at, "container without child count");
            return false;
        }
        const unsigned count = u16(plain, 0);
        size_t childPos = 2;
        for (unsigned i = 0; i < count; ++i) {
            Record child;
            if (!readRecord(plain, &childPos, int(id), at, &child)) {
                return false;
            }
            out->children.push_back(std::move(child));
        }
        if (childPos != plain.size()) {
            fault(at,
                  std::to_string(plain.size() - childPos) + " bytes after the " + std::to_string(count) + " children");
        }
        return true;
    }

    // The bodies whose length the format fixes.
    void checkBody(unsigned id, unsigned version, std::string const& body, std::string const& at)
    {
        if (id == 0 && version == 1) {
            // The name and the time; the game adds the sizes and checksums of the "map" and
            // "data" files it vouches for (a marker byte of 1, then three words a file).
            const size_t named = body.size() < 2 ? 0 : 2 + u16(body, 0) + 4;
            if (named == 0 || body.size() < named ||
                (body.size() != named && (body.size() != named + 25 || body[named] != 1))) {
                fault(at, "descriptor body is not a name and a time");
            }
        } else if (id == 1 && version == 1) {
            if (body.size() < 8) {
                fault(at, "tile map body without its size");
                return;
            }
            const int32_t w = static_cast<int32_t>(u32(body, 0));
            const int32_t h = static_cast<int32_t>(u32(body, 4));
            if (w < 0 || h < 0 || body.size() != 8 + 3 * size_t(w + 1) * size_t(h + 1) + size_t(w) * size_t(h)) {
                fault(at, "tile map body of " + std::to_string(body.size()) + " bytes for " + std::to_string(w) +
                              " x " + std::to_string(h));
            }
        } else if (id == 14 && version == 0) {
            if (body.size() < 4) {
                fault(at, "ambient objects without a count");
                return;
            }
            const uint32_t n = u32(body, 0);
            size_t p = 4;
            for (uint32_t i = 0; i < n; ++i) {
                if (body.size() - p < 6 || body.size() - p - 6 < u16(body, p + 4)) {
                    fault(at, "ambient object " + std::to_string(i) + " cut short");
                    return;
                }
                p += 6 + u16(body, p + 4);
            }
            if (p != body.size()) {
                fault(at, "bytes after the ambient objects");
            }
        }
    }

    std::string m_name;
    FileKind m_kind = FileKind::Map;
    std::vector<std::string> m_faults;
    size_t m_records = 0;
};

// The faults of one file's bytes, each naming the file and the chunk path.
inline std::vector<std::string> checkChunkFile(std::string const& name, std::string const& bytes, FileKind kind)
{
    Checker checker(name);
    checker.checkFile(bytes, kind);
    return checker.faults();
}

}  // namespace chunkcheck
