// Binary property lists ("bplist00"). Every offset, count and reference is checked
// against the buffer; reference cycles, nesting deeper than kMaxDepth and shared
// containers that would expand beyond the size of the input are rejected.
#include <cstring>
#include <string>
#include <vector>

#include "CCArray.h"
#include "CCMutableDictionary.h"
#include "CCString.h"
#include "support/CCPlistParser.h"

namespace cocos2d {
namespace plist {

namespace {

// The layout read here is the header, the object bytes, the offset table and, in the last 32
// bytes, the trailer.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// Writes one code point as one to four UTF-8 bytes; 0x20AC becomes E2 82 AC. Callers pass values
// up to 0x10FFFF and replace lone surrogates first, so nothing is checked here.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Walks the object graph recursively from the top object. run() validates the trailer and sets the
// fields; object() then resolves an index through offsetOf() and converts what it finds,
// re-entering itself through container() for nested values. The other methods depend on the sizes
// and table position set by run(). The input bytes are borrowed and must outlive the reader.
class BinaryReader {
public:
    BinaryReader(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}

    CCObject* run()
    {
        // The least length, 8 + 32 + 1 = 41 bytes, keeps the trailer from overlapping the header,
        // and it is tested before memcmp reads anything.
        if (m_length < kHeaderSize + kTrailerSize + 1 || std::memcmp(m_data, "bplist00", 8) != 0) {
            return nullptr;
        }
        const unsigned char* trailer = m_data + m_length - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        uint64_t numObjects = bigEndian(trailer + 8, 8);
        uint64_t top = bigEndian(trailer + 16, 8);
        uint64_t tableOffset = bigEndian(trailer + 24, 8);
        const size_t trailerStart = m_length - kTrailerSize;
        // bigEndian() can hold at most 8 bytes, and a zero offset size would divide by zero below.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) return nullptr;
        if (numObjects == 0 || top >= numObjects) return nullptr;
        if (tableOffset < kHeaderSize || tableOffset >= trailerStart) return nullptr;
        // Dividing avoids the overflow that numObjects * m_offsetSize could have. With 8 bytes
        // between table start and trailer and 2-byte offsets, at most 4 objects pass.
        if (numObjects > (trailerStart - tableOffset) / m_offsetSize) return nullptr;
        // One-byte references can name 256 objects, so 257 are rejected. The test for less than 8
        // comes first because shifting a 64-bit value by 64 is undefined.
        if (m_refSize < 8 && numObjects > (uint64_t(1) << (8 * m_refSize))) return nullptr;
        m_numObjects = numObjects;
        m_tableOffset = static_cast<size_t>(tableOffset);
        m_active.assign(static_cast<size_t>(numObjects), false);
        // An object costs one unit per visit, not per distinct index. Ten nested arrays that each
        // refer ten times to the next would otherwise expand to billions of values within the
        // depth limit.
        m_budget = m_length + 16;
        CCObject* root = nullptr;
        // A null or fill root succeeds with root still null, so the caller gets the same result as
        // for invalid input.
        if (!object(top, 0, root)) return nullptr;
        return root;
    }

private:
    // Makes no bounds check: the caller has to prove that size bytes are readable and that size is
    // at most 8.
    static uint64_t bigEndian(const unsigned char* p, unsigned size)
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Object bytes lie between the header and the offset table.
    bool have(size_t pos, uint64_t count) const
    {
        // pos is compared first so that the subtraction cannot wrap. With the table at 50 and pos
        // at 48, a count of 2 passes and 3 fails.
        return pos >= kHeaderSize && pos <= m_tableOffset && count <= m_tableOffset - pos;
    }

    bool offsetOf(uint64_t index, size_t& offset) const
    {
        if (index >= m_numObjects) return false;
        uint64_t v = bigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        // Since the offset lands inside the object area, the marker byte there can be read without
        // calling have().
        if (v < kHeaderSize || v >= m_tableOffset) return false;
        offset = static_cast<size_t>(v);
        return true;
    }

    // The element count of a marker: the low nibble, or a following integer when it is 0xF.
    bool count(unsigned char marker, size_t& pos, uint64_t& out) const
    {
        out = marker & 0x0F;
        if (out != 0x0F) return true;
        if (!have(pos, 1)) return false;
        unsigned char intMarker = m_data[pos];
        // The following integer may take 1, 2, 4 or 8 bytes. Marker 0x5F followed by 0x10 0x14
        // gives a count of 20, and pos moves on by 2 to the first content byte.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return false;
        unsigned size = 1u << (intMarker & 0x0F);
        if (!have(pos + 1, size)) return false;
        out = bigEndian(m_data + pos + 1, size);
        pos += 1 + size;
        return true;
    }

    // The index read here is not yet compared with the object count; offsetOf() does that when the
    // index is used.
    bool reference(size_t pos, uint64_t& out) const
    {
        if (!have(pos, m_refSize)) return false;
        out = bigEndian(m_data + pos, m_refSize);
        return true;
    }

    // Converts object `index`; `out` is null for null/fill objects. False when invalid.
    bool object(uint64_t index, int depth, CCObject*& out)
    {
        out = nullptr;
        size_t pos;
        if (depth > kMaxDepth || m_budget == 0 || !offsetOf(index, pos)) return false;
        --m_budget;
        // An object still being filled further up the path means a cycle. A container referenced
        // twice by siblings passes, because its flag is cleared once it is done.
        if (m_active[static_cast<size_t>(index)]) return false;
        const unsigned char marker = m_data[pos++];
        const unsigned char low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                out = makeBool(marker == 0x09);
                return true;
            }
            // Null and fill succeed with out left null, so callers must test the value as well as
            // the result.
            return marker == 0x00 || marker == 0x0F;
        case 0x1: return integer(pos, low, out);
        case 0x2: {
            if (low != 2 && low != 3) return false;
            unsigned size = 1u << low;
            if (!have(pos, size)) return false;
            out = makeReal(readReal(pos, size));
            return true;
        }
        case 0x3:
            if (marker != 0x33 || !have(pos, 8)) return false;
            out = makeDate(readReal(pos, 8));
            // A date that makeDate() cannot represent makes the whole document invalid.
            return out != nullptr;
        case 0x4:
        case 0x5:
        case 0x7: {
            uint64_t n;
            if (!count(marker, pos, n) || !have(pos, n)) return false;
            const char* p = reinterpret_cast<const char*>(m_data + pos);
            if ((marker >> 4) == 0x5) {
                std::string text;
                text.reserve(static_cast<size_t>(n));
                // Each byte of a 0x5 string is taken as a code point, so 0xE9 becomes C3 A9. Types
                // 0x4 and 0x7 are copied byte for byte.
                for (size_t i = 0; i < n; ++i) appendUtf8(text, static_cast<unsigned char>(p[i]));
                out = makeString(std::move(text));
            } else {
                out = makeString(std::string(p, static_cast<size_t>(n)));
            }
            return true;
        }
        case 0x6: {
            uint64_t n;
            // n counts 16-bit units. Limiting it to half the input first keeps n * 2 from wrapping
            // before have() sees it.
            if (!count(marker, pos, n) || n > m_length / 2 || !have(pos, n * 2)) return false;
            out = makeString(utf16(pos, static_cast<size_t>(n)));
            return true;
        }
        case 0x8: {
            // The low nibble holds the size minus one here, so 0x81 is followed by two bytes.
            unsigned size = low + 1u;
            if (size > 8 || !have(pos, size)) return false;
            out = makeUnsigned(bigEndian(m_data + pos, size));
            return true;
        }
        case 0xA:
        case 0xC: return container(index, marker, pos, depth, false, out);
        case 0xD: return container(index, marker, pos, depth, true, out);
        default: return false;
        }
    }

    bool integer(size_t pos, unsigned char low, CCObject*& out) const
    {
        if (low > 4) return false;
        unsigned size = 1u << low;
        if (!have(pos, size)) return false;
        // Sizes below 8 bytes are unsigned and 8 bytes are signed: 0x10 0xFF gives 255, while 0x13
        // with eight 0xFF bytes gives -1. Sixteen bytes are accepted when the value fits in
        // uint64_t or, if negative, in int64_t.
        if (size < 8) {
            out = makeUnsigned(bigEndian(m_data + pos, size));
        } else if (size == 8) {
            out = makeSigned(static_cast<int64_t>(bigEndian(m_data + pos, 8)));
        } else {
            uint64_t high = bigEndian(m_data + pos, 8);
            uint64_t value = bigEndian(m_data + pos + 8, 8);
            if (high == 0) {
                out = makeUnsigned(value);
            } else if (high == ~uint64_t(0) && (value >> 63)) {
                out = makeSigned(static_cast<int64_t>(value));
            } else {
                return false;
            }
        }
        return true;
    }

    double readReal(size_t pos, unsigned size) const
    {
        uint64_t bits = bigEndian(m_data + pos, size);
        if (size == 4) {
            uint32_t b32 = static_cast<uint32_t>(bits);
            float f;
            // memcpy reinterprets the assembled bits without aliasing trouble. The float is then
            // widened, so a stored 0.1f becomes the double nearest to 0.10000000149.
            std::memcpy(&f, &b32, sizeof(f));
            return f;
        }
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        return d;
    }

    std::string utf16(size_t pos, size_t units) const
    {
        std::string text;
        text.reserve(units);
        for (size_t i = 0; i < units; ++i) {
            uint32_t u = static_cast<uint32_t>(bigEndian(m_data + pos + 2 * i, 2));
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
                uint32_t lo = static_cast<uint32_t>(bigEndian(m_data + pos + 2 * (i + 1), 2));
                // D83D DE00 combines to 0x10000 + 0xF400 + 0x200 = 0x1F600. Without a low
                // surrogate, the high one becomes U+FFFD and the next unit is handled on its own
                // turn.
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    appendUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                    ++i;
                    continue;
                }
            }
            appendUtf8(text, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
        }
        return text;
    }

    bool container(uint64_t index, unsigned char marker, size_t pos, int depth, bool isDict, CCObject*& out)
    {
        uint64_t n;
        if (!count(marker, pos, n)) return false;
        const uint64_t refs = isDict ? 2 : 1;
        // Bounding n by the input length first keeps the product passed to have() from wrapping.
        if (n > m_length / refs || !have(pos, n * refs * m_refSize)) return false;
        // The flag covers exactly the time the children are converted, and it is cleared on
        // failure too. Leaves have no references and need no flag.
        m_active[static_cast<size_t>(index)] = true;
        bool ok = isDict ? fillDict(pos, n, depth, out) : fillArray(pos, n, depth, out);
        m_active[static_cast<size_t>(index)] = false;
        return ok;
    }

    bool fillArray(size_t pos, uint64_t n, int depth, CCObject*& out)
    {
        auto* array = new CCArray(static_cast<unsigned int>(n));
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t ref;
            CCObject* value = nullptr;
            if (!reference(pos + i * m_refSize, ref) || !object(ref, depth + 1, value)) {
                array->release();
                return false;
            }
            // Null elements are dropped and later ones move up: [a, null, b] gives two elements.
            // The release gives up the reference that came from object().
            if (value) {
                array->addObject(value);
                value->release();
            }
        }
        out = array;
        return true;
    }

    bool fillDict(size_t pos, uint64_t n, int depth, CCObject*& out)
    {
        auto* dict = new CCDictionary();
        // All key references come first, then all value references. With three entries and 1-byte
        // references, keys start at pos and values at pos + 3.
        const size_t valuesPos = pos + static_cast<size_t>(n) * m_refSize;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t keyRef, valueRef;
            CCObject* key = nullptr;
            CCObject* value = nullptr;
            bool ok = reference(pos + i * m_refSize, keyRef) && reference(valuesPos + i * m_refSize, valueRef) &&
                      stringKey(keyRef, depth + 1, key) && object(valueRef, depth + 1, value);
            if (!ok) {
                // A failed object() leaves value null, so only a key that was already converted
                // needs releasing.
                if (key) key->release();
                dict->release();
                return false;
            }
            if (value) {
                // The cast holds because stringKey() lets through only markers that object() turns
                // into a CCString. An entry with a null value is left out together with its key.
                dict->setObject(value, static_cast<CCString*>(key)->m_sString);
                value->release();
            }
            key->release();
        }
        out = dict;
        return true;
    }

    // Keys must be strings (markers 0x5, 0x6 or 0x7).
    bool stringKey(uint64_t index, int depth, CCObject*& out)
    {
        size_t pos;
        if (!offsetOf(index, pos)) return false;
        // Looking at the marker before converting avoids building a whole container just to reject
        // it as a key.
        const unsigned char type = m_data[pos] >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7) return false;
        return object(index, depth, out) && out != nullptr;
    }

    const unsigned char* m_data;
    size_t m_length;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_numObjects = 0;
    size_t m_tableOffset = 0;
    std::vector<bool> m_active;
    size_t m_budget = 0;
};

}  // namespace

CCObject* parseBinary(const unsigned char* data, size_t length)
{
    if (!data) return nullptr;
    return BinaryReader(data, length).run();
}

}  // namespace plist
}  // namespace cocos2d
