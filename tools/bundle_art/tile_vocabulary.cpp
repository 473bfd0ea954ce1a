/*
 * Expands a tile set's parameters into the full list of frame names to draw, and reads such names
 * back into corner data. tileVocabulary goes through the parameters in a fixed order and appends
 * to the caller's list as it goes, so after a false return the names added before the bad entry
 * are still there. levelEdges decides both which slopes get street pieces and, for callers, where
 * a street may leave a tile. The writing helpers and decodeTileName share one format: a field has
 * one character for all corners or one for each, and connection bits count from the right.
 */
#include "tile_vocabulary.h"

#include <cstdio>
#include <sstream>

namespace bundleart {

namespace {

// A missing key gives an empty list, which is what makes each parameter optional. Empty items are
// dropped, so callers may read item[0] without checking.
std::vector<std::string> listOf(const Params& params, const char* key)
{
    std::vector<std::string> out;
    auto it = params.find(key);
    if (it == params.end()) return out;
    std::stringstream in(it->second);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// One character for all corners when they agree, else one per corner.
std::string field(const std::string& perCorner)
{
    for (char c : perCorner) {
        if (c != perCorner[0]) return perCorner;
    }
    return perCorner.substr(0, 1);
}

// Grounds "gggg", subtypes "0000" and heights "0202" as variant 0 give "tile_1x1_g_0_0202_00": the
// fields whose corners agree shrink to one character.
std::string tileName(int w, int h, const std::string& grounds, const std::string& subtypes, const std::string& heights,
                     int variant)
{
    char v[16];
    std::snprintf(v, sizeof v, "%02d", variant);
    return "tile_" + std::to_string(w) + "x" + std::to_string(h) + "_" + field(grounds) + "_" + field(subtypes) + "_" +
           field(heights) + "_" + v;
}

// Bit 0 is the last character, so mask 0x11 becomes "00010001"; decodeTileName reads it back in
// the same direction.
std::string maskBits(unsigned mask)
{
    std::string bits(8, '0');
    for (int d = 0; d < 8; ++d) {
        if (mask & (1u << d)) bits[7 - d] = '1';
    }
    return bits;
}

}  // namespace

bool tileVocabulary(const Params& params, std::vector<TileName>* out, std::string* error)
{
    auto add = [out](const std::string& name, const char* kind) { out->push_back(TileName{name, kind}); };
    for (const std::string& g : listOf(params, "slopes")) {
        for (int m = 0; m < 15; ++m) {  // all four corners up would be the flat tile again
            std::string h(4, '0');
            // Bit c of m raises corner c to '2', half a step: m = 3 gives "2200". m = 0 is the
            // flat tile, so a ground listed here needs no entry under flat=.
            for (int c = 0; c < 4; ++c) h[c] = (m >> c) & 1 ? '2' : '0';
            add(tileName(1, 1, std::string(4, g[0]), "0000", h, 0), "tile");
        }
    }
    for (const std::string& g : listOf(params, "flat"))
        add(tileName(1, 1, std::string(4, g[0]), "0000", "0000", 0), "tile");
    for (const std::string& pair : listOf(params, "pairs")) {
        if (pair.size() != 2) {
            *error = "pairs= takes two ground keys each, not '" + pair + "'";
            return false;
        }
        // 0 and 15 are left out because they would be plain tiles of one ground. For "gw", m = 5
        // puts w on corners 0 and 2 and gives "wgwg".
        for (int m = 1; m < 15; ++m) {
            std::string g(4, pair[0]);
            for (int c = 0; c < 4; ++c) {
                if ((m >> c) & 1) g[c] = pair[1];
            }
            add(tileName(1, 1, g, "0000", "0000", 0), "tile");
        }
    }
    for (const std::string& pair : listOf(params, "cliffs")) {
        if (pair.size() != 2) {
            *error = "cliffs= takes two ground keys each, not '" + pair + "'";
            return false;
        }
        for (int m = 1; m < 15; ++m) {
            std::string g(4, pair[0]);
            // '1' is a whole step, unlike the '2' of the slopes, which is half of one. For "gc", m
            // = 1 gives grounds "cggg" with heights "0111".
            std::string h(4, '1');
            for (int c = 0; c < 4; ++c) {
                if ((m >> c) & 1) {
                    g[c] = pair[1];
                    h[c] = '0';
                }
            }
            add(tileName(1, 1, g, "0000", h, 0), "tile");
        }
    }
    for (const std::string& st : listOf(params, "subtypes")) {
        if (st.size() != 2 || st[1] < '1' || st[1] > '9') {
            *error = "subtypes= takes a ground key and a digit, not '" + st + "'";
            return false;
        }
        // Runs to 15, unlike the pairs: all four corners with the digit is a tile of its own. Only
        // m = 0, the plain flat tile, is left out.
        for (int m = 1; m < 16; ++m) {
            std::string s(4, '0');
            for (int c = 0; c < 4; ++c) {
                if ((m >> c) & 1) s[c] = st[1];
            }
            add(tileName(1, 1, std::string(4, st[0]), s, "0000", 0), "tile");
        }
    }
    for (const std::string& sq : listOf(params, "squares")) {
        const size_t colon = sq.find(':');
        // The colon test comes first and guarantees at least four characters, so the indexing
        // after it stays in range.
        if (colon != 3 || sq[1] != 'x' || sq[0] < '1' || sq[0] > '9' || sq[2] < '1' || sq[2] > '9') {
            *error = "squares= takes WxH:grounds, not '" + sq + "'";
            return false;
        }
        const int w = sq[0] - '0', h = sq[2] - '0';
        // Corners, not tiles: a 2x2 square has 3 * 3 = 9. They all agree, so "2x2:w1" is named
        // "tile_2x2_w_1_0_00".
        const int corners = (w + 1) * (h + 1);
        std::stringstream in(sq.substr(4));
        std::string g;
        while (std::getline(in, g, '+')) {
            if (g.empty()) continue;
            const char sub = g.size() > 1 ? g[1] : '0';
            add(tileName(w, h, std::string(corners, g[0]), std::string(corners, sub), std::string(corners, '0'), 0),
                "tile");
        }
    }
    for (const std::string& v : listOf(params, "variants")) {
        const size_t colon = v.find(':');
        if (colon != 1 || v.size() < 3) {
            *error = "variants= takes ground:count, not '" + v + "'";
            return false;
        }
        const int n = std::atoi(v.c_str() + 2);
        // Counts from 1 because variant 0 is the plain tile; "g:2" adds the names ending in _01
        // and _02.
        for (int i = 1; i <= n; ++i) add(tileName(1, 1, std::string(4, v[0]), "0000", "0000", i), "tile");
    }
    std::vector<unsigned> singles, masks;
    for (int d = 0; d < 8; ++d) singles.push_back(1u << d);
    masks = singles;
    // Opposite directions are four bits apart, so each straight piece joins d and d + 4, as in
    // 0x11 for d = 0.
    for (int d = 0; d < 4; ++d) masks.push_back((1u << d) | (1u << (d + 4)));
    const std::vector<std::string> shores = listOf(params, "shores");
    // Checked ahead of the street loop, so a bad pair is reported even when there are no street
    // keys, and the loop can index both characters.
    for (const std::string& pair : shores) {
        if (pair.size() != 2) {
            *error = "shores= takes two ground keys each, not '" + pair + "'";
            return false;
        }
    }
    const std::vector<std::string> keys = listOf(params, "streets");
    for (const std::string& key : keys) {
        for (const std::string& g : listOf(params, "streetgrounds")) {
            for (unsigned m : masks) add("street_1x1_" + g + "_" + maskBits(m) + "_0_" + key, "street");
        }
        // A street climbs a slope across its two level edges: the piece from each of them and
        // the one over the whole slope.
        for (const std::string& g : listOf(params, "streetslopes")) {
            for (int m = 1; m < 15; ++m) {
                std::string h(4, '0');
                for (int c = 0; c < 4; ++c) h[c] = (m >> c) & 1 ? '2' : '0';
                const unsigned level = levelEdges(h);
                // Only two opposite level edges let a street climb straight through. "2020" gives
                // 0x22 and passes, with pieces 0x02, 0x20 and 0x22; a single raised corner such as
                // "2000" gives 0x28, two adjacent edges, and is skipped.
                if (level != 0x22 && level != 0x88) continue;
                for (unsigned piece : {level & 0x0f, level & 0xf0, level}) {
                    add("street_1x1_" + g + "_" + maskBits(piece) + "_" + h + "_" + key, "street");
                }
            }
        }
        for (const std::string& g : listOf(params, "bridges")) {
            for (unsigned m : masks) add("bridge_1x1_" + g + "_" + maskBits(m) + "_0_" + key, "bridge");
        }
        // Where a bridge meets the land: every flat mix of the two grounds, the single pieces
        // (a junction or a straight way is drawn from them).
        for (const std::string& pair : shores) {
            for (int m = 1; m < 15; ++m) {
                std::string g(4, pair[0]);
                for (int c = 0; c < 4; ++c) {
                    if ((m >> c) & 1) g[c] = pair[1];
                }
                for (unsigned s : singles) add("bridge_1x1_" + g + "_" + maskBits(s) + "_0_" + key, "bridge");
            }
        }
    }
    return true;
}

// An edge is level when its two end corners have the same height character. All four edges level
// means all corners are equal, hence the flat case. A string that is not four characters long
// gives no directions.
unsigned levelEdges(const std::string& heights)
{
    // Corners in name order: (0, 0) north, (1, 0) east, (0, 1) west, (1, 1) south.
    if (heights.size() != 4) return 0;
    const char n = heights[0], e = heights[1], w = heights[2], s = heights[3];
    unsigned mask = 0;
    if (n == w) mask |= 1u << 1;    // northwest
    if (s == w) mask |= 1u << 3;    // southwest
    if (e == s) mask |= 1u << 5;    // southeast
    if (n == e) mask |= 1u << 7;    // northeast
    if (mask == 0xaa) mask = 0xff;  // flat: the corner directions too
    return mask;
}

// Writes `out` only on success. A tile's variant is not looked at, and of a street's last field
// only the first character counts, so a file extension at the end does no harm.
bool decodeTileName(const std::string& name, TileCorners* out)
{
    std::vector<std::string> f;
    std::stringstream in(name);
    std::string part;
    while (std::getline(in, part, '_')) f.push_back(part);
    if (f.size() < 5 || f[1].size() != 3 || f[1][1] != 'x') return false;
    TileCorners t;
    t.kind = f[0];
    t.width = f[1][0] - '0';
    t.height = f[1][2] - '0';
    if (t.width < 1 || t.width > 9 || t.height < 1 || t.height > 9) return false;
    const size_t n = static_cast<size_t>((t.width + 1) * (t.height + 1));
    // Undoes the shortening of field(): one character stands for all n corners, otherwise there
    // must be exactly n.
    auto spread = [n](const std::string& s, std::string* to) {
        if (s.size() == 1) {
            *to = std::string(n, s[0]);
            return true;
        }
        if (s.size() != n) return false;
        *to = s;
        return true;
    };
    std::string heights;
    if (!spread(f[2], &t.grounds) || !spread(f[4], &heights)) return false;
    for (char c : heights) {
        const int k = c - '0';
        // '2' becomes 0.5 and '1' becomes 1. The upper limit of 10 admits ':', the character after
        // '9', as a tenth; other characters count as ground level.
        t.heights.push_back(k >= 1 && k <= 10 ? 1.f / k : 0.f);
    }
    if (t.kind == "tile") {
        if (!spread(f[3], &t.subtypes)) return false;
    } else {
        if (f.size() < 6 || f[5].empty()) return false;
        t.subtypes = std::string(n, '0');
        const std::string& bits = f[3];
        for (size_t i = 0; i < bits.size(); ++i) {
            if (bits[bits.size() - 1 - i] == '1') t.mask |= 1u << i;
        }
        t.street = f[5][0];
    }
    *out = t;
    return true;
}

}  // namespace bundleart
