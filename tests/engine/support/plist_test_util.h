/*
 * Builds binary property lists in memory and dumps converted values as text for comparison. Each
 * add-style call encodes one object and returns its index, which containers then store as a
 * one-byte reference; build() joins the objects and appends the offset table and trailer. Contents
 * are not validated, so tests can also produce broken files. Indices must stay below 256 and the
 * offset table must start below 65536 for the output to be correct.
 */
#pragma once
// Helpers for the property-list tests: a canonical dump of converted values and a
// builder for binary property lists.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CCArray.h"
#include "CCMutableDictionary.h"
#include "CCObject.h"
#include "CCString.h"
#include "object_dump.h"

namespace plisttest {

// {key=value,...} for dictionaries (keys sorted), [a,b] for arrays, "text" for strings.
inline std::string dump(cocos2d::CCObject* o)
{
    return testsupport::dumpObject(o);
}

// Assembles "bplist00" files object by object; references are object indices.
class BinaryPlistBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    // The returned index is the object's position in the list. Nothing is ever removed, so it
    // stays valid as a reference.
    int add(Bytes object)
    {
        m_objects.push_back(std::move(object));
        return static_cast<int>(m_objects.size()) - 1;
    }

    // Puts the type in the high four bits and the count in the low four. From 15 up the low bits
    // are 0xF and a two-byte integer follows: 20 characters of type 5 give 5F 11 00 14. Counts
    // above 65535 would be cut off.
    static Bytes withCount(uint8_t type, size_t n)
    {
        if (n < 15) return {static_cast<uint8_t>(type << 4 | n)};
        return {static_cast<uint8_t>(type << 4 | 0xF), 0x11, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    }
    int ascii(const std::string& s)
    {
        Bytes b = withCount(0x5, s.size());
        b.insert(b.end(), s.begin(), s.end());
        return add(b);
    }
    int utf16(const std::vector<uint16_t>& units)
    {
        // The count is in 16-bit units, not bytes, so a surrogate pair counts as two.
        Bytes b = withCount(0x6, units.size());
        for (uint16_t u : units) {
            b.push_back(static_cast<uint8_t>(u >> 8));
            b.push_back(static_cast<uint8_t>(u));
        }
        return add(b);
    }
    // Big-endian integer of 1 << sizeLog2 bytes.
    int integer(uint64_t v, int sizeLog2)
    {
        Bytes b{static_cast<uint8_t>(0x10 | sizeLog2)};
        int size = 1 << sizeLog2;
        // For 16-byte integers the upper eight bytes are written as zero, because shifting a
        // 64-bit value by 64 or more is undefined. integer(42, 1) gives 11 00 2A.
        for (int i = size - 1; i >= 0; --i) b.push_back(i >= 8 ? 0 : static_cast<uint8_t>(v >> (8 * i)));
        return add(b);
    }
    int real(double d, uint8_t marker = 0x23)
    {
        uint64_t bits;
        // Copies the bit pattern, not the numeric value: 2.5 becomes 0x4004000000000000, written
        // high byte first. A different marker, such as 0x33 for dates, keeps the same payload.
        std::memcpy(&bits, &d, 8);
        Bytes b{marker};
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return add(b);
    }
    int boolean(bool v) { return add({static_cast<uint8_t>(v ? 0x09 : 0x08)}); }
    int data(const std::string& bytes)
    {
        Bytes b = withCount(0x4, bytes.size());
        b.insert(b.end(), bytes.begin(), bytes.end());
        return add(b);
    }
    int array(const std::vector<int>& refs)
    {
        Bytes b = withCount(0xA, refs.size());
        for (int r : refs) b.push_back(static_cast<uint8_t>(r));
        return add(b);
    }
    int dict(const std::vector<std::pair<int, int>>& entries)
    {
        Bytes b = withCount(0xD, entries.size());
        // All key references come before all value references; they are not interleaved. Two
        // entries give D2 k1 k2 v1 v2.
        for (auto& e : entries) b.push_back(static_cast<uint8_t>(e.first));
        for (auto& e : entries) b.push_back(static_cast<uint8_t>(e.second));
        return add(b);
    }
    // Reserves an index to fill later (for forward references and cycles).
    int placeholder() { return add({}); }
    void set(int index, Bytes object) { m_objects[static_cast<size_t>(index)] = std::move(object); }

    // One-byte references; two-byte offsets when needed.
    std::string build(int top) const
    {
        std::string out = "bplist00";
        std::vector<size_t> offsets;
        for (const auto& o : m_objects) {
            offsets.push_back(out.size());
            out.append(o.begin(), o.end());
        }
        const size_t tableOffset = out.size();
        // Every object starts before the table, so when the table starts below 256 each offset
        // fits one byte.
        const int offsetSize = tableOffset < 256 ? 1 : 2;
        for (size_t off : offsets) {
            if (offsetSize == 2) out.push_back(static_cast<char>(off >> 8));
            out.push_back(static_cast<char>(off));
        }
        // The trailer takes 32 bytes: six zeros, the offset size, the reference size, then object
        // count, top index and table position at eight bytes each.
        out.append(6, '\0');
        out.push_back(static_cast<char>(offsetSize));
        out.push_back(1);
        appendBig(out, m_objects.size());
        appendBig(out, static_cast<uint64_t>(top));
        appendBig(out, tableOffset);
        return out;
    }

    static void appendBig(std::string& out, uint64_t v)
    {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    }

private:
    std::vector<Bytes> m_objects;
};

}  // namespace plisttest
