/*
 * Paints a small sample town from a manifest's frames into one image. A fixed grid of grounds and
 * heights is turned, tile by tile, into frame names; names the theme doesn't have are replaced or
 * skipped. What remains is collected in two lists, one for ground and streets and one for
 * everything standing on them. Each list is sorted back to front and painted through a diamond
 * projection, the ground list first.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "painter.h"

namespace bundleart {

namespace {

// Every `frame` put in a list has already been found in the frame map, which lets the drawing step
// look it up without a check. Entries with equal `order` keep the sequence in which they were
// added.
struct Placed {
    std::string frame;
    int nodeX, nodeY;  // the footprint's far grid node: the frame's bottom centre
    int order;         // drawing order (back to front)
    float base = 0;    // the height of its lowest corner, in height steps
};

// Draws `img` with its bottom centre at (x, y), over what is there.
void over(Image& to, const Image& img, int x, int y)
{
    // The frame's last row lands on y - 1, just above the anchor point.
    const int left = x - img.width / 2, top = y - img.height;
    for (int j = 0; j < img.height; ++j) {
        for (int i = 0; i < img.width; ++i) {
            const int px = left + i, py = top + j;
            if (px < 0 || py < 0 || px >= to.width || py >= to.height) continue;
            const uint8_t* s = img.at(i, j);
            uint8_t* d = to.at(px, py);
            const int a = s[3];
            // Straight alpha blend in integers: source 200 at alpha 128 over 100 gives (25600 +
            // 12700) / 255 = 150.
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * a + d[k] * (255 - a)) / 255);
            d[3] = 255;
        }
    }
}

}  // namespace

// An unknown theme or a frame that fails to paint returns false; `out` is assigned only after
// everything is drawn, so a failure leaves it untouched.
bool previewTown(const Manifest& m, const std::string& theme, Image* out, std::string* error)
{
    if (std::find(m.themes.begin(), m.themes.end(), theme) == m.themes.end()) {
        *error = "no theme " + theme;
        return false;
    }
    // Holds pointers into `m.frames`, so the manifest must not change during the call. Frames with
    // an empty theme belong to every theme; if a name occurs twice, emplace keeps the first.
    std::map<std::string, const FrameSpec*> frames;
    for (const FrameSpec& f : m.frames) {
        if (f.theme.empty() || f.theme == theme) frames.emplace(f.name, &f);
    }
    const int W = 20, H = 14;
    // Ground of every grid node: grass with a lake and an earth patch; a hill in the east
    // (a plateau a step up, its sides half a step a tile).
    std::vector<std::string> ground(static_cast<size_t>((W + 1) * (H + 1)), "g");
    std::vector<float> heights(ground.size(), 0.f);
    auto node = [&](int i, int j) -> std::string& { return ground[static_cast<size_t>(j * (W + 1) + i)]; };
    auto height = [&](int i, int j) -> float& { return heights[static_cast<size_t>(j * (W + 1) + i)]; };
    for (int j = 5; j <= 12; ++j) {
        for (int i = 1; i <= 5; ++i) node(i, j) = "w";
    }
    for (int j = 12; j <= 13; ++j) {
        for (int i = 11; i <= 13; ++i) node(i, j) = "e";
    }
    for (int j = 0; j <= H; ++j) {
        for (int i = 0; i <= W; ++i) {
            // Distance in tiles from the plateau, nodes 16 to 17 by 5 to 7. Node (15, 6) is one
            // away and gets 0.5; node (14, 6) is two away and gets 0.
            const int di = std::max(0, std::max(16 - i, i - 17)), dj = std::max(0, std::max(5 - j, j - 7));
            height(i, j) = std::max(0.f, 1.f - 0.5f * static_cast<float>(std::max(di, dj)));
        }
    }
    // A tile's corners in name order: its grounds, its heights above the lowest ('2' half a
    // step, '1' a step), the lowest height.
    struct Corners {
        std::string grounds, heights;
        float base;
    };
    auto cornersOf = [&](int x, int y) {
        const int at[4][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
        Corners c{"", "", 1000.f};
        for (auto const& n : at) c.base = std::min(c.base, height(n[0], n[1]));
        for (auto const& n : at) {
            c.grounds += node(n[0], n[1]);
            const float h = height(n[0], n[1]) - c.base;
            // Exact float comparison works here because all heights are multiples of 0.5. Tile
            // (14, 6) has corners 0, 0.5, 0, 0.5 and yields "0202".
            c.heights += h <= 0 ? '0' : (h <= 0.5f ? '2' : '1');
        }
        // Four equal corners shorten to one character, "gggg" to "g", while mixed corners keep all
        // four.
        auto field = [](const std::string& v) {
            return v.find_first_not_of(v[0]) == std::string::npos ? v.substr(0, 1) : v;
        };
        c.grounds = field(c.grounds);
        c.heights = field(c.heights);
        return c;
    };
    std::vector<Placed> ground1, objects;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Corners c = cornersOf(x, y);
            // For example, tile (0, 4) touches the lake with its last corner only and asks for
            // "tile_1x1_gggw_0_0_00.png".
            std::string name = "tile_1x1_" + c.grounds + "_0_" + c.heights + "_00.png";
            if (!frames.count(name)) name = "tile_1x1_g_0_0_00.png";
            if (!frames.count(name)) continue;
            ground1.push_back(Placed{name, x + 1, y + 1, x + y, c.base});
        }
    }
    // A dirt street along y = 6 over a bridge and the hill, stone streets along x = 7 and
    // over the hill along x = 16. A tile connects where both tiles are level along the step,
    // as on the map; a junction without a piece of its own is drawn from single or straight
    // pieces.
    std::map<std::pair<int, int>, char> streets;
    // Later assignments overwrite earlier ones, so the crossings (7, 6) and (16, 6) end up as 's'.
    for (int x = 0; x < W; ++x) streets[{x, 6}] = 'g';
    for (int y = 0; y < H; ++y) streets[{7, y}] = 's';
    for (int y = 2; y <= 10; ++y) streets[{16, y}] = 's';
    // Direction d steps by (dx[d], dy[d]). Odd directions cross a tile edge, even ones are
    // diagonal, and (d + 4) % 8 is the opposite of d.
    static const int dx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    static const int dy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    auto levelAlong = [&](int x, int y, int d) {
        // For an edge direction, only the two corners of the edge on that side must match; a
        // diagonal needs all four corners equal.
        const float n = height(x, y), e = height(x + 1, y), w = height(x, y + 1), s = height(x + 1, y + 1);
        switch (d) {
        case 1: return n == w;
        case 3: return s == w;
        case 5: return e == s;
        case 7: return n == e;
        default: return n == e && e == s && s == w;
        }
    };
    auto streetBits = [](unsigned mask) {
        std::string bits(8, '0');
        for (int d = 0; d < 8; ++d) {
            // Direction 7 is written first and direction 0 last. Tile (6, 6) connects in
            // directions 1, 4, 5 and 6, giving "01110010".
            if (mask & (1u << d)) bits[7 - d] = '1';
        }
        return bits;
    };
    for (const auto& street : streets) {
        const int x = street.first.first, y = street.first.second;
        const std::string key(1, street.second);
        unsigned mask = 0;
        for (int d = 0; d < 8; ++d) {
            // The lookup must come first: `height` has no bounds check, and only tiles in
            // `streets` are known to lie inside the grid.
            if (streets.count({x + dx[d], y + dy[d]}) && levelAlong(x, y, d) && levelAlong(x + dx[d], y + dy[d], d))
                mask |= 1u << d;
        }
        const Corners c = cornersOf(x, y);
        // One water corner is enough to make the tile a bridge.
        const std::string kind = c.grounds.find('w') != std::string::npos ? "bridge_1x1_" : "street_1x1_";
        auto piece = [&](unsigned bits) {
            return kind + c.grounds + "_" + streetBits(bits) + "_" + c.heights + "_" + key + ".png";
        };
        std::vector<std::string> pieces;
        if (frames.count(piece(mask))) {
            pieces.push_back(piece(mask));
        } else {
            for (int d = 0; d < 8; ++d) {
                if (!(mask & (1u << d))) continue;
                // The direction together with its opposite, e.g. bits 1 and 5 for d = 1.
                const unsigned straight = (1u << d) | (1u << ((d + 4) % 8));
                if (frames.count(piece(1u << d)))
                    pieces.push_back(piece(1u << d));
                else if (frames.count(piece(straight)))
                    pieces.push_back(piece(straight));
            }
        }
        // Tile orders reach at most 19 + 13 = 32, so adding 1000 puts all street pieces after all
        // ground tiles.
        for (const std::string& name : pieces) ground1.push_back(Placed{name, x + 1, y + 1, x + y + 1000, c.base});
    }
    // Buildings, fields and trees: (frame, x, y, w, h).
    struct B {
        const char* frame;
        int x, y, w, h;
    };
    const B buildings[] = {
        {"building_church_00.0.png", 9, 8, 3, 3},     {"building_bakery_00.0.png", 4, 2, 3, 3},
        {"building_windmill_00.0.png", 9, 0, 3, 3},   {"building_residence_00.0.png", 9, 4, 2, 2},
        {"building_residence_01.0.png", 11, 4, 3, 3}, {"building_well_00.0.png", 8, 11, 2, 2},
        {"building_market_00.0.png", 0, 0, 4, 4},     {"building_blacksmith_01.0.png", 5, 10, 3, 3},
        {"forest_2x2_00.0.png", 12, 0, 2, 2},         {"forest_1x1_00.0.png", 13, 8, 1, 1},
        {"cornfield_1x13.0.png", 5, 0, 1, 1},         {"cornfield_1x13.1.png", 6, 0, 1, 1},
        {"deco_1x1_fountain.0.png", 8, 8, 1, 1},
    };
    for (const B& b : buildings) {
        // The building art is shared by both themes; winter adds the snow overlays.
        const std::string name = b.frame;
        if (!frames.count(name)) continue;
        // Sorted by the footprint's nearest tile: the church at (9, 8), 3x3, gets 11 + 10 = 21.
        // `base` stays 0, which fits because no object here stands on the hill; one placed there
        // would need its height passed in.
        objects.push_back(Placed{name, b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
        if (name == "building_windmill_00.0.png" && frames.count("ani_windmill_00.1.png")) {
            // Same order as the mill body, so being added later puts it on top. The snow overlays
            // below rely on this too.
            objects.push_back(Placed{"ani_windmill_00.1.png", b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
        }
        const std::string base = name.substr(0, name.find('.'));
        if (theme == "winter") {
            // The building class key: the frame name without its "_00"-style suffix.
            const bool suffixed = base.size() > 3 && base[base.size() - 3] == '_' &&
                                  base.compare(0, 9, "building_") == 0 && base.find("residence") == std::string::npos;
            // "building_church_00" becomes "building_church_snow.0.png", but residences keep their
            // number: "building_residence_00_snow.0.png".
            const std::string snow = (suffixed ? base.substr(0, base.size() - 3) : base) + "_snow.0.png";
            if (frames.count(snow))
                objects.push_back(Placed{snow, b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
            // Forests may also have an overlay named without the number: "forest_2x2_00" gives
            // "forest_2x2_snow.0.png".
            const std::string forestSnow =
                (base.compare(0, 7, "forest_") == 0 ? base.substr(0, base.size() - 3) : "") + "_snow.0.png";
            if (frames.count(forestSnow))
                objects.push_back(Placed{forestSnow, b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
        }
    }
    // Townsfolk along the streets, some carrying goods; ambient grass and ducks.
    const char* const walkers[][3] = {{"townie_walk_2.1.png", "", ""},
                                      {"female_01_carry_4.2.png", "bread_carried_4.2.png", ""},
                                      {"miller_carry_0.0.png", "flour_carried_0.0.png", ""},
                                      {"lumberjack_walk_1.3.png", "", ""},
                                      {"farmer_work_3.1.png", "", ""}};
    const int wx[] = {0, 7, 7, 11, 6}, wy[] = {6, 3, 9, 6, 1};
    for (int i = 0; i < 5; ++i) {
        // The extra 1 draws walkers after objects whose order equals their own tile's x + y.
        if (frames.count(walkers[i][0]))
            objects.push_back(Placed{walkers[i][0], wx[i] + 1, wy[i] + 1, wx[i] + wy[i] + 1});
        if (*walkers[i][1] && frames.count(walkers[i][1]))
            objects.push_back(Placed{walkers[i][1], wx[i] + 1, wy[i] + 1, wx[i] + wy[i] + 1});
    }
    const char* const ambient[] = {"ambient_1x1_grass_01.0.png", "flowers_1x1_03.0.png",
                                   "ambient_1x1_stone_02.0.png", "ambient_1x1_mushroom_01.0.png",
                                   "water_var_02.0.png",         "ani_duck_00.0.png"};
    const int ax[] = {12, 3, 13, 0, 2, 3}, ay[] = {7, 13, 11, 9, 8, 10}, as[] = {1, 1, 1, 1, 3, 2};
    for (int i = 0; i < 6; ++i) {
        // Sorted by the back tile, unlike buildings, so a wide piece goes under what stands on its
        // nearer tiles: the water at (2, 8) gets 10, the duck at (3, 10) gets 13.
        if (frames.count(ambient[i]))
            objects.push_back(Placed{ambient[i], ax[i] + as[i], ay[i] + as[i], ax[i] + ay[i]});
    }

    // Puts the leftmost node (0, 14) at x = 16 and leaves 120 pixels above node (0, 0) for tall
    // frames.
    const int ox = H * 32 + 16, oy = 120;
    Image img((W + H) * 32 + 32, (W + H) * 16 + 160);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = 40;
            p[1] = 52;
            p[2] = 60;
            p[3] = 255;
        }
    }
    auto drawAll = [&](std::vector<Placed>& list) {
        // The sort must be stable, since overlays and carried goods share the order of what they
        // cover.
        std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) { return a.order < b.order; });
        for (const Placed& p : list) {
            Image frame;
            if (!paintFrame(*frames.at(p.frame), 1, &frame, error)) return false;
            // One node along x moves 32 right and 16 down, one along y 32 left and 16 down, and a
            // height step lifts by 32. The church's node (12, 11) lands at (496, 488).
            over(img, frame, ox + (p.nodeX - p.nodeY) * 32,
                 oy + (p.nodeX + p.nodeY) * 16 - static_cast<int>(std::lround(p.base * 32)));
        }
        return true;
    };
    if (!drawAll(ground1) || !drawAll(objects)) return false;
    *out = std::move(img);
    return true;
}

}  // namespace bundleart
