/*
 * Pins down the binary format and the behaviour of DataChunk, a tree of typed records used for
 * saved games. A record is nine header bytes (type, flags, two-byte id, version, four-byte payload
 * size), the payload and a four-byte checksum; a container's payload is a child count followed by
 * its children's records. Most tests build a tree, store it with toBytes() and read it back with
 * fromBytes(), then compare trees or exact bytes, with helpers that build records and zlib streams
 * apart from the class. Others feed damaged input, refused writes, chunks shared between threads,
 * and files in a temporary folder. Chunks given to a container belong to it, so the tests delete
 * only roots.
 */
#include "game/savegames/datachunk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CCFileUtils.h"
#include "test_support.h"

using game::DataChunk;
using game::DataChunkType_Container;
using game::DataChunkType_Data;

namespace {

// Holds a root. Children are handed over as raw pointers through add() or addRecord() and are not
// deleted by the tests, so a chunk must leave its ChunkPtr through release() before it is added to
// a container.
typedef std::unique_ptr<DataChunk> ChunkPtr;

// Takes ints so that values above 127 and zero bytes can be listed directly; a string literal
// passed as a plain pointer would end at its first zero.
std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list) {
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// Lowest byte first: 0x01020304 gives 4, 3, 2, 1. The top byte needs no mask because v is unsigned
// and the shift fills with zeros.
std::string le32(uint32_t v)
{
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// Seeded CRC computed with zlib directly, independent of the writer.
uint32_t seededCrc(std::string const& s)
{
    // The running CRC starts at the seed instead of zlib's usual 0. With no bytes to add, zlib
    // returns the start value, so an empty payload has the seed itself as its checksum.
    return static_cast<uint32_t>(
        crc32(0xEDB88320u, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The checksum covers the payload alone, not the header. The payload is taken as stored, so a
// caller that sets the compression flag must pass bytes that are already deflated. An empty
// payload gives the smallest record, 9 + 4 = 13 bytes.
std::string record(int type, int flags, int id, int version, std::string const& payload)
{
    return bytes({type, flags, id & 0xFF, id >> 8, version}) + le32(static_cast<uint32_t>(payload.size())) + payload +
           le32(seededCrc(payload));
}

// A failed write is recorded as a test failure and the string is still returned. Tests that expect
// a refusal therefore call chunk.toBytes() themselves.
std::string toBytes(DataChunk& chunk)
{
    std::string out;
    EXPECT_TRUE(chunk.toBytes(out));
    return out;
}

// Structural equality: type, flags, id, version, payload, children.
void expectSameTree(DataChunk const& a, DataChunk const& b)
{
    EXPECT_EQ(a.getType(), b.getType());
    EXPECT_EQ(a.getFlags(), b.getFlags());
    EXPECT_EQ(a.getId(), b.getId());
    EXPECT_EQ(a.getVersion(), b.getVersion());
    EXPECT_EQ(a.getPayload(), b.getPayload());
    // The counts must agree before the loop, which checks only the end of a's children; with fewer
    // children in b it would run past them. A fatal failure leaves this call only, so the levels
    // above go on comparing.
    ASSERT_EQ(a.getChildCount(), b.getChildCount());
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        expectSameTree(**ia, **ib);
    }
}

// The zlib stream of the bytes; empty when compress fails.
std::string deflated(std::string const& plain)
{
    // compressBound() gives the largest size the stream can take, so compress() has room whatever
    // the bytes are.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string z(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
                 static_cast<uLong>(plain.size())) != Z_OK) {
        return std::string();
    }
    // compress() has changed size to the length really used; the rest of the buffer must go, or a
    // record would store it as part of the payload.
    z.resize(size);
    return z;
}

// A deterministic payload that compresses but not to nothing.
std::string mixedBytes(size_t size)
{
    // The generator starts from the same state each time, so a shorter result is the beginning of
    // a longer one. Each byte is one of 13 letters, a to m, which leaves deflate something to gain
    // without long runs.
    std::string out(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>((x >> 16) % 13 + 'a');
    }
    return out;
}

// The small tree used throughout: a root container (id 2) holding one data chunk (id 3)
// and an empty container (id 4).
DataChunk* smallTree()
{
    // The caller owns the root. The data payload is 8 bytes: four for the int, two for the
    // string's length and two for its letters.
    DataChunk* root = new DataChunk(DataChunkType_Container, game::SaveGameData_Root, 0);
    DataChunk* data = new DataChunk(DataChunkType_Data, game::SaveGameData_Resources, 7);
    data->write(0x01020304);
    data->writeString("ab");
    root->add(data);
    root->add(new DataChunk(DataChunkType_Container, game::SaveGameData_Objects, 0));
    return root;
}

}  // namespace

TEST(DataChunkChecksum, SeededCrcOfKnownPayloads)
{
    EXPECT_EQ(DataChunk::checksum("", 0), 0xEDB88320u);
    EXPECT_EQ(DataChunk::checksum("abc", 3), 0xD87DF7F9u);

    DataChunk empty(DataChunkType_Data, 11, 0);
    // An empty payload makes the record 13 bytes long, and its last four are the seed 0xEDB88320,
    // lowest byte first.
    EXPECT_EQ(toBytes(empty), bytes({0, 0, 11, 0, 0, 0, 0, 0, 0, 0x20, 0x83, 0xB8, 0xED}));
}

// Short and long payloads at every alignment give zlib's seeded CRC-32.
TEST(DataChunkChecksum, EqualsZlibCrcForAnyLengthAndAlignment)
{
    // The longest read is 4096 bytes from offset 7, which ends at 4103 and so stays inside the
    // 5000. Within this test the name hides the bytes() helper.
    std::vector<unsigned char> bytes(5000);
    uint32_t state = 12345;
    for (unsigned char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    std::vector<size_t> lengths;
    // Every length up to 70 is tried, so code that works in blocks meets each possible remainder;
    // the list after it steps around larger powers of two.
    for (size_t n = 0; n <= 70; ++n) {
        lengths.push_back(n);
    }
    for (size_t n : {255, 256, 1023, 1024, 1025, 4096}) {
        lengths.push_back(n);
    }
    for (size_t n : lengths) {
        // Eight starting offsets cover each position within an eight-byte word.
        for (size_t offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(::testing::Message() << n << " bytes at " << offset);
            const uLong expected = crc32(0xEDB88320u, bytes.data() + offset, static_cast<uInt>(n));
            EXPECT_EQ(static_cast<uint32_t>(expected), DataChunk::checksum(bytes.data() + offset, n));
        }
    }
}

TEST(DataChunkLayout, SmallTreeIsWrittenByteExactly)
{
    ChunkPtr root(smallTree());
    std::string dataPayload = bytes({4, 3, 2, 1, 2, 0, 'a', 'b'});
    // A container's payload starts with its child count in two bytes, followed by whole child
    // records with their own headers and checksums. Here that is 2 + 21 + 15 = 38 bytes, so the
    // root's record takes 51.
    std::string rootPayload = bytes({2, 0}) + record(0, 0, 3, 7, dataPayload) + record(1, 0, 4, 0, bytes({0, 0}));
    std::string expected = record(1, 0, 2, 0, rootPayload);
    EXPECT_EQ(toBytes(*root), expected);

    testsupport::TempDir dir;
    ASSERT_TRUE(root->toFile(dir.file("map")));
    // A file is the root's record behind the four magic bytes; toBytes() leaves them out. For this
    // tree the file is 55 bytes long.
    EXPECT_EQ(testsupport::readFile(dir.file("map")), "ZKSV" + expected);

    ChunkPtr back(DataChunk::fromFile(dir.file("map")));
    ASSERT_TRUE(back);
    expectSameTree(*root, *back);
    // The id is looked up among the root's children, and the reads that follow consume the payload
    // exactly, which leaves nothing over and no error.
    DataChunk* data = back->findChild(3);
    ASSERT_TRUE(data);
    int i = 0;
    EXPECT_TRUE(data->read(&i));
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(data->readString(), "ab");
    EXPECT_EQ(data->getReadRemaining(), 0u);
    EXPECT_FALSE(data->hasReadError());
}

TEST(DataChunkLayout, PrimitiveEncodings)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*write)(DataChunk&);
        std::string expected;
    };
    // The two low bytes of Sample_B differ, so a swapped byte order would show as 1, 2 instead of
    // 2, 1.
    enum Sample { Sample_A = 1, Sample_B = 0x102 };
    // Integers are stored lowest byte first, and long takes four bytes even where the platform's
    // long has eight. A width argument keeps the lowest bytes: 0x1234 with width 1 is 0x34.
    // Strings carry a two-byte length, so a zero byte inside one survives; the test gives its
    // length of 4 explicitly for that reason.
    const Case cases[] = {
        {"bool",
         [](DataChunk& c) {
             c.write(true);
             c.write(false);
         },
         bytes({1, 0})},
        {"char", [](DataChunk& c) { c.write(static_cast<char>(-2)); }, bytes({0xFE})},
        {"unsigned char", [](DataChunk& c) { c.write(static_cast<unsigned char>(150)); }, bytes({150})},
        {"short", [](DataChunk& c) { c.write(static_cast<short>(-2)); }, bytes({0xFE, 0xFF})},
        {"unsigned short", [](DataChunk& c) { c.write(static_cast<unsigned short>(0xBEEF)); }, bytes({0xEF, 0xBE})},
        {"int", [](DataChunk& c) { c.write(-1); }, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"long is 4 bytes", [](DataChunk& c) { c.write(0x01020304L); }, bytes({4, 3, 2, 1})},
        {"unsigned long is 4 bytes", [](DataChunk& c) { c.write(0xA0B0C0D0UL); }, bytes({0xD0, 0xC0, 0xB0, 0xA0})},
        {"float", [](DataChunk& c) { c.write(1.0f); }, bytes({0, 0, 0x80, 0x3F})},
        {"enum", [](DataChunk& c) { c.write(Sample_B); }, bytes({2, 1, 0, 0})},
        {"width 1 of an int", [](DataChunk& c) { c.write(0x1234, 1); }, bytes({0x34})},
        {"width 2 of an enum", [](DataChunk& c) { c.write(Sample_B, 2); }, bytes({2, 1})},
        {"empty string", [](DataChunk& c) { c.writeString(""); }, bytes({0, 0})},
        {"string bytes unconverted", [](DataChunk& c) { c.writeString(std::string("\xC3\xA4\0x", 4)); },
         bytes({4, 0, 0xC3, 0xA4, 0, 'x'})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        DataChunk chunk(DataChunkType_Data, 1, 0);
        c.write(chunk);
        EXPECT_EQ(chunk.getPayload(), c.expected);
    }
}

// Nothing in the payload records the types, so the reads must follow the writes in order and
// width. A read of another width would shift each value behind it.
TEST(DataChunkLayout, ValuesReadBackAsWritten)
{
    enum Sample { Sample_A = 1, Sample_B = 0x102 };
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.write(true);
    chunk.write(static_cast<char>(-100));
    chunk.write(static_cast<short>(-12345));
    chunk.write(static_cast<unsigned short>(54321));
    chunk.write(-7);
    // The value is above the range of a signed int. Where long has eight bytes, reading the four
    // stored ones back must fill the rest with zeros and not with the sign.
    chunk.write(4000000000UL);
    chunk.write(-2.5f);
    chunk.write(Sample_B);
    chunk.write(0xABCD, 2);
    chunk.write(0xFF, 1);
    chunk.writeString("kelmora");

    // The variables start with values that differ from the written ones, so a read that stores
    // nothing cannot pass.
    bool b = false;
    char c = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned long ul = 0;
    float f = 0;
    Sample e = Sample_A;
    int w = 0;
    EXPECT_TRUE(chunk.read(&b));
    EXPECT_TRUE(chunk.read(&c));
    EXPECT_TRUE(chunk.read(&s));
    EXPECT_TRUE(chunk.read(&us));
    EXPECT_TRUE(chunk.read(&i));
    EXPECT_TRUE(chunk.read(&ul));
    EXPECT_TRUE(chunk.read(&f));
    EXPECT_TRUE(chunk.read(&e));
    EXPECT_TRUE(chunk.read(&w, 2));
    EXPECT_EQ(b, true);
    EXPECT_EQ(c, -100);
    EXPECT_EQ(s, -12345);
    EXPECT_EQ(us, 54321);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(ul, 4000000000UL);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(e, Sample_B);
    EXPECT_EQ(w, 0xABCD);  // zero-extended
    // readInt() returns the value instead of storing it, and 0xFF in one byte comes back as 255,
    // not -1.
    EXPECT_EQ(chunk.readInt(1), 0xFF);
    EXPECT_EQ(chunk.readString(), "kelmora");
    EXPECT_FALSE(chunk.hasReadError());
}

// The byte is written as a number because write(bool) stores 0 or 1. Reading must turn any
// non-zero byte into a proper true.
TEST(DataChunkLayout, NonZeroBoolByteReadsTrue)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.write(static_cast<unsigned char>(2));
    bool b = false;
    EXPECT_TRUE(chunk.read(&b));
    EXPECT_TRUE(b);
}

TEST(DataChunkLayout, WritingIsRepeatableAndIndependentOfReading)
{
    ChunkPtr root(smallTree());
    std::string first = toBytes(*root);
    DataChunk* data = root->findChild(3);
    int i = 0;
    // Moves the read position by four bytes. Storing must still write the payload from its start,
    // which the next line checks.
    data->read(&i);
    EXPECT_EQ(toBytes(*root), first);
    // Appending after a partial read still appends, and the read goes on where it was.
    data->write(static_cast<short>(9));
    // The earlier read stopped behind the int, so the string comes next and the appended short
    // last: the write did not move the read position.
    EXPECT_EQ(data->readString(), "ab");
    short s = 0;
    EXPECT_TRUE(data->read(&s));
    EXPECT_EQ(s, 9);
}

TEST(DataChunkLayout, TextStreamsShareThePayload)
{
    DataChunk chunk(DataChunkType_Data, 200, 0);
    *chunk.getOutputStream() << "map=meadow\nspeed " << 2 << "\n";
    std::string line;
    // Takes the line and its newline. More text is then written to the output side, and the
    // reading goes on behind this line.
    ASSERT_TRUE(std::getline(*chunk.getInputStream(), line));
    EXPECT_EQ(line, "map=meadow");
    *chunk.getOutputStream() << "more\n";
    std::string word;
    int n = 0;
    *chunk.getInputStream() >> word >> n;
    EXPECT_EQ(word, "speed");
    EXPECT_EQ(n, 2);
    // Reading the number stopped in front of the newline, so this call takes only the empty rest
    // of that line. Without it the next getline() would give an empty line instead of more.
    std::getline(*chunk.getInputStream(), line);
    ASSERT_TRUE(std::getline(*chunk.getInputStream(), line));
    EXPECT_EQ(line, "more");
    EXPECT_EQ(chunk.getPayload(), "map=meadow\nspeed 2\nmore\n");

    // Direct reads and the text stream move one read position, also across a seek and a
    // put back.
    DataChunk mixed(DataChunkType_Data, 200, 0);
    mixed.writeString("ab");
    *mixed.getOutputStream() << "42 x";
    // The same stream is used through all the direct reads that follow, so it has to see the
    // position they leave.
    std::istream& in = *mixed.getInputStream();
    EXPECT_EQ(mixed.readString(), "ab");
    int number = 0;
    in >> number;
    EXPECT_EQ(number, 42);
    // The string took its 4 bytes and the number 2 more, which leaves the space and the x.
    EXPECT_EQ(mixed.getReadRemaining(), 2u);
    EXPECT_EQ(in.get(), ' ');
    // The space is put back, so the direct read after it must deliver that same space again.
    in.unget();
    char space = 0;
    EXPECT_TRUE(mixed.read(&space));
    EXPECT_EQ(space, ' ');
    in.seekg(0);
    // After the seek to 0 the string is read from its length bytes once more, and the text read
    // that follows stops at the space behind 42.
    EXPECT_EQ(mixed.readString(), "ab");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "42");

    DataChunk container(DataChunkType_Container, 2, 0);
    // A container holds children rather than bytes of its own, so it offers no text stream; both
    // getters answer null.
    EXPECT_EQ(container.getOutputStream(), nullptr);
    EXPECT_EQ(container.getInputStream(), nullptr);
    EXPECT_EQ(container.begin(), container.end());
}

TEST(DataChunkCompression, LargePayloadRoundTripsCompressed)
{
    std::string big = mixedBytes(700 * 1024);
    DataChunk chunk(DataChunkType_Data, 1, 1);
    chunk.setCompressed(true);
    chunk.writeBytes(big.data(), big.size());
    std::string stored = toBytes(chunk);
    // The payload has 13 different letters, so the stream must come out shorter; equal or longer
    // would mean it was not deflated.
    EXPECT_LT(stored.size(), big.size());
    // Storing leaves the flag set, which shows that the payload really went out as a stream.
    EXPECT_TRUE(chunk.isCompressed());

    std::string error;
    ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->isCompressed());
    EXPECT_EQ(back->getPayload(), big);
    // Read back compressed, written compressed again: identical bytes.
    EXPECT_EQ(toBytes(*back), stored);
}

TEST(DataChunkLayout, SpacesAndSpansAreBytesInPlace)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.write(static_cast<short>(7));
    // writeSpace() adds the bytes at the end and returns where they start. They are filled before
    // the next write, which may make the payload grow and move.
    char* space = chunk.writeSpace(3);
    space[0] = 'a';
    space[1] = 'b';
    space[2] = 'c';
    chunk.write(static_cast<short>(9));
    EXPECT_EQ(chunk.getPayload(), bytes({7, 0, 'a', 'b', 'c', 9, 0}));

    short s = 0;
    ASSERT_TRUE(chunk.read(&s));
    // The span points at the stored bytes and moves the read position by its length, from 2 to 5.
    const unsigned char* span = chunk.readSpan(3);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(span), 3), "abc");
    EXPECT_EQ(chunk.readSpan(3), nullptr) << "only two bytes are left";
    EXPECT_TRUE(chunk.hasReadError());
    EXPECT_EQ(chunk.getReadRemaining(), 2u) << "a refused span consumes nothing";
    // The error flag stays set but does not block reading: a request that fits in the two
    // remaining bytes still succeeds.
    EXPECT_TRUE(chunk.read(&s));
    EXPECT_EQ(s, 9);
}

// Short payloads live in the chunk itself and move to the heap as they grow: around that
// size, bytes, the read position and the stored record stay what was written.
TEST(DataChunkLayout, PayloadsAroundTheInlineSizeKeepBytesAndReadPosition)
{
    // The lengths stand just below, at and just above 64 and 128, with the smallest ones and one
    // well beyond.
    const size_t sizes[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 300};
    for (size_t size : sizes) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (compressed ? " compressed" : " plain"));
            const std::string body = mixedBytes(size);
            DataChunk chunk(DataChunkType_Data, 7, 0);
            chunk.setCompressed(compressed);
            // Half byte by byte, half at once; a read in between keeps its place.
            for (size_t i = 0; i < size / 2; ++i) {
                chunk.write(body[i]);
            }
            char first = 0;
            // Half of size 0 or 1 is no byte at all, so nothing has been written yet that could be
            // read.
            const bool readFirst = size >= 2;
            if (readFirst) {
                ASSERT_TRUE(chunk.read(&first));
                EXPECT_EQ(first, body[0]);
            }
            // Takes the rest, rounded up: of 65 bytes, 32 were written singly and 33 follow here.
            // The growth happens while the read position stands at 1.
            chunk.writeBytes(body.data() + size / 2, size - size / 2);
            EXPECT_EQ(chunk.getPayload(), body);
            EXPECT_EQ(chunk.getReadRemaining(), size - (readFirst ? 1 : 0));
            std::string rest(chunk.getReadRemaining(), '\0');
            // For size 0 this asks for no bytes, which must succeed; &rest[0] is valid for an
            // empty string as well.
            ASSERT_TRUE(chunk.readBytes(&rest[0], rest.size()));
            EXPECT_EQ(rest, body.substr(readFirst ? 1 : 0));

            const std::string stored = toBytes(chunk);
            std::string error;
            ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
            ASSERT_TRUE(back) << error;
            EXPECT_EQ(back->getPayload(), body);
            EXPECT_EQ(toBytes(*back), stored);
            // A loaded payload grows on behind its bytes.
            const std::string more = mixedBytes(70);
            // The chunk was read from stored bytes and is now written to. The new bytes must
            // follow the loaded ones, and the whole must read from the start.
            back->writeBytes(more.data(), more.size());
            EXPECT_EQ(back->getPayload(), body + more);
            std::string all(size + more.size(), '\0');
            ASSERT_TRUE(back->readBytes(&all[0], all.size()));
            EXPECT_EQ(all, body + more);
        }
    }
}

// Records inside a container read their bytes where the container holds them: writing to one
// record (a text stream too) changes neither its siblings nor the bytes the tree was read
// from, and a loaded record outlives nothing it reads.
TEST(DataChunkLayout, RecordsInsideContainersKeepTheirOwnBytes)
{
    const size_t sizes[] = {0, 1, 64, 65, 300};
    for (bool rootCompressed : {false, true}) {
        for (bool innerCompressed : {false, true}) {
            SCOPED_TRACE(std::string(rootCompressed ? "compressed" : "plain") + " root, " +
                         (innerCompressed ? "compressed" : "plain") + " inner container");
            DataChunk root(DataChunkType_Container, 2, 0);
            root.setCompressed(rootCompressed);
            DataChunk* inner = new DataChunk(DataChunkType_Container, 4, 0);
            inner->setCompressed(innerCompressed);
            std::vector<std::string> bodies;
            for (size_t size : sizes) {
                // The number of bodies so far is added to each size, which gives lengths 0, 2, 66,
                // 68 and 304, all different, so swapped records would be noticed.
                bodies.push_back(mixedBytes(size + bodies.size()));
                DataChunk* leaf = new DataChunk(DataChunkType_Data, 5, 0);
                leaf->writeBytes(bodies.back().data(), bodies.back().size());
                (bodies.size() % 2 ? inner : &root)->add(leaf);
            }
            root.add(inner);
            std::string stored = toBytes(root);
            // Kept apart because stored is overwritten below, while the tree must still produce
            // these bytes.
            const std::string original = stored;

            std::string error;
            ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
            ASSERT_TRUE(back) << error;
            // The caller's bytes may go at once.
            std::fill(stored.begin(), stored.end(), '\0');
            expectSameTree(root, *back);
            EXPECT_EQ(toBytes(*back), original);

            // The leaves are gathered in tree order: first the two held by the root (2 and 68
            // bytes), then the three of the inner container (0, 66 and 304), which was added last.
            std::vector<DataChunk*> leaves;
            for (DataChunk* child : *back) {
                if (child->getType() == DataChunkType_Data) {
                    leaves.push_back(child);
                } else {
                    leaves.insert(leaves.end(), child->begin(), child->end());
                }
            }
            ASSERT_EQ(leaves.size(), bodies.size());
            // Filled from the leaves and not from bodies, whose order is that of creation. The
            // payloads themselves were already compared by expectSameTree().
            std::vector<std::string> expected;
            for (DataChunk* leaf : leaves) {
                expected.push_back(leaf->getPayload());
            }
            for (size_t i = 0; i < leaves.size(); ++i) {
                SCOPED_TRACE("record " + std::to_string(i));
                DataChunk* leaf = leaves[i];
                char first = 0;
                const bool readFirst = !expected[i].empty();
                if (readFirst) {
                    ASSERT_TRUE(leaf->read(&first));
                    EXPECT_EQ(first, expected[i][0]);
                }
                // Leaves alternate between a direct string, with its two length bytes, and the
                // text stream, which adds none.
                if (i % 2) {
                    leaf->writeString("more");
                    expected[i] += bytes({4, 0}) + "more";
                } else {
                    *leaf->getOutputStream() << "text " << i;
                    expected[i] += "text " + std::to_string(i);
                }
                EXPECT_EQ(leaf->getReadRemaining(), expected[i].size() - (readFirst ? 1 : 0));
                // All the leaves are compared after each write, so bytes that spill into a
                // neighbouring record are caught at the write that caused it.
                for (size_t j = 0; j < leaves.size(); ++j) {
                    EXPECT_EQ(leaves[j]->getPayload(), expected[j]) << "record " << j;
                }
            }
        }
    }
}

TEST(DataChunkCompression, AnInflatedPayloadTakesMoreBytesAndReadsOn)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.setCompressed(true);
    const std::string text = mixedBytes(300 * 1024);
    // The payload starts with a string of 1000 bytes so that the read position stands at 1002, in
    // the middle of the inflated bytes, when more is written.
    chunk.writeString(text.substr(0, 1000));
    chunk.writeBytes(text.data(), text.size());
    std::string error;
    const std::string stored = toBytes(chunk);
    ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->readString(), text.substr(0, 1000));
    back->write(static_cast<int>(-5));
    back->writeString("tail");
    std::string body(text.size(), '\0');
    // Crosses from there to the end of the loaded bytes; the int and the string written meanwhile
    // must follow directly behind them.
    ASSERT_TRUE(back->readBytes(&body[0], body.size()));
    EXPECT_EQ(body, text);
    int n = 0;
    EXPECT_TRUE(back->read(&n));
    EXPECT_EQ(n, -5);
    EXPECT_EQ(back->readString(), "tail");
    EXPECT_EQ(back->getReadRemaining(), 0u);
    EXPECT_FALSE(back->hasReadError());
}

TEST(DataChunkCompression, CompressedContainerInsideCompressedContainer)
{
    ChunkPtr root(new DataChunk(DataChunkType_Container, 2, 0));
    root->setCompressed(true);
    DataChunk* inner = new DataChunk(DataChunkType_Container, 4, 0);
    inner->setCompressed(true);
    for (int i = 0; i < 3; ++i) {
        DataChunk* leaf = new DataChunk(DataChunkType_Data, 5, 0);
        // Only the middle leaf is compressed, so plain and compressed records lie side by side in
        // a stream that is itself inside another stream.
        leaf->setCompressed(i == 1);
        leaf->writeString(mixedBytes(1000 + i));
        inner->add(leaf);
    }
    root->add(inner);
    root->add(new DataChunk(DataChunkType_Data, 14, 0));

    std::string stored = toBytes(*root);
    // The stored root payload is a zlib stream, not the child count.
    ASSERT_GT(stored.size(), 11u);
    // Byte 1 of a record holds the flags and byte 9 is the first of the payload. A zlib stream
    // with the usual 32 KiB window starts with 0x78; a plain payload would have the child count 2
    // there.
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 1);
    EXPECT_EQ(static_cast<unsigned char>(stored[9]), 0x78);

    std::string error;
    ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
    ASSERT_TRUE(back) << error;
    expectSameTree(*root, *back);
}

// Compressed payloads are standard zlib streams: what zlib itself writes (at any level) loads,
// and what the writer stores uncompresses with zlib.
TEST(DataChunkCompression, PayloadsAreZlibStreamsBothWays)
{
    // A tree with a compressed leaf inside, once with a compressed root and once without.
    auto tree = [](bool compressedRoot) {
        DataChunk* root = smallTree();
        root->setCompressed(compressedRoot);
        DataChunk* leaf = new DataChunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
        leaf->setCompressed(true);
        leaf->writeString(mixedBytes(5000));
        root->add(leaf);
        return ChunkPtr(root);
    };
    // Both trees hold the same children; only the root's flag differs. The plain root's payload
    // must therefore be what the packed root's stream inflates to.
    ChunkPtr packed = tree(true);
    ChunkPtr plain = tree(false);
    const std::string packedBytes = toBytes(*packed);
    const std::string plainBytes = toBytes(*plain);
    // Takes off the nine header bytes in front and the four checksum bytes behind, leaving the
    // stream alone.
    const size_t packedSize = packedBytes.size() - 9 - 4;
    const std::string plainPayload = plainBytes.substr(9, plainBytes.size() - 9 - 4);
    std::string unpacked(plainPayload.size(), '\0');
    uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
    // The output has exactly the size of the plain payload, so uncompress() fails if the stream
    // would give more; a shorter result would leave zeros that the comparison finds.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&unpacked[0]), &unpackedSize,
                         reinterpret_cast<const Bytef*>(packedBytes.data() + 9), static_cast<uLong>(packedSize)),
              Z_OK);
    EXPECT_EQ(unpacked, plainPayload) << "the root's stream holds the records of its children";

    const std::string text = mixedBytes(200 * 1024);
    // The level changes how hard zlib searches and not the format, so each of the three must load.
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string z(size, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
                            static_cast<uLong>(text.size()), level),
                  Z_OK);
        z.resize(size);
        std::string error;
        // The two calls build equal strings, so the pointer of one and the size of the other fit
        // together, and both live until the end of the whole statement.
        ChunkPtr leaf(DataChunk::fromBytes(record(0, 1, 1, 0, z).data(), record(0, 1, 1, 0, z).size(), &error));
        ASSERT_TRUE(leaf) << error;
        EXPECT_EQ(leaf->getPayload(), text);
    }
    // A container compressed by zlib, holding the plain tree's children.
    const std::string container = record(1, 1, 2, 0, deflated(plainPayload));
    std::string error;
    ChunkPtr back(DataChunk::fromBytes(container.data(), container.size(), &error));
    ASSERT_TRUE(back) << error;
    // The container was put together by hand with the flag set, so it must equal the packed tree,
    // including the flags. The big leaf inside it is still a stream of its own.
    expectSameTree(*packed, *back);
}

namespace {

// A deterministic payload that deflate cannot shorten: its stream is longer than itself.
std::string noiseBytes(size_t size)
{
    // An xorshift generator: its state must not be zero, or each later state would be zero too.
    // The topmost byte of the state is taken each time.
    std::string out(size, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x >> 56);
    }
    return out;
}

// Walks the record at *pos without the reader: every stored size and checksum agrees with
// its payload, compressed payloads inflate with zlib, containers hold as many records as
// they count. Answers the number of data records seen.
size_t checkRecord(std::string const& in, size_t* pos)
{
    // The smallest record is 13 bytes. *pos must not lie beyond the end, or the unsigned
    // subtraction would wrap. On failure *pos is set to the end, which makes the loop of the
    // caller stop.
    if (in.size() - *pos < 13) {
        ADD_FAILURE() << "record cut at " << *pos;
        *pos = in.size();
        return 0;
    }
    const unsigned char* h = reinterpret_cast<const unsigned char*>(in.data()) + *pos;
    // The top byte is made unsigned before the shift by 24, since a value of 128 or more would not
    // fit a signed int.
    const uint32_t stored = h[5] | (h[6] << 8) | (h[7] << 16) | (static_cast<uint32_t>(h[8]) << 24);
    // Compares the bytes that remain with the size instead of adding to *pos, so a huge stored
    // size cannot wrap the sum.
    if (in.size() - *pos - 13 < stored) {
        ADD_FAILURE() << "stored size beyond the bytes at " << *pos;
        *pos = in.size();
        return 0;
    }
    std::string payload = in.substr(*pos + 9, stored);
    // The checksum is taken of the stored bytes, before they are inflated, because the writer
    // covers the stream and not what it holds.
    EXPECT_EQ(in.substr(*pos + 9 + stored, 4), le32(seededCrc(payload))) << "checksum at " << *pos;
    *pos += 13 + stored;
    if (h[1] & 1) {
        // Room for four times the stream and 70000 bytes more is ample here, as noise hardly
        // shrinks. Strongly packed data could need more, and uncompress() would then fail.
        std::string plain(payload.size() * 4 + 70000, '\0');
        uLongf size = static_cast<uLongf>(plain.size());
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size, reinterpret_cast<const Bytef*>(payload.data()),
                             static_cast<uLong>(payload.size())),
                  Z_OK);
        plain.resize(size);
        payload = plain;
    }
    if (h[0] == 0) {
        return 1;
    }
    EXPECT_GE(payload.size(), 2u);
    const size_t count = static_cast<unsigned char>(payload[0]) | (static_cast<unsigned char>(payload[1]) << 8);
    // The first record begins behind the two count bytes, and each nested call moves inner to the
    // next one. The second loop condition ends the walk when the payload is used up before the
    // count is reached.
    size_t inner = 2;
    size_t data = 0;
    for (size_t i = 0; i < count && inner < payload.size(); ++i) {
        data += checkRecord(payload, &inner);
    }
    // Catches bytes behind the last child as well as a count that is larger than the records
    // present.
    EXPECT_EQ(inner, payload.size()) << "container payload fully used";
    return data;
}

}  // namespace

// Streams longer than their payloads (bytes deflate cannot shorten), of sizes around the
// writer's buffer sizes, plain or compressed at every level of a tree: every record's size
// and checksum hold and the tree reads back as written.
TEST(DataChunkCompression, StreamsLongerThanTheirPayloadsAtEveryLevel)
{
    // Says which levels of the tree are compressed: the root, the container inside it and the data
    // records.
    struct Case {
        const char* what;
        bool root;
        bool inner;
        bool leaves;
    } const cases[] = {
        {"plain tree", false, false, false},         {"compressed leaves in a plain tree", false, false, true},
        {"compressed root", true, false, false},     {"compressed inner container", false, true, false},
        {"compressed everywhere", true, true, true},
    };
    const size_t sizes[] = {0, 1, 63, 64, 65, 1000, 4095, 4096, 70000, 300000};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkPtr root(new DataChunk(DataChunkType_Container, 2, 0));
        root->setCompressed(c.root);
        DataChunk* inner = new DataChunk(DataChunkType_Container, 4, 0);
        inner->setCompressed(c.inner);
        std::vector<DataChunk*> leaves;
        for (size_t size : sizes) {
            // Each size goes into the root and into the inner container, so ten sizes make twenty
            // leaves; checkRecord() must count the same number.
            for (DataChunk* parent : {root.get(), inner}) {
                DataChunk* leaf = new DataChunk(DataChunkType_Data, 5, 1);
                leaf->setCompressed(c.leaves);
                const std::string noise = noiseBytes(size);
                leaf->writeBytes(noise.data(), noise.size());
                parent->add(leaf);
                leaves.push_back(leaf);
            }
        }
        // The inner container follows the root's own leaves, so its stream starts after many bytes
        // have already been written.
        root->add(inner);
        const std::string stored = toBytes(*root);
        // Every stream fits the room deflate may take: nothing falls back to being stored.
        EXPECT_EQ(root->isCompressed(), c.root);
        EXPECT_EQ(inner->isCompressed(), c.inner);
        for (DataChunk const* leaf : leaves) {
            EXPECT_EQ(leaf->isCompressed(), c.leaves);
        }
        size_t pos = 0;
        EXPECT_EQ(checkRecord(stored, &pos), leaves.size());
        // One record must account for the whole output, with no bytes behind it.
        EXPECT_EQ(pos, stored.size());
        std::string error;
        ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
        ASSERT_TRUE(back) << error;
        expectSameTree(*root, *back);
        // The same tree again gives the same bytes.
        EXPECT_EQ(toBytes(*root), stored);
    }
}

TEST(DataChunkCompression, EmptyContainerPayloadIsTwoZeroBytes)
{
    DataChunk root(DataChunkType_Container, 7, 1);
    // The two bytes are a child count of 0. An entirely empty payload would be refused when read,
    // for lack of a count.
    EXPECT_EQ(toBytes(root), record(1, 0, 7, 1, bytes({0, 0})));
}

TEST(DataChunkReading, ReadsPastTheEndFailCleanly)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.write(static_cast<short>(5));
    int i = 42;
    EXPECT_FALSE(chunk.read(&i));
    // A failed read clears the variable instead of leaving the 42 there, so a caller that does not
    // look at the result still gets a fixed value.
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(chunk.hasReadError());
    EXPECT_EQ(chunk.getReadRemaining(), 2u);  // nothing consumed

    // A string that claims more bytes than are left.
    DataChunk str(DataChunkType_Data, 1, 0);
    // The first two bytes are read as the length, 60000, while only three bytes follow.
    str.write(static_cast<unsigned short>(60000));
    str.writeBytes("abc", 3);
    EXPECT_EQ(str.readString(), "");
    EXPECT_TRUE(str.hasReadError());

    DataChunk view(DataChunkType_Data, 1, 0);
    view.write(static_cast<unsigned short>(4));
    view.writeBytes("abc", 3);
    EXPECT_EQ(view.readStringView(), "");
    EXPECT_TRUE(view.hasReadError());
    // The two length bytes stay consumed after the refusal and the three letters do not, unlike
    // the failed int above, which took nothing.
    EXPECT_EQ(view.getReadRemaining(), 3u);
}

TEST(DataChunkReading, StringViewsReadInPlace)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    chunk.writeString("kelmora");
    chunk.writeString("");
    chunk.writeString(std::string("a\0b", 3));
    chunk.writeString("tail");
    // A span of no bytes tells where the read position is without moving it.
    const unsigned char* at = chunk.readSpan(0);
    const std::string_view first = chunk.readStringView();
    EXPECT_EQ(first, "kelmora");
    // The view starts two bytes on, right behind the length, so it points into the payload and not
    // at a copy. It is only valid as long as those bytes stay where they are.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(first.data()), at + 2);
    EXPECT_EQ(chunk.readStringView(), "");
    EXPECT_EQ(chunk.readStringView(), std::string_view("a\0b", 3));
    EXPECT_EQ(chunk.readString(), "tail");
    EXPECT_FALSE(chunk.hasReadError());
    // At the end even the length is missing. The result is empty, as for the stored empty string
    // above, and only hasReadError() tells the two apart.
    EXPECT_EQ(chunk.readStringView(), "");
    EXPECT_TRUE(chunk.hasReadError());
}

TEST(DataChunkReading, CorruptInputIsRefused)
{
    ChunkPtr root(smallTree());
    // With a compressed child inside, the damage below also hits the bytes of a stream.
    root->findChild(3)->setCompressed(true);
    std::string good = "ZKSV" + toBytes(*root);
    ChunkPtr ok(DataChunk::fromFileData(good.data(), good.size()));
    ASSERT_TRUE(ok);

    // Every truncation of a valid file fails without a crash.
    for (size_t n = 0; n < good.size(); ++n) {
        ChunkPtr cut(DataChunk::fromFileData(good.data(), n));
        EXPECT_FALSE(cut) << "truncated to " << n;
    }
    // Every flipped byte is caught except the root's flags (0x5A leaves the compression bit
    // alone), id and version: the children's records lie inside the root's checksum.
    size_t caught = 0;
    // Starts behind the four magic bytes; a wrong magic is tried in the cases below.
    for (size_t n = 4; n < good.size(); ++n) {
        std::string bad = good;
        bad[n] = static_cast<char>(bad[n] ^ 0x5A);
        ChunkPtr chunk(DataChunk::fromFileData(bad.data(), bad.size()));
        caught += chunk ? 0 : 1;
    }
    // Of the bytes behind the magic all but four are caught. Those are the flags, the two id bytes
    // and the version of the root, at file offsets 5 to 8, which no checksum covers.
    EXPECT_EQ(caught, good.size() - 4 - 4);

    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    std::string payload = bytes({1, 2, 3});
    // record() computes a correct checksum for whatever it is given, so each case gets as far as
    // the reason it names. For the changed byte, offset 10 is the second payload byte (9 header
    // bytes come first), altered after the checksum was made.
    const Case cases[] = {
        {"wrong magic", "ZKSW" + record(0, 0, 1, 0, payload), "not a chunk file"},
        {"short magic", "ZKS", "not a chunk file"},
        {"changed payload byte", "ZKSV" + record(0, 0, 1, 0, payload).replace(10, 1, "\x09"), "checksum"},
        {"huge claimed length",
         "ZKSV" + bytes({0, 0, 1, 0, 0}) + le32(0xFFFFFFF0u) + payload + le32(seededCrc(payload)), "truncated"},
        {"unknown type", "ZKSV" + record(2, 0, 1, 0, payload), "type"},
        {"container without count", "ZKSV" + record(1, 0, 2, 0, ""), "child count"},
        {"child count beyond the payload", "ZKSV" + record(1, 0, 2, 0, bytes({0xFF, 0xFF}) + record(0, 0, 3, 0, "")),
         "truncated"},
        {"compressed flag on raw bytes", "ZKSV" + record(0, 1, 1, 0, payload), "decompress"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ChunkPtr chunk(DataChunk::fromFileData(c.file.data(), c.file.size(), &error));
        EXPECT_FALSE(chunk);
        // Looks for a part of the message, so its wording can change around these words.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(DataChunkReading, InflationIsBounded)
{
    // 4 MiB of zeros deflate to about 4 KiB: one such chunk is fine, but forty of them in
    // one file exceed what a whole tree may inflate to.
    std::string zeros(4u * 1024 * 1024, '\0');
    const std::string z = deflated(zeros);
    ASSERT_FALSE(z.empty());

    std::string one = record(0, 1, 1, 0, z);
    std::string error;
    ChunkPtr chunk(DataChunk::fromBytes(one.data(), one.size(), &error));
    ASSERT_TRUE(chunk) << error;
    EXPECT_EQ(chunk->getPayload().size(), zeros.size());

    // The child count, 40 in two bytes, lowest first.
    std::string many = bytes({40, 0});
    for (int i = 0; i < 40; ++i) {
        many += one;
    }
    // The container itself is plain: what goes over the limit is the sum of its children, 40 times
    // 4 MiB or 160 MiB, although each child alone is accepted above.
    std::string file = record(1, 0, 2, 0, many);
    ChunkPtr bomb(DataChunk::fromBytes(file.data(), file.size(), &error));
    EXPECT_FALSE(bomb);
    EXPECT_NE(error.find("limit"), std::string::npos) << error;

    // A stream that inflates far beyond 1040:1 of its stored size cannot come from deflate.
    std::string fake = record(0, 1, 1, 0, z.substr(0, 40));
    // Size and checksum of this record are right, as record() makes them for the 40 bytes, so the
    // refusal must come from the stream itself.
    EXPECT_EQ(DataChunk::fromBytes(fake.data(), fake.size(), &error), nullptr);
}

TEST(DataChunkReading, ACutStreamDoesNotDecompress)
{
    // Short and long streams, the long one cut after its output outgrew the first buffer.
    for (size_t plain : {size_t(3000), size_t(2u * 1024 * 1024)}) {
        std::string text;
        while (text.size() < plain) {
            // Each row carries a number taken from the current length, so the text is repetitive
            // but not one single pattern.
            text += "row " + std::to_string(text.size() % 977) + ";";
        }
        const std::string z = deflated(text);
        ASSERT_FALSE(z.empty());
        SCOPED_TRACE(plain);
        std::string whole = record(0, 1, 1, 0, z);
        std::string error;
        ChunkPtr chunk(DataChunk::fromBytes(whole.data(), whole.size(), &error));
        ASSERT_TRUE(chunk) << error;
        EXPECT_EQ(chunk->getPayload(), text);

        // Keeps the first three quarters of the stream. Its size and checksum are computed anew,
        // so the record looks whole and only the inflating can notice the missing end.
        std::string cut = record(0, 1, 1, 0, z.substr(0, z.size() * 3 / 4));
        EXPECT_EQ(DataChunk::fromBytes(cut.data(), cut.size(), &error), nullptr);
        EXPECT_NE(error.find("does not decompress"), std::string::npos) << error;
    }
}

TEST(DataChunkReading, NestingDepthIsBounded)
{
    // Returns a root with the given number of containers below it, each inside the one before; a
    // depth of 60 makes 61 levels.
    auto nested = [](int depth) {
        DataChunk* root = new DataChunk(DataChunkType_Container, 2, 0);
        DataChunk* at = root;
        for (int i = 0; i < depth; ++i) {
            DataChunk* next = new DataChunk(DataChunkType_Container, 4, 0);
            at->add(next);
            at = next;
        }
        return root;
    };
    ChunkPtr fine(nested(60));
    std::string b = toBytes(*fine);
    ChunkPtr back(DataChunk::fromBytes(b.data(), b.size()));
    EXPECT_TRUE(back);

    ChunkPtr deep(nested(200));
    // Writing the deep tree succeeds, since toBytes() here expects success; the limit is met when
    // it is read.
    b = toBytes(*deep);
    std::string error;
    back.reset(DataChunk::fromBytes(b.data(), b.size(), &error));
    EXPECT_FALSE(back);
    EXPECT_NE(error.find("nested"), std::string::npos) << error;
}

TEST(DataChunkReading, FromStreamReadsOneRecord)
{
    ChunkPtr root(smallTree());
    std::string stored = toBytes(*root);
    // The reader must take the size from the header and stop after that record, so that what
    // follows in the stream is left for the caller.
    std::istringstream in(stored + "tail");
    ChunkPtr back(DataChunk::fromStream(in));
    ASSERT_TRUE(back);
    expectSameTree(*root, *back);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");

    // A stream that claims 4 GiB but ends early is refused without reserving it.
    std::istringstream shortIn(bytes({0, 0, 1, 0, 0}) + le32(0xFFFFFFFFu) + "abc");
    std::string error;
    EXPECT_EQ(DataChunk::fromStream(shortIn, &error), nullptr);
    EXPECT_NE(error.find("truncated"), std::string::npos);

    std::ostringstream out;
    EXPECT_TRUE(root->toStream(out));
    // A stream gets the bare record without the magic bytes, the same as toBytes().
    EXPECT_EQ(out.str(), stored);
}

namespace {

// A tree holding a refused record stores nothing: neither bytes nor a stream.
void expectTreeRefused(DataChunk& root)
{
    // Starts with text so that clearing the string or adding part of a tree to it would be
    // noticed.
    std::string out = "unchanged";
    EXPECT_FALSE(root.toBytes(out));
    EXPECT_EQ(out, "unchanged");
    std::ostringstream stream;
    EXPECT_FALSE(root.toStream(stream));
    EXPECT_TRUE(stream.str().empty());
}

}  // namespace

TEST(DataChunkWriting, OverlongStringIsRefused)
{
    DataChunk chunk(DataChunkType_Data, 1, 0);
    // 65535 is the largest length that fits in the two bytes in front of a string.
    EXPECT_TRUE(chunk.writeString(std::string(65535, 'x')));
    EXPECT_FALSE(chunk.hasWriteError());
    std::string ok;
    EXPECT_TRUE(chunk.toBytes(ok));

    DataChunk* bad = new DataChunk(DataChunkType_Data, 1, 0);
    // The int written first has to survive the refusal: its four bytes are what the payload size
    // shows below. With 65536 the length would wrap to 0.
    bad->write(1);
    EXPECT_FALSE(bad->writeString(std::string(65536, 'x')));
    EXPECT_TRUE(bad->hasWriteError());
    EXPECT_EQ(bad->getPayload().size(), 4u);  // nothing of the string, no wrapped length

    DataChunk root(DataChunkType_Container, 2, 0);
    // The error sits in a child, and storing the root has to find it there. The root owns the
    // chunk from here on.
    root.add(bad);
    expectTreeRefused(root);
}

TEST(DataChunkWriting, ARefusedRecordAnywhereRefusesTheWholeTree)
{
    // Where the record with a refused string lies: in a plain or compressed root, directly
    // or in a plain or compressed container (a save's object records lie in a plain one
    // inside a compressed root), itself plain or compressed, first or last of its siblings.
    // The holder takes its children as chunks or as records made at once (addRecord).
    struct Place {
        bool rootCompressed;
        int holder;  // 0: the root, 1: a plain container, 2: a compressed one
        bool leafCompressed;
        bool last;
        bool asRecords;
    };
    std::vector<Place> places;
    // All combinations are tried: 2 x 3 x 2 x 2 x 2 = 48 places.
    for (bool rootCompressed : {false, true}) {
        for (int holder : {0, 1, 2}) {
            for (bool leafCompressed : {false, true}) {
                for (bool last : {false, true}) {
                    for (bool asRecords : {false, true}) {
                        places.push_back({rootCompressed, holder, leafCompressed, last, asRecords});
                    }
                }
            }
        }
    }
    for (Place const& place : places) {
        const bool rootCompressed = place.rootCompressed;
        SCOPED_TRACE(::testing::Message()
                     << "root compressed " << rootCompressed << ", holder " << place.holder << ", record compressed "
                     << place.leafCompressed << ", last " << place.last << ", as records " << place.asRecords);
        DataChunk root(DataChunkType_Container, 2, 0);
        root.setCompressed(rootCompressed);
        DataChunk* parent = &root;
        if (place.holder > 0) {
            parent = new DataChunk(DataChunkType_Container, 4, 0);
            parent->setCompressed(place.holder == 2);
            // The holder is added while it is still empty and gets its children afterwards, so a
            // container already in a tree can still grow.
            root.add(parent);
        }
        auto goodLeaf = [](int value) {
            DataChunk* leaf = new DataChunk(DataChunkType_Data, 5, 0);
            leaf->write(value);
            leaf->writeString("fine");
            return leaf;
        };
        // Has a valid int in front of the refused string, so the record is not empty and is
        // refused for its error alone.
        DataChunk* bad = new DataChunk(DataChunkType_Data, 6, 0);
        bad->write(7);
        EXPECT_FALSE(bad->writeString(std::string(65536, 'x')));
        bad->setCompressed(place.leafCompressed);
        // Hands the child to the holder in the way the place asks for. In both cases the holder
        // owns it afterwards.
        auto take = [&place, parent](DataChunk* child) {
            if (place.asRecords) {
                parent->addRecord(child);
            } else {
                parent->add(child);
            }
        };
        if (!place.last) {
            take(bad);
        }
        for (int i = 0; i < 3; ++i) {
            take(goodLeaf(i));
        }
        if (place.last) {
            take(bad);
        }
        // Puts a good record behind the holder. If the root is the holder, the refused record has
        // a sibling after it even when it was taken last.
        root.add(goodLeaf(9));
        // A tree stored before and after the refusal comes out the same: nothing of the
        // refused tree stays behind for the next one.
        DataChunk other(DataChunkType_Container, 2, 0);
        other.setCompressed(rootCompressed);
        other.add(goodLeaf(9));
        // Stored with the same root compression right before the refused tree, for comparison with
        // the store right after it.
        const std::string before = toBytes(other);

        expectTreeRefused(root);
        EXPECT_EQ(toBytes(other), before);
    }
}

TEST(DataChunkWriting, ChunksMadeAndFreedOnDifferentThreadsKeepTheirOwnPlaces)
{
    // A chunk's place is reused once it is freed, whichever thread freed it: many chunks made
    // on one thread and freed on another, then made anew while others live, never share a
    // place and keep their own bytes; a thread that ends lets go of the places it held.
    const int count = 6000;
    std::vector<DataChunk*> made;
    std::thread maker([&made] {
        for (int i = 0; i < count; ++i) {
            DataChunk* chunk = new DataChunk(DataChunkType_Data, 5, 0);
            chunk->write(i);
            made.push_back(chunk);
        }
    });
    // The vector is filled by the other thread without a lock, so it may only be read once that
    // thread has ended.
    maker.join();
    // Frees every second chunk, 3000 of them, on this thread although the other one made them. The
    // odd ones stay alive.
    for (int i = 0; i < count; i += 2) {
        delete made[static_cast<size_t>(i)];
        made[static_cast<size_t>(i)] = nullptr;
    }
    // This thread makes and frees its own chunks and then ends, so that places it still held for
    // reuse have to find their way back.
    std::thread freer([] {
        std::vector<DataChunk*> own;
        for (int i = 0; i < 100; ++i) {
            own.push_back(new DataChunk(DataChunkType_Data, 5, 0));
        }
        for (DataChunk* chunk : own) {
            delete chunk;
        }
    });
    freer.join();
    // Maps each live chunk to the number written in it. The address is the key, so a place that is
    // handed out twice shows up as a failed insertion.
    std::map<DataChunk*, int> live;
    for (int i = 1; i < count; i += 2) {
        live[made[static_cast<size_t>(i)]] = i;
    }
    // Makes more chunks than were freed, so freed places and new ones both come into use while
    // 3000 old chunks live.
    for (int i = count; i < 2 * count; ++i) {
        DataChunk* chunk = new DataChunk(DataChunkType_Data, 5, 0);
        chunk->write(i);
        EXPECT_TRUE(live.emplace(chunk, i).second) << "a live chunk's place was handed out again";
    }
    for (auto const& entry : live) {
        // No chunk holds -1, so a read that stores nothing fails. A wrong number would mean that
        // another chunk wrote into the same place.
        int value = -1;
        EXPECT_TRUE(entry.first->read(&value));
        EXPECT_EQ(value, entry.second);
        delete entry.first;
    }
}

TEST(DataChunkWriting, PayloadsSavedAgainGiveTheStreamsOfTheirOwnBytes)
{
    // A tile map chunk saved over and over on one thread, its payload now the same as before,
    // now changed in one byte or in size, now read in between: each record is the one a
    // thread that saved nothing before writes, and its stream inflates to that payload.
    const std::string base = mixedBytes(30000);
    std::string oneByte = base;
    // Flips one bit in the middle and keeps the size, so comparing lengths alone could not tell
    // this payload from the one before.
    oneByte[15000] = static_cast<char>(oneByte[15000] ^ 1);
    const std::string shorter = base.substr(0, 29999);
    struct Step {
        const char* what;
        std::string const* payload;
        bool readBefore;
    };
    // The order matters, as each step is judged against what the thread saved before it: equal,
    // nearly equal, equal again, shorter. A null payload stands for a chunk nothing was written
    // to.
    const Step steps[] = {
        {"first", &base, false},      {"same again", &base, false},          {"one byte changed", &oneByte, false},
        {"back again", &base, false}, {"one byte shorter", &shorter, false}, {"same after a read", &shorter, true},
        {"empty", nullptr, false},    {"empty again", nullptr, false}};
    // Builds and stores a compressed chunk; within this test the name hides the record() helper.
    // Each call makes a new chunk, so only state kept by the thread could link two saves.
    auto record = [](std::string const* payload) {
        ChunkPtr chunk(new DataChunk(DataChunkType_Data, game::SaveGameData_TileMap, 1));
        chunk->setCompressed(true);
        if (payload) {
            chunk->writeBytes(payload->data(), payload->size());
        }
        return toBytes(*chunk);
    };
    // Saved first, read back afterwards: a read would start every save afresh.
    std::vector<std::string> saved;
    for (Step const& step : steps) {
        if (step.readBefore) {
            // Saves and reads another payload in between, so the step after it follows a read and
            // no longer the save of the same bytes.
            const std::string other = record(&oneByte);
            ChunkPtr read(DataChunk::fromBytes(other.data(), other.size()));
            ASSERT_TRUE(read);
        }
        saved.push_back(record(step.payload));
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        std::string fresh;
        // A new thread has no earlier saves, so its record is the reference. It is joined in the
        // same statement, before fresh is read.
        std::thread([&] { fresh = record(steps[i].payload); }).join();
        EXPECT_EQ(saved[i], fresh);
        ChunkPtr back(DataChunk::fromBytes(saved[i].data(), saved[i].size()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getPayload(), steps[i].payload ? *steps[i].payload : std::string());
    }
}

TEST(DataChunkWriting, ThreadsThatComeAndGoSaveTheSameBytesAndKeepTheirChunksApart)
{
    // Each thread keeps its own buffers and chunk places: trees saved on threads one after
    // another and side by side come out as on this thread, and chunks made on threads that
    // started together never share a place.
    auto tree = [](int size) {
        // Both containers are compressed, so a thread needs its buffers for one stream inside
        // another.
        std::unique_ptr<DataChunk> root(new DataChunk(DataChunkType_Container, 1, 0));
        root->setCompressed(true);
        DataChunk* inner = new DataChunk(DataChunkType_Container, 2, 0);
        inner->setCompressed(true);
        for (int i = 0; i < size; ++i) {
            DataChunk* leaf = new DataChunk(DataChunkType_Data, 3, 0);
            leaf->write(i * 7919);
            inner->addRecord(leaf);
        }
        root->add(inner);
        return root;
    };
    // Larger trees first, so that a smaller one follows into buffers that hold more.
    const int sizes[] = {4000, 10, 900};
    std::vector<std::string> expected;
    for (int size : sizes) {
        expected.push_back(toBytes(*tree(size)));
    }
    // Runs twice, so the second round can meet whatever the ended threads of the first gave back.
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < expected.size(); ++k) {
            std::string got;
            std::thread([&] { got = toBytes(*tree(sizes[k])); }).join();
            EXPECT_EQ(got, expected[k]) << "one after another, tree " << k;
        }
    }
    const int perThread = 3000;
    // Both vectors get their full size first, and each thread writes only to its own entry, so no
    // lock is needed and nothing moves while the threads run.
    std::vector<std::vector<DataChunk*>> made(3);
    std::vector<std::string> sideBySide(3);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < made.size(); ++t) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting.
        threads.emplace_back([&, t] {
            sideBySide[t] = toBytes(*tree(sizes[t]));
            for (int i = 0; i < perThread; ++i) {
                DataChunk* chunk = new DataChunk(DataChunkType_Data, 5, 0);
                // The numbers do not repeat across threads: thread 2 writes 6000 to 8999. A value
                // read back later therefore names its thread and position.
                chunk->write(static_cast<int>(t) * perThread + i);
                made[t].push_back(chunk);
            }
        });
    }
    // All the threads must have ended before the results are compared.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::map<DataChunk*, int> live;
    for (size_t t = 0; t < made.size(); ++t) {
        EXPECT_EQ(sideBySide[t], expected[t]) << "side by side, tree " << t;
        for (int i = 0; i < perThread; ++i) {
            EXPECT_TRUE(live.emplace(made[t][static_cast<size_t>(i)], static_cast<int>(t) * perThread + i).second)
                << "two threads were handed the same place";
        }
    }
    for (auto const& entry : live) {
        int value = -1;
        EXPECT_TRUE(entry.first->read(&value));
        EXPECT_EQ(value, entry.second);
        delete entry.first;
    }
}

namespace {

// Older builds stored the tile map in parts of this size.
const size_t kPart = 32 * 1024;

// What a zlib stream inflates to with zlib, expected to be `size` bytes.
std::string inflatedPart(std::string const& stream, size_t size)
{
    // One byte more than expected lets a stream that is a byte too long show up as a wrong size.
    // It also gives uncompress() a buffer when the expected size is 0.
    std::string plain(size + 1, '\0');
    uLongf made = static_cast<uLongf>(plain.size());
    if (uncompress(reinterpret_cast<Bytef*>(&plain[0]), &made, reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK) {
        // Contains characters that mixedBytes() does not produce, so it cannot be equal to an
        // expected payload.
        return "(does not inflate)";
    }
    plain.resize(made);
    return plain;
}

// The stored payload of bytes deflated in parts, made with zlib: the plain size, the part
// size, each stream's size and the streams.
std::string partsPayload(std::string const& plain, size_t partSize)
{
    // The two sizes at the front determine how many stream sizes follow: the plain size divided by
    // the part size, rounded up. 32769 bytes in parts of 32768 give two.
    std::string table = le32(static_cast<uint32_t>(plain.size())) + le32(static_cast<uint32_t>(partSize));
    std::string streams;
    for (size_t at = 0; at < plain.size(); at += partSize) {
        // substr() stops at the end of the text, so the last part may be shorter. Each part is
        // deflated alone and does not refer to the ones before it.
        const std::string z = deflated(plain.substr(at, partSize));
        table += le32(static_cast<uint32_t>(z.size()));
        streams += z;
    }
    return table + streams;
}

}  // namespace

// A payload an older build deflated in parts (its size, the part size, the size of each
// part's stream and the streams, each a zlib stream of its part alone, flags 0x03) reads back,
// alone and inside a compressed container; written again it is one zlib stream with flag bit 0
// only.
TEST(DataChunkCompression, PayloadsInPartsOfOlderSavesReadAndAreWrittenInOneStream)
{
    // Lengths on both sides of a part's end: none for 0 bytes, where the table is just the two
    // sizes, then one part up to 32768, two from 32769 and four for the last.
    for (size_t size : {size_t(0), size_t(1), kPart - 1, kPart, kPart + 1, 3 * kPart + 17}) {
        const std::string plain = mixedBytes(size);
        SCOPED_TRACE(std::to_string(size) + " bytes");
        // Flags 3 sets bit 0 for compression and bit 1 for the layout in parts.
        const std::string stored = record(0, 3, 1, 2, partsPayload(plain, kPart));
        std::string error;
        ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size(), &error));
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->getPayload(), plain);
        EXPECT_TRUE(back->isCompressed());
        const std::string again = toBytes(*back);
        // Makes sure that the subtraction of 13 below cannot wrap.
        ASSERT_GE(again.size(), 13u);
        EXPECT_EQ(again[1], char(DataChunk::kFlagCompressed));
        // Cuts off the nine header bytes and the checksum. What is left must be a single zlib
        // stream without any part table.
        EXPECT_EQ(inflatedPart(again.substr(9, again.size() - 13), plain.size()), plain);

        ChunkPtr root(new DataChunk(DataChunkType_Container, game::SaveGameData_Root, 0));
        root->setCompressed(true);
        // release() passes the chunk to the root. back is null from here on, and the child is
        // reached through the tree.
        root->add(back.release());
        const std::string tree = toBytes(*root);
        ChunkPtr treeBack(DataChunk::fromBytes(tree.data(), tree.size(), &error));
        ASSERT_TRUE(treeBack) << error;
        ASSERT_EQ(treeBack->getChildCount(), 1u);
        EXPECT_EQ((*treeBack->begin())->getPayload(), plain);
        EXPECT_EQ((*treeBack->begin())->getFlags(), DataChunk::kFlagCompressed) << "stored with bit 0 only";
    }
    // Parts of another size, as another writer may choose them, read as well.
    const std::string plain = mixedBytes(5000);
    // 5000 bytes in parts of 999 make five full parts and a last one of 5 bytes, so the part size
    // must be taken from the table.
    const std::string other = record(0, 3, 1, 2, partsPayload(plain, 999));
    std::string error;
    ChunkPtr back(DataChunk::fromBytes(other.data(), other.size(), &error));
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->getPayload(), plain);
}

// Parts that do not add up to what their table says are refused with a reason, never read
// short or beyond the bytes at hand.
TEST(DataChunkReading, BadPartsAreRefused)
{
    const std::string plain = mixedBytes(3000);
    // The two parts have 2000 and 1000 bytes; the cases below combine their streams with tables
    // that are wrong in one way each.
    const std::string a = deflated(plain.substr(0, 2000));
    const std::string b = deflated(plain.substr(2000));
    const std::string head = le32(3000) + le32(2000);
    const std::string sizes = le32(static_cast<uint32_t>(a.size())) + le32(static_cast<uint32_t>(b.size()));
    struct Case {
        const char* name;
        std::string payload;
        const char* reason;
    };
    // Parts are counted from 0 in the messages. A total of 3001 makes part 1 expect 1001 bytes
    // where its stream gives 1000; with 2999 it expects 999 and gets one too many. Moving a byte
    // from one stream size to the other keeps the sum right, so only inflating part by part finds
    // it.
    const Case cases[] = {
        {"no table", bytes({1, 2, 3}), "part table"},
        {"parts of no bytes", le32(3000) + le32(0) + sizes + a + b, "empty"},
        {"more parts than the table holds", le32(0xFFFFFFF0u) + le32(1) + sizes + a + b, "part table"},
        {"a stream beyond the payload", head + le32(static_cast<uint32_t>(a.size())) + le32(0xFFFFFF00u) + a + b,
         "truncated"},
        {"bytes after the parts", head + sizes + a + b + "x", "bytes after the parts"},
        {"a part short of its size", le32(3001) + le32(2000) + sizes + a + b, "part 1"},
        {"a part beyond its size", le32(2999) + le32(2000) + sizes + a + b, "part 1"},
        {"the streams swapped",
         head + le32(static_cast<uint32_t>(b.size())) + le32(static_cast<uint32_t>(a.size())) + b + a, "part 0"},
        {"a stream that ends early in its room",
         head + le32(static_cast<uint32_t>(a.size() + 1)) + le32(static_cast<uint32_t>(b.size() - 1)) + a + b, "part"},
        {"a stream said to end before it does",
         head + le32(static_cast<uint32_t>(a.size() - 1)) + le32(static_cast<uint32_t>(b.size() + 1)) + a + b,
         "part 0"},
        {"the last stream cut short",
         head + le32(static_cast<uint32_t>(a.size())) + le32(static_cast<uint32_t>(b.size() - 1)) + a +
             b.substr(0, b.size() - 1),
         "part 1"},
        {"a damaged stream", head + sizes + a.substr(0, 10) + std::string(a.size() - 10, 'x') + b, "part 0"},
        {"a part far larger than its stream could give", le32(1u << 30) + le32(1u << 30) + le32(4) + "abcd",
         "beyond the limit"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The checksum is made from the damaged payload and so is correct, which leaves the part
        // table as the cause of the refusal.
        const std::string file = "ZKSV" + record(0, 3, 1, 2, c.payload);
        std::string error;
        ChunkPtr chunk(DataChunk::fromFileData(file.data(), file.size(), &error));
        EXPECT_FALSE(chunk);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The same pieces under a correct table must load; this shows that the cases fail because of
    // their damage and not because of how they were built.
    const std::string good = record(0, 3, 1, 2, head + sizes + a + b);
    std::string error;
    ChunkPtr chunk(DataChunk::fromBytes(good.data(), good.size(), &error));
    ASSERT_TRUE(chunk) << error;
    EXPECT_EQ(chunk->getPayload(), plain);
}

TEST(DataChunkWriting, TooManyChildrenAreRefused)
{
    for (bool asRecords : {false, true}) {
        SCOPED_TRACE(asRecords ? "as records" : "as chunks");
        DataChunk root(DataChunkType_Container, 2, 0);
        // 65535 is the largest count the two bytes in front of the children can hold, and it must
        // still be stored.
        for (int i = 0; i < 65535; ++i) {
            DataChunk* child = new DataChunk(DataChunkType_Data, 5, 0);
            asRecords ? root.addRecord(child) : root.add(child);
        }
        std::string out;
        EXPECT_TRUE(root.toBytes(out));
        DataChunk* child = new DataChunk(DataChunkType_Data, 5, 0);
        asRecords ? root.addRecord(child) : root.add(child);
        // Adding one more succeeds and is counted. The refusal comes when storing, where a count
        // of 65536 would wrap to 0.
        EXPECT_EQ(root.getChildCount(), 65536u);
        EXPECT_FALSE(root.toBytes(out));
    }
}

TEST(DataChunkWriting, ChildrenTakenAsRecordsStoreAndReadAsChunks)
{
    // Children a container takes as records (addRecord) store the bytes of the same children
    // taken as chunks, and read back as chunks when asked for: with payloads around the
    // inline size, children that cannot be records (containers, compressed leaves) taken in
    // between, children added after them, and the tree in a compressed root.
    struct Case {
        const char* name;
        // Each child: 'd' a data chunk, 'z' a compressed one, 'c' a container; upper case
        // taken through add() even where the other tree takes records.
        const char* children;
        // When set, the children are walked before the first store, so that records are turned
        // into chunks at that point and not afterwards.
        bool askFirst;  // the children are asked for before the tree is stored
    };
    const Case cases[] = {
        {"data only", "ddddd", false},
        {"data only, asked first", "ddddd", true},
        {"a container between", "ddcdd", false},
        {"a compressed leaf between", "dzd", true},
        {"chunks added after the records", "dddDC", false},
        {"chunks added after the records, asked first", "dddDC", true},
        {"none", "", false},
    };
    // Static, so the lambdas below can use it without capturing it.
    static const size_t sizes[] = {0, 3, 64, 65, 200};
    for (Case const& c : cases) {
        for (bool rootCompressed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rootCompressed ? ", compressed root" : ", plain root"));
            // Gives the child at position i the id 10 + i and the version i, so a changed order is
            // visible. The payload length is sizes[i % 5] + i, or 0, 4, 66, 68 and 204 for the
            // first five.
            auto child = [](char kind, size_t i) {
                const bool container = kind == 'c' || kind == 'C';
                DataChunk* made = new DataChunk(container ? DataChunkType_Container : DataChunkType_Data,
                                                static_cast<uint16_t>(10 + i), static_cast<uint8_t>(i));
                if (container) {
                    DataChunk* inner = new DataChunk(DataChunkType_Data, 99, 1);
                    inner->write(static_cast<int>(i));
                    made->add(inner);
                } else {
                    const std::string body = mixedBytes(sizes[i % 5] + i);
                    made->writeBytes(body.data(), body.size());
                    made->setCompressed(kind == 'z' || kind == 'Z');
                }
                return made;
            };
            auto tree = [&](bool asRecords) {
                DataChunk* root = new DataChunk(DataChunkType_Container, 2, 0);
                root->setCompressed(rootCompressed);
                DataChunk* holder = new DataChunk(DataChunkType_Container, 4, 0);
                for (size_t i = 0; c.children[i]; ++i) {
                    const char kind = c.children[i];
                    // In ASCII the lower-case letters come after the upper-case ones. In dddDC the
                    // first three therefore go through addRecord() and the last two through add(),
                    // when the tree is to hold records.
                    if (asRecords && kind >= 'a') {
                        holder->addRecord(child(kind, i));
                    } else {
                        holder->add(child(kind, i));
                    }
                }
                root->add(holder);
                return ChunkPtr(root);
            };
            ChunkPtr asChunks = tree(false);
            ChunkPtr asRecords = tree(true);
            // The holder is the root's last child, and here its only one.
            DataChunk* holder = *(asRecords->end() - 1);
            EXPECT_EQ(holder->getChildCount(), std::string(c.children).size());
            if (c.askFirst) {
                expectSameTree(*asChunks, *asRecords);
            }
            const std::string stored = toBytes(*asChunks);
            EXPECT_EQ(toBytes(*asRecords), stored);
            expectSameTree(*asChunks, *asRecords);
            // Comparing the trees has asked for the children in the meantime. Storing again must
            // give the same bytes whether they are held as records or as chunks.
            EXPECT_EQ(toBytes(*asRecords), stored);

            if (std::string(c.children).empty()) {
                continue;
            }
            // A child read back is found by its id, reads its bytes and takes more.
            DataChunk* first = holder->findChild(10);
            ASSERT_TRUE(first);
            // Finding by id and walking must lead to the same chunk, or a change made through one
            // would be missing from the other.
            EXPECT_EQ(first, *holder->begin());
            const std::string body = first->getPayload();
            if (!body.empty()) {
                char byte = 0;
                ASSERT_TRUE(first->read(&byte));
                EXPECT_EQ(byte, body[0]);
            }
            first->writeString("more");
            EXPECT_EQ(first->getPayload(), body + bytes({4, 0}) + "more");
            // The matching holder in the other tree gets the same change, so that both can be
            // compared byte by byte again.
            DataChunk* same = *(asChunks->end() - 1);
            (*same->begin())->writeString("more");
            EXPECT_EQ(toBytes(*asRecords), toBytes(*asChunks));
            // Children added afterwards follow the ones read back.
            holder->addRecord(child('d', 7));
            // Position 7 gives the id 17, which no child has so far, and a payload of 64 + 7 = 71
            // bytes.
            same->add(child('d', 7));
            EXPECT_EQ(toBytes(*asRecords), toBytes(*asChunks));
            EXPECT_EQ(holder->getChildCount(), std::string(c.children).size() + 1);
        }
    }
}

TEST(DataChunkWriting, ARecordIsNotAddedToAContainerReadFromBytes)
{
    // A container read from bytes holds those bytes, an empty one too: a child taken as a
    // record goes after the ones read.
    for (int count : {0, 2}) {
        SCOPED_TRACE(std::to_string(count) + " children read");
        DataChunk made(DataChunkType_Container, 4, 0);
        for (int i = 0; i < count; ++i) {
            DataChunk* leaf = new DataChunk(DataChunkType_Data, 5, 0);
            leaf->write(i);
            made.add(leaf);
        }
        const std::string stored = toBytes(made);
        ChunkPtr back(DataChunk::fromBytes(stored.data(), stored.size()));
        ASSERT_TRUE(back);
        // The same addition is made to the tree built by hand and to the one read from bytes,
        // which must then store alike.
        for (DataChunk* tree : {&made, back.get()}) {
            DataChunk* leaf = new DataChunk(DataChunkType_Data, 6, 0);
            leaf->write(42);
            // Asks for far more room than is used; the bytes and the child count must not show it.
            tree->reserveRecords(1000);
            tree->addRecord(leaf);
        }
        EXPECT_EQ(toBytes(*back), toBytes(made));
        EXPECT_EQ(back->getChildCount(), static_cast<size_t>(count + 1));
    }
}

class DataChunkFileTest : public ::testing::Test {
protected:
    // Runs after each test because one of them sets the resource path on the shared file
    // utilities, which the next test must not inherit.
    void TearDown() override { cocos2d::CCFileUtils::purgeFileUtils(); }

    // If the folder cannot be opened, the loop ends at once and the list is empty. The names come
    // in the order of the folder and are not sorted, which is enough as the tests expect a single
    // entry.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        if (d) {
            closedir(d);
        }
        return names;
    }

    testsupport::TempDir dir;
};

TEST_F(DataChunkFileTest, FileIsReplacedWithTheGivenMode)
{
    std::string path = dir.file("save");
    ChunkPtr first(smallTree());
    ASSERT_TRUE(first->toFile(path, 0664));
    ChunkPtr second(new DataChunk(DataChunkType_Data, 500, 0));
    second->setCompressed(true);
    second->writeString("profile");
    // The file already exists with mode 0664; the new contents must bring their own mode instead
    // of keeping the old one.
    ASSERT_TRUE(second->toFile(path, 0640));

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"save"});  // no temporary left over
    EXPECT_TRUE(DataChunk::isChunkFile(path));
    ChunkPtr back(DataChunk::fromFile(path));
    ASSERT_TRUE(back);
    expectSameTree(*second, *back);
}

TEST_F(DataChunkFileTest, FailedWriteKeepsThePreviousFile)
{
    std::string path = dir.file("map");
    ChunkPtr good(smallTree());
    ASSERT_TRUE(good->toFile(path));
    std::string before = testsupport::readFile(path);

    ChunkPtr bad(new DataChunk(DataChunkType_Data, 1, 0));
    // 70000 bytes are more than a string's length can express, so the chunk now carries a write
    // error. The result is ignored here because toFile() has to notice it.
    bad->writeString(std::string(70000, 'x'));
    testsupport::LogCapture log;
    EXPECT_FALSE(bad->toFile(path));
    EXPECT_TRUE(log.contains("cannot write"));
    EXPECT_EQ(testsupport::readFile(path), before);
    // Neither a half-written file nor a temporary one may stay beside the old file.
    EXPECT_EQ(entries(), std::vector<std::string>{"map"});

    // A folder that does not exist.
    EXPECT_FALSE(good->toFile(dir.file("missing/map")));
    EXPECT_EQ(entries(), std::vector<std::string>{"map"});
}

TEST_F(DataChunkFileTest, MissingEmptyAndForeignFiles)
{
    struct Case {
        const char* name;
        const char* contents;  // null: no file
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"foreign", "PK\x03\x04 not a savegame"},
        {"magic only", "ZKSV"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.contents ? dir.write(c.name, c.contents) : dir.file(c.name);
        EXPECT_EQ(DataChunk::fromFile(path), nullptr);
        // isChunkFile() is content with the four magic bytes, while fromFile() also needs a whole
        // record behind them. A true answer therefore does not mean that the file loads.
        EXPECT_EQ(DataChunk::isChunkFile(path), std::string(c.name) == "magic only");
    }
    // Missing files are probed quietly, and the notice switch is restored.
    cocos2d::CCFileUtils::setIsPopupNotify(true);
    // Created after the loop, so that the lines logged for the cases above do not count.
    testsupport::LogCapture log;
    EXPECT_EQ(DataChunk::fromFile(dir.file("nothing")), nullptr);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cocos2d::CCFileUtils::getIsPopupNotify());
}

TEST_F(DataChunkFileTest, RelativePathsResolveInTheBundle)
{
    ChunkPtr root(smallTree());
    // Written through its full path and then asked for by its bare name, with the resource path
    // set to the folder that holds it.
    ASSERT_TRUE(root->toFile(dir.file("scenario.tmm")));
    cocos2d::CCFileUtils::setResourcePath(dir.path() + "/");
    EXPECT_TRUE(DataChunk::isChunkFile("scenario.tmm"));
    ChunkPtr back(DataChunk::fromFile("scenario.tmm"));
    ASSERT_TRUE(back);
    expectSameTree(*root, *back);
}

namespace {
// The virtual destructor makes the type polymorphic, so a House can be told from a Cart at run
// time through a Thing pointer.
struct Thing {
    virtual ~Thing() {}
};
struct House : Thing {};
struct Cart : Thing {};
}  // namespace

TEST(DataChunkReferences, MappedObjectsByIndexPlusOne)
{
    House house;
    Cart cart;
    // The gap between 0 and 299 is deliberate: an index plus one of 300 needs both bytes, 300 = 1
    // x 256 + 44.
    std::map<Thing const*, int> toIndex = {{&house, 0}, {&cart, 299}};
    DataChunk chunk(DataChunkType_Data, 5, 0);
    // The type has to be spelled out, as it cannot be deduced from nullptr. A null pointer is
    // stored as 0, which is why real indexes are stored one higher.
    chunk.writeMappedObject<Thing>(nullptr, toIndex);
    chunk.writeMappedObject(static_cast<Thing const*>(&house), toIndex);
    chunk.writeMappedObject(static_cast<Thing const*>(&cart), toIndex);
    chunk.writeMappedObject(static_cast<Thing const*>(&cart), toIndex);
    chunk.write(static_cast<unsigned short>(77));  // an index nobody has
    EXPECT_EQ(chunk.getPayload(), bytes({0, 0, 1, 0, 44, 1, 44, 1, 77, 0}));

    // The reverse of the map used for writing; the reader takes one off the stored number before
    // it looks it up.
    std::map<int, Thing*> toObject = {{0, &house}, {299, &cart}};
    // The stored 0 means no object and is not an error, unlike the nulls further down.
    EXPECT_EQ(chunk.readMappedObject<Thing>(toObject), nullptr);
    EXPECT_EQ(chunk.readMappedObject<House>(toObject), &house);
    EXPECT_EQ(chunk.readMappedObject<Cart>(toObject), &cart);
    EXPECT_FALSE(chunk.hasReadError());
    EXPECT_EQ(chunk.readMappedObject<House>(toObject), nullptr);  // a cart, not a house
    EXPECT_TRUE(chunk.hasReadError());

    DataChunk unknown(DataChunkType_Data, 5, 0);
    unknown.write(static_cast<unsigned short>(77));
    EXPECT_EQ(unknown.readMappedObject<Thing>(toObject), nullptr);
    // 77 stands for index 76, which the map does not have. The result is null as for a stored 0,
    // so only the error flag shows the difference.
    EXPECT_TRUE(unknown.hasReadError());
}

TEST(DataChunkCorpus, SeedFilesAreValid)
{
    std::string folder = std::string(KELMORA_SOURCE_DIR) + "/fuzz/corpus/datachunk";
    DIR* d = opendir(folder.c_str());
    ASSERT_TRUE(d) << folder;
    int files = 0;
    while (dirent* e = readdir(d)) {
        // Skips the folder's own two entries and hidden files.
        if (e->d_name[0] == '.') {
            continue;
        }
        SCOPED_TRACE(e->d_name);
        std::string contents = testsupport::readFile(folder + "/" + e->d_name);
        std::string error;
        ChunkPtr root(DataChunk::fromFileData(contents.data(), contents.size(), &error));
        EXPECT_TRUE(root) << error;
        ++files;
    }
    closedir(d);
    // Without a minimum, an empty folder would pass, as the loop would check nothing.
    EXPECT_GE(files, 3);
}
