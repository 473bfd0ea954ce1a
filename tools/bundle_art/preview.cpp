#include "preview.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "painter.h"

namespace bundleart {

namespace {

struct Placed {
    std::string frame;
    int nodeX, nodeY;  // the footprint's far grid node: the frame's bottom centre
    int order;         // drawing order (back to front)
};

// Draws `img` with its bottom centre at (x, y), over what is there.
void over(Image& to, const Image& img, int x, int y)
{
    const int left = x - img.width / 2, top = y - img.height;
    for (int j = 0; j < img.height; ++j) {
        for (int i = 0; i < img.width; ++i) {
            const int px = left + i, py = top + j;
            if (px < 0 || py < 0 || px >= to.width || py >= to.height) continue;
            const uint8_t* s = img.at(i, j);
            uint8_t* d = to.at(px, py);
            const int a = s[3];
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * a + d[k] * (255 - a)) / 255);
            d[3] = 255;
        }
    }
}

}  // namespace

bool previewTown(const Manifest& m, const std::string& theme, Image* out, std::string* error)
{
    if (std::find(m.themes.begin(), m.themes.end(), theme) == m.themes.end()) {
        *error = "no theme " + theme;
        return false;
    }
    std::map<std::string, const FrameSpec*> frames;
    for (const FrameSpec& f : m.frames) {
        if (f.theme.empty() || f.theme == theme) frames.emplace(f.name, &f);
    }
    const int W = 14, H = 14;
    // Ground of every grid node: grass with a lake and an earth patch.
    std::vector<std::string> ground(static_cast<size_t>((W + 1) * (H + 1)), "g");
    auto node = [&](int i, int j) -> std::string& { return ground[static_cast<size_t>(j * (W + 1) + i)]; };
    for (int j = 5; j <= 12; ++j) {
        for (int i = 1; i <= 5; ++i) node(i, j) = "w";
    }
    for (int j = 12; j <= 13; ++j) {
        for (int i = 11; i <= 13; ++i) node(i, j) = "e";
    }
    std::vector<Placed> ground1, objects;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::string g = node(x, y) + node(x + 1, y) + node(x, y + 1) + node(x + 1, y + 1);
            const bool one = g.find_first_not_of(g[0]) == std::string::npos;
            std::string name = "tile_1x1_" + (one ? g.substr(0, 1) : g) + "_0_0_00.png";
            if (!frames.count(name)) name = "tile_1x1_g_0_0_00.png";
            if (!frames.count(name)) continue;
            ground1.push_back(Placed{name, x + 1, y + 1, x + y});
        }
    }
    // A dirt street along y = 6 with a bridge, a stone street along x = 7.
    auto streetBits = [](unsigned mask) {
        std::string bits(8, '0');
        for (int d = 0; d < 8; ++d) {
            if (mask & (1u << d)) bits[7 - d] = '1';
        }
        return bits;
    };
    for (int x = 0; x < W; ++x) {
        if (x == 7) continue;
        const bool water = node(x, 6) == "w" && node(x + 1, 7) == "w";
        const std::string name = std::string(water ? "bridge_1x1_w_" : "street_1x1_g_") + streetBits(0x22) + "_0_g.png";
        if (frames.count(name)) ground1.push_back(Placed{name, x + 1, 7, x + 6 + 1000});
    }
    for (int y = 0; y < H; ++y) {
        const std::string name = "street_1x1_g_" + streetBits(0x88) + "_0_s.png";
        if (frames.count(name)) ground1.push_back(Placed{name, 8, y + 1, 7 + y + 1000});
    }
    const std::string crossing = "street_1x1_g_" + streetBits(0xAA) + "_0_s.png";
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
        objects.push_back(Placed{name, b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
        if (name == "building_windmill_00.0.png" && frames.count("ani_windmill_00.1.png")) {
            objects.push_back(Placed{"ani_windmill_00.1.png", b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
        }
        const std::string base = name.substr(0, name.find('.'));
        if (theme == "winter") {
            // The building class key: the frame name without its "_00"-style suffix.
            const bool suffixed = base.size() > 3 && base[base.size() - 3] == '_' &&
                                  base.compare(0, 9, "building_") == 0 && base.find("residence") == std::string::npos;
            const std::string snow = (suffixed ? base.substr(0, base.size() - 3) : base) + "_snow.0.png";
            if (frames.count(snow))
                objects.push_back(Placed{snow, b.x + b.w, b.y + b.h, b.x + b.w - 1 + b.y + b.h - 1});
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
        if (frames.count(ambient[i]))
            objects.push_back(Placed{ambient[i], ax[i] + as[i], ay[i] + as[i], ax[i] + ay[i]});
    }
    if (frames.count(crossing)) ground1.push_back(Placed{crossing, 8, 7, 2000});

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
        std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) { return a.order < b.order; });
        for (const Placed& p : list) {
            Image frame;
            if (!paintFrame(*frames.at(p.frame), 1, &frame, error)) return false;
            over(img, frame, ox + (p.nodeX - p.nodeY) * 32, oy + (p.nodeX + p.nodeY) * 16);
        }
        return true;
    };
    if (!drawAll(ground1) || !drawAll(objects)) return false;
    *out = std::move(img);
    return true;
}

}  // namespace bundleart
