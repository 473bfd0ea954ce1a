/*
 * Turns the picture names listed for the tile sheets into frames that know the ground, subtype and
 * height of each corner, then picks frames whose corners fit a map. The sheets must be in the
 * sprite frame cache before the lists are parsed, because names without a cached picture are
 * skipped; so loadTileSheets comes before loadTileSets. The lists feed parseTile, which sorts
 * frames into ground and street lists owned by the shared builder. assignTileFrames then covers
 * the ground, and findStreetFrames finds pieces for one street tile and its connection mask.
 */
#include "game/scenes/mapscene/tilelayerbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CCAnimation.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "game/gameinstance.h"
#include "game/map/groundtype.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/theme.h"
#include "util/texture_lists.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

// Streets and bridges carry no subtype of their own.
constexpr int kStreetSubtype = 48;

// A digit k stands for the height 1/k, so '2' gives 0.5 and '4' gives 0.25, while '0' is flat. The
// character after '9', ':', counts as 10 and gives 0.1; streetPieceName writes heights the same
// way.
float heightOf(char c)
{
    const int v = c - '0';
    if (v == 0 || v > 10) {
        return 0.0f;
    }
    return 1.0f / static_cast<float>(v);
}

}  // namespace

// ---- TileFrame ----

TileFrame::TileFrame() = default;

// Gives back the references taken by setSpriteFrame; slots that never got a picture are null.
TileFrame::~TileFrame()
{
    for (CCSpriteFrame* f : spriteFrames) {
        if (f) f->release();
    }
    if (animation) animation->release();
}

// A frame of width x height tiles has one more corner than tiles in each direction, so both loops
// include the end value. Heights are compared relative to the base height of the covered area,
// which lets one frame fit the same slope at any level.
bool TileFrame::matches(int x, int y, map::TileMap const* tileMap, bool withSubtype) const
{
    if (x < 0 || y < 0 || x + width > tileMap->getWidth() || y + height > tileMap->getHeight()) {
        return false;
    }
    const float base = tileMap->getBaseZ(x, y, width, height);
    map::TileGrid const* grid = tileMap->getConstGrid();
    for (int j = 0; j <= height; ++j) {
        for (int i = 0; i <= width; ++i) {
            Corner const& c = corner(i, j);
            map::GridNode own;
            own.ground = c.ground;
            own.subtype = c.subtype;
            own.height = c.height;
            if (!own.matches(*grid->getNode(x + i, y + j), base, withSubtype)) {
                return false;
            }
        }
    }
    return true;
}

// Compares grounds by key, not by pointer. Three matching corners out of four give 0.75; a frame
// without corners or a null ground gives 0.
float TileFrame::getGroundShare(map::GroundType const* ground) const
{
    if (corners.empty() || !ground) {
        return 0.0f;
    }
    int n = 0;
    for (Corner const& c : corners) {
        if (c.ground && c.ground->getKey() == ground->getKey()) ++n;
    }
    return static_cast<float>(n) / static_cast<float>(corners.size());
}

void TileFrame::setSpriteFrame(int index, CCSpriteFrame* frame)
{
    if (index < 0) return;
    if (spriteFrames.size() <= static_cast<size_t>(index)) {
        spriteFrames.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    // Retaining before releasing keeps the picture alive when the same one is set again. A null
    // frame empties the slot.
    if (frame) frame->retain();
    if (spriteFrames[static_cast<size_t>(index)]) spriteFrames[static_cast<size_t>(index)]->release();
    spriteFrames[static_cast<size_t>(index)] = frame;
}

// ---- TileLayerBuilder ----

TileLayerBuilder::TileLayerBuilder() = default;

TileLayerBuilder::~TileLayerBuilder()
{
    clear();
}

TileLayerBuilder& TileLayerBuilder::shared()
{
    static TileLayerBuilder builder;
    return builder;
}

bool TileLayerBuilder::parseTileFrameList(std::string const& name)
{
    return TileFrameListParser::parse(*this, name);
}

// Deletes the frames themselves, so tables and lists filled from this builder hold dangling
// pointers afterwards and must be filled again before use.
void TileLayerBuilder::clear()
{
    for (TileFrame* f : tileFrames) delete f;
    for (TileFrame* f : streetFrames) delete f;
    tileFrames.clear();
    streetFrames.clear();
}

TileFrame* TileLayerBuilder::findFrame(std::string const& key) const
{
    for (std::vector<TileFrame*> const* list : {&tileFrames, &streetFrames}) {
        for (TileFrame* f : *list) {
            if (f->name == key) return f;
        }
    }
    return nullptr;
}

// Reads a name such as "tile_1x1_ggww_0_0.3.png": kind, size, corner grounds, corner subtypes,
// corner heights, then picture 3 of the animation. Streets carry their connection bits in field 4
// and their street type in field 6. Names with too few fields, an unknown kind or fields of the
// wrong length are dropped.
void TileLayerBuilder::parseTile(std::string const& name, CCSpriteFrame* spriteFrame)
{
    // The first five "_"; fields 5 and 6 may end at a "." instead.
    size_t us[5];
    size_t from = 0;
    int found = 0;
    for (; found < 5; ++found) {
        const size_t p = name.find('_', from);
        if (p == std::string::npos) break;
        us[found] = p;
        from = p + 1;
    }
    if (found < 4) {
        return;
    }
    size_t field5End = found == 5 ? us[4] : name.find('.', us[3] + 1);
    if (field5End == std::string::npos) {
        return;
    }
    std::string field6;
    if (found == 5) {
        size_t end = name.find('_', us[4] + 1);
        if (end == std::string::npos) end = name.find('.', us[4] + 1);
        if (end == std::string::npos) end = name.size();
        field6 = name.substr(us[4] + 1, end - us[4] - 1);
    }
    const std::string kind = name.substr(0, us[0]);
    const std::string sizeField = name.substr(us[0] + 1, us[1] - us[0] - 1);
    const std::string grounds = name.substr(us[1] + 1, us[2] - us[1] - 1);
    const std::string field4 = name.substr(us[2] + 1, us[3] - us[2] - 1);
    const std::string heights = name.substr(us[3] + 1, field5End - us[3] - 1);

    // Animation index between the last two ".".
    int index = 0;
    // The key is the name without index and extension, so "a.0.png" and "a.1.png" both belong to
    // key "a", as slots 0 and 1. Without a second dot the index stays 0.
    std::string key = name;
    const size_t lastDot = name.rfind('.');
    if (lastDot != std::string::npos) {
        key = name.substr(0, lastDot);
        const size_t prevDot = lastDot > 0 ? name.rfind('.', lastDot - 1) : std::string::npos;
        if (prevDot != std::string::npos) {
            index = std::atoi(name.substr(prevDot + 1, lastDot - prevDot - 1).c_str());
            key = name.substr(0, prevDot);
        }
    }
    // Later pictures of a known key only fill a slot; the corners come from the first picture that
    // passed the checks below. A sixth field on a tile stays part of the key, so such variants
    // become separate frames that can be chosen between.
    if (TileFrame* existing = findFrame(key)) {
        existing->setSpriteFrame(index, spriteFrame);
        return;
    }
    const bool tile = kind == "tile";
    const bool street = kind == "street" || kind == "bridge";
    if (!tile && !street) {
        return;
    }
    if (sizeField.size() != 3 || sizeField[1] != 'x' || sizeField[0] < '1' || sizeField[0] > '9' ||
        sizeField[2] < '1' || sizeField[2] > '9') {
        CCLog("tile frames: bad size \"%s\" in \"%s\", frame dropped", sizeField.c_str(), name.c_str());
        return;
    }
    const int w = sizeField[0] - '0';
    const int h = sizeField[2] - '0';
    // Corners, not tiles: a 2x2 frame has 3 x 3 = 9 of them.
    const size_t n = static_cast<size_t>((w + 1) * (h + 1));
    // A field is either one character for all corners or one character per corner. Field 4 of a
    // street is a bit string, so its length is not tested against the corner count.
    auto fits = [n](std::string const& field) { return field.size() == 1 || field.size() == n; };
    if (!fits(grounds) || !fits(heights) || (tile && !fits(field4))) {
        return;
    }
    std::vector<TileFrame::Corner> corners(n);
    float lowest = 1000.0f;
    for (size_t c = 0; c < n; ++c) {
        corners[c].ground = map::GroundType::find(grounds[grounds.size() == 1 ? 0 : c]);
        corners[c].subtype = tile ? field4[field4.size() == 1 ? 0 : c] - '0' : kStreetSubtype;
        corners[c].height = heightOf(heights[heights.size() == 1 ? 0 : c]);
        lowest = std::min(lowest, corners[c].height);
    }
    // Parsed heights lie between 0 and 1 for the digits, so this changes a frame only when all its
    // corners are '1': they drop to 0 and the frame counts as flat. With '1' and '2' the lowest is
    // 0.5, whose floor is 0, and nothing moves.
    const float whole = std::floor(lowest);
    for (TileFrame::Corner& c : corners) c.height -= whole;

    TileFrame* frame = new TileFrame();
    frame->width = w;
    frame->height = h;
    frame->name = key;
    frame->corners = std::move(corners);
    frame->setSpriteFrame(index, spriteFrame);
    if (tile) {
        tileFrames.push_back(frame);
        largestTileFrame = std::max(largestTileFrame, std::max(w, h));
        return;
    }
    // The last character is bit 0, so "00010001" sets bits 0 and 4 and gives 17. streetPieceName
    // writes the bits in the same order.
    uint8_t mask = 0;
    for (size_t i = 0; i < field4.size() && i < 8; ++i) {
        if (field4[field4.size() - 1 - i] == '1') mask = static_cast<uint8_t>(mask | (1u << i));
    }
    frame->connectionMask = mask;
    frame->streetType = field6.empty() ? nullptr : map::StreetType::find(field6[0]);
    // A street piece without a known type could not be matched by findStreetFrames, so it is
    // discarded; deleting it also releases the picture just set.
    if (!frame->streetType) {
        delete frame;
        return;
    }
    streetFrames.push_back(frame);
    largestStreetFrame = std::max(largestStreetFrame, std::max(w, h));
}

void TileLayerBuilder::assignTileFrames(map::TileMap const* tileMap, TileFrame const** table, bool withSubtype)
{
    // The seed comes from the map's grounds: a town looks the same at every load and every run
    // of a script repeats (no clock, no shared generator: this runs on the loading worker too).
    uint32_t seed = 2166136261u;
    // Each value changes the whole state, so the order of the mix calls counts. One seed drives
    // every pick, and a change to a single corner can therefore alter the look of tiles far away
    // from it.
    auto mix = [&seed](uint32_t v) { seed = (seed ^ v) * 16777619u; };
    mix(static_cast<uint32_t>(tileMap->getWidth()));
    mix(static_cast<uint32_t>(tileMap->getHeight()));
    map::TileGrid const* grid = tileMap->getConstGrid();
    // Nodes are corners, hence one more than the map has tiles in each direction.
    for (int y = 0; y <= tileMap->getHeight(); ++y) {
        for (int x = 0; x <= tileMap->getWidth(); ++x) {
            map::GridNode const* node = grid->isWithinGrid(x, y) ? grid->getNode(x, y) : nullptr;
            if (node) {
                mix(node->ground ? static_cast<unsigned char>(node->ground->getKey()) : 0u);
                mix(static_cast<uint32_t>(node->subtype));
            }
        }
    }
    assignTileFrames(tileMap, table, withSubtype, seed);
}

// Covers the map greedily, largest squares first, so small frames fill the gaps that bigger ones
// leave. The table needs room for width x height entries; tiles outside the tested play area or
// without a fitting frame stay null. Picks follow the scan order and the order of the frame list,
// so changing either changes the result for the same seed.
void TileLayerBuilder::assignTileFrames(map::TileMap const* tileMap, TileFrame const** table, bool withSubtype,
                                        unsigned seed)
{
    zkutil::Rand rand(seed);
    const int W = tileMap->getWidth();
    const int H = tileMap->getHeight();
    std::vector<uint8_t> taken(static_cast<size_t>(W * H), 0);
    std::fill(table, table + W * H, nullptr);
    std::vector<TileFrame const*> candidates;
    for (int s = largestTileFrame; s >= 1; --s) {
        for (int x = W - s; x >= 0; --x) {
            for (int y = H - s; y >= 0; --y) {
                if (!tileMap->intersectsPlayArea(x, y, s, s, 10)) continue;
                // Frames of 2x2 start on even coordinates only, which keeps them on a common
                // raster: on a map 5 tiles wide, x = 3 is skipped and 2 and 0 are tried.
                if (s == 2 && ((x & 1) || (y & 1))) continue;
                bool free = true;
                for (int j = 0; j < s && free; ++j) {
                    for (int i = 0; i < s && free; ++i) {
                        free = !taken[static_cast<size_t>(x + i + W * (y + j))];
                    }
                }
                if (!free) continue;
                candidates.clear();
                for (auto it = tileFrames.rbegin(); it != tileFrames.rend(); ++it) {
                    TileFrame const* f = *it;
                    // Ground is covered with square frames only; a 2x1 tile frame is never a
                    // candidate here.
                    if (f->width == s && f->height == s && f->matches(x, y, tileMap, withSubtype)) {
                        candidates.push_back(f);
                    }
                }
                if (candidates.empty()) continue;
                // Only the frame's first tile gets the entry, the others are just marked as taken.
                // With W = 10, a 2x2 frame at (4, 6) is stored at 64, and 65, 74 and 75 stay null.
                table[x + W * y] = rand.oneOf(candidates);
                for (int j = 0; j < s; ++j) {
                    for (int i = 0; i < s; ++i) {
                        taken[static_cast<size_t>(x + i + W * (y + j))] = 1;
                    }
                }
            }
        }
    }
}

// Appends one piece that draws the whole mask or, if splitting is allowed, pieces for its single
// directions. The result is true as soon as one piece was found, so after a split some directions
// may still be undrawn. Entries already in out are kept.
bool TileLayerBuilder::findStreetFrames(int x, int y, map::StreetType const* type, uint8_t mask,
                                        map::TileMap const* tileMap, std::vector<TileFrame*>& out, uint8_t const* taken,
                                        bool allowSplit)
{
    if (mask == 0) {
        return false;
    }
    const int W = tileMap->getWidth();
    std::vector<TileFrame*> candidates;
    for (int n = largestStreetFrame; n >= 1 && candidates.empty(); --n) {
        for (TileFrame* f : streetFrames) {
            // A frame passes once either side reaches n, so a 2x1 piece is already considered at n
            // = 2. The outer loop stops at the first n with a candidate, which prefers large
            // pieces.
            if (f->streetType != type || f->connectionMask != mask || (f->width < n && f->height < n)) continue;
            if (!f->matches(x, y, tileMap, false)) continue;
            bool free = true;
            // Only pieces larger than one tile are tested against taken; a 1x1 piece is accepted
            // even where the tile is marked.
            if (f->width > 1 || f->height > 1) {
                for (int j = 0; j < f->height && free; ++j) {
                    for (int i = 0; i < f->width && free; ++i) {
                        free = tileMap->isWithinMap(x + i, y + j) &&
                               !(taken && taken[static_cast<size_t>(x + i + W * (y + j))]);
                    }
                }
            }
            if (free) candidates.push_back(f);
        }
    }
    if (!candidates.empty()) {
        out.push_back(zkutil::viewRand.oneOf(candidates));
        return true;
    }
    int bits = 0;
    for (int d = 0; d < 8; ++d) bits += (mask >> d) & 1;
    if (!allowSplit || bits < 2) {
        return false;
    }
    bool any = false;
    // Mask 5 has bits 0 and 2, so masks 1 and 4 are looked up separately. Where a single direction
    // has no piece, the straight one through the tile is tried: 1 becomes 17 and 4 becomes 68. The
    // inner calls forbid splitting, so the recursion ends after one level.
    for (int d = 0; d < 8; ++d) {
        if (!(mask & (1u << d))) continue;
        const uint8_t single = static_cast<uint8_t>(1u << d);
        if (findStreetFrames(x, y, type, single, tileMap, out, taken, false)) {
            any = true;
            continue;
        }
        const uint8_t straight = static_cast<uint8_t>(single | (1u << ((d + 4) % 8)));
        any = findStreetFrames(x, y, type, straight, tileMap, out, taken, false) || any;
    }
    return any;
}

// Composes the name a fitting 1x1 piece would have, in the form parseTile reads. A flat tile with
// ground 'g' at all corners and mask 17 gives "street_1x1_g_00010001_0_" followed by the type's
// key. The tile must lie within the map, because its four corner nodes are read unchecked.
std::string TileLayerBuilder::streetPieceName(int x, int y, map::StreetType const* type, uint8_t mask,
                                              map::TileMap const* tileMap)
{
    map::TileGrid const* grid = tileMap->getConstGrid();
    const float base = tileMap->getBaseZ(x, y, 1, 1);
    // Corners row by row, as frame names list them.
    map::GridNode const* corners[4] = {grid->getNode(x, y), grid->getNode(x + 1, y), grid->getNode(x, y + 1),
                                       grid->getNode(x + 1, y + 1)};
    std::string grounds, heights;
    // A way over ground that only a bridge crosses is a bridge piece.
    bool bridge = false;
    for (map::GridNode const* n : corners) {
        grounds += n->ground ? n->ground->getKey() : '-';
        bridge = bridge || (!n->hasGroundFlag(map::Ground_Walkable) && n->hasGroundFlag(map::Ground_Bridgeable));
        // A height h above the lowest corner is written as the digit k with h = 1/k.
        const float h = n->height - base;
        // A height that no digit can express stays '?': 0.5 gives k = 2 and '2', but 0.3 gives
        // about 3.33, which is not whole. For 10 the character is ':', as heightOf expects.
        char c = '?';
        if (h < 0.0001f) {
            c = '0';
        } else {
            const float k = 1.0f / h;
            const int whole = static_cast<int>(std::lround(k));
            if (whole >= 1 && whole <= 10 && std::fabs(k - static_cast<float>(whole)) < 0.001f) {
                c = static_cast<char>('0' + whole);
            }
        }
        heights += c;
    }
    // Shortens a field whose characters are all equal to one character, so "gggg" becomes "g" and
    // "ggww" stays.
    auto field = [](std::string const& v) {
        return v.find_first_not_of(v[0]) == std::string::npos ? v.substr(0, 1) : v;
    };
    std::string bits(8, '0');
    for (int d = 0; d < 8; ++d) {
        if (mask & (1u << d)) bits[static_cast<size_t>(7 - d)] = '1';
    }
    return std::string(bridge ? "bridge" : "street") + "_1x1_" + field(grounds) + "_" + bits + "_" + field(heights) +
           "_" + (type ? std::string(1, type->getKey()) : std::string("-"));
}

// Reports each direction by itself, since single-direction pieces are enough to draw a mask after
// a split: mask 5 yields two names. Each name is logged and stored once, with the first tile that
// needed it.
void TileLayerBuilder::noteMissingStreetPieces(int x, int y, map::StreetType const* type, uint8_t mask,
                                               map::TileMap const* tileMap)
{
    for (int d = 0; d < 8; ++d) {
        if (!(mask & (1u << d))) continue;
        const std::string name = streetPieceName(x, y, type, static_cast<uint8_t>(1u << d), tileMap);
        if (std::find(missingStreetPieces.begin(), missingStreetPieces.end(), name) != missingStreetPieces.end()) {
            continue;
        }
        CCLog("streets: no piece draws tile (%d, %d) towards %d (%s)", x, y, d, name.c_str());
        missingStreetPieces.push_back(name);
    }
}

// ---- TileFrameListParser ----

bool TileFrameListParser::parse(TileLayerBuilder& builder, std::string const& name)
{
    CCSAXParser parser;
    if (!parser.init("UTF-8")) {
        return false;
    }
    // The popup setting is global, so it is restored straight after the read, before the early
    // return for an unreadable list.
    const bool notify = CCFileUtils::getIsPopupNotify();
    CCFileUtils::setIsPopupNotify(false);
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileDataQuietly((name + ".xml").c_str(), "rb", &size);
    CCFileUtils::setIsPopupNotify(notify);
    if (!data) {
        CCLog("tile frames: cannot read \"%s.xml\"", name.c_str());
        return false;
    }
    TileFrameListParser delegate(builder);
    parser.setDelegator(&delegate);
    // The parser takes an unsigned int length, so the size is bounded before the cast. Elements
    // are handled while parsing runs, so frames read before an error stay in the builder even
    // though the result is false.
    const bool ok = size > 0 && size <= 0x7fffffffUL &&
                    parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    delete[] data;
    if (!ok) {
        CCLog("tile frames: \"%s.xml\" is not well-formed", name.c_str());
    }
    return ok;
}

void TileFrameListParser::startElement(void*, const char* name, const char** atts)
{
    if (std::strcmp(name, "sprite") != 0) {
        return;
    }
    for (const char** a = atts; a && a[0]; a += 2) {
        if (std::strcmp(a[0], "n") != 0) continue;
        const std::string frameName = std::string(a[1] ? a[1] : "") + ".png";
        // A name without a cached picture is skipped silently. Only the first "n" attribute of an
        // element is used.
        if (CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName.c_str())) {
            builder.parseTile(frameName, f);
        }
        return;
    }
}

namespace {

// Collects the frame names of a list.
class FrameNameCollector : public CCSAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        if (std::strcmp(name, "sprite") != 0) return;
        for (const char** a = atts; a && a[0]; a += 2) {
            if (std::strcmp(a[0], "n") == 0 && a[1]) names.push_back(std::string(a[1]) + ".png");
        }
    }
    void endElement(void*, const char*) override {}
    void textHandler(void*, const char*, int) override {}
    std::vector<std::string> names;
};

// Reads names straight from the list without asking the cache. An unreadable list gives no names,
// and a malformed one gives those met before the error.
std::vector<std::string> frameNamesOf(std::string const& list)
{
    FrameNameCollector collector;
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileDataQuietly((list + ".xml").c_str(), "rb", &size);
    if (!data) return collector.names;
    CCSAXParser parser;
    if (parser.init("UTF-8") && size > 0 && size <= 0x7fffffffUL) {
        parser.setDelegator(&collector);
        parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    }
    delete[] data;
    return collector.names;
}

}  // namespace

// Swaps the cached pictures to one theme. The other themes' names are removed first; doing so
// after loading would also drop new pictures that share a name. With a null theme everything is
// removed, nothing is loaded and the result is true.
bool loadTileSheets(Theme const* theme)
{
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (Theme const* other : Theme::getInstances()) {
        if (other == theme) continue;
        for (TextureListEntry const& sheet : getTilesetImages(other)) {
            for (std::string const& name : frameNamesOf(sheet.first)) cache->removeSpriteFrameByName(name.c_str());
        }
    }
    bool ok = true;
    for (TextureListEntry const& sheet : theme ? getTilesetImages(theme) : TextureList()) {
        // The load stands to the left of &&, so the remaining sheets are still loaded after one
        // has failed.
        ok = zkutil::loadSpriteSheet(sheet.first, zkutil::SpriteSheetFlag_PngNames) && ok;
    }
    return ok;
}

bool loadTileSets(GameInstance* game)
{
    TileLayerBuilder& builder = TileLayerBuilder::shared();
    builder.tileWidth = kTileWidth;
    builder.tileHeight = kTileHeight;
    builder.heightStep = kHeightStep;
    // Must come before parsing: parseTile only adds pictures to keys it already knows, so old
    // frames would keep the corners and remaining pictures of the previous set.
    builder.clear();
    bool ok = true;
    Theme const* theme = game ? game->getTheme() : nullptr;
    for (TextureListEntry const& image : theme ? getTilesetImages(theme) : TextureList()) {
        ok = builder.parseTileFrameList(image.first) && ok;
    }
    return ok;
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
