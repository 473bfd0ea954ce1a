/*
 * Paints the seed's pictures with flat polygons, ellipses and lines on a Canvas, and hands each
 * finished canvas to imageOf to become an Image. The text passed in is used twice: its hash seeds
 * a noise function that places and sizes things or picks colours, and for town views its words
 * also switch parts on. Nothing is kept between calls. Shapes are painted from back to front, so
 * the order of the statements decides what covers what, and y grows downwards, so height is
 * subtracted from the ground line.
 */
#include "community-server/pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"

namespace community {

using bundleart::Canvas;
using bundleart::Colour;
using bundleart::Pt;
using bundleart::rgb;
using bundleart::shade;

namespace {

// A plain, case-sensitive substring search: "windmill" counts as "mill", while "Mill" does not.
bool has(const std::string& scene, const char* word)
{
    return scene.find(word) != std::string::npos;
}

// The image takes its size from the canvas, so its width and height always fit the pixel data
// copied into it.
bundleart::Image imageOf(const Canvas& canvas)
{
    bundleart::Image image(canvas.width(), canvas.height());
    image.rgba = canvas.rgba8();
    return image;
}

// The point (x, ground) is the bottom left corner of the wall. With ground 200, w 30 and h 20 the
// wall ends at y 180 and the roof's tip lies at 200 - 20 - 18 = 162; the eaves stick out 3 pixels
// on both sides. The door is painted last, over the wall, in the middle fifth of its width.
void house(Canvas& c, float x, float ground, float w, float h, Colour wall, Colour roof, bool snow)
{
    c.fill({{x, ground}, {x + w, ground}, {x + w, ground - h}, {x, ground - h}}, wall);
    c.fill({{x - 3, ground - h}, {x + w + 3, ground - h}, {x + w / 2, ground - h - w * 0.6f}}, roof);
    if (snow) {
        // Snow lies on the left slope only, as a strip between the roof's edge and a line that
        // meets the middle 0.15 w below the tip.
        c.fill({{x - 3, ground - h},
                {x + w / 2, ground - h - w * 0.6f},
                {x + w / 2, ground - h - w * 0.45f},
                {x + 2, ground - h - 2}},
               rgb("#f4f7fb"));
    }
    c.fill({{x + w * 0.4f, ground},
            {x + w * 0.6f, ground},
            {x + w * 0.6f, ground - h * 0.45f},
            {x + w * 0.4f, ground - h * 0.45f}},
           shade(wall, 0.45f));
}

// Here x is the middle of the trunk, not its left edge as in house. The crown is painted after the
// trunk and hides its upper end.
void tree(Canvas& c, float x, float ground, float size, Colour leaves)
{
    c.fill({{x - 1.5f, ground}, {x + 1.5f, ground}, {x + 1.5f, ground - size * 0.5f}, {x - 1.5f, ground - size * 0.5f}},
           rgb("#6b4a2b"));
    c.ellipse({x, ground - size * 0.8f}, size * 0.45f, size * 0.55f, leaves);
}

}  // namespace

bundleart::Image drawScene(const std::string& scene)
{
    const uint32_t seed = bundleart::seedOf(scene);
    // The same index gives the same value for a given scene, so the offsets added below (100, 200,
    // 210 and so on) keep a feature's position, width and height from moving together. Changing an
    // offset changes the pictures of existing scenes.
    auto noise = [seed](int i) { return bundleart::hashNoise(seed, i, 7); };
    const bool winter = has(scene, "winter");
    const bool night = has(scene, "night");
    const bool dusk = has(scene, "dusk") || has(scene, "evening");
    const bool autumn = has(scene, "harvest") || has(scene, "autumn");
    Canvas c(320, 240, 1);

    // The first match wins: night goes before dusk, and dusk before winter. A "winter night"
    // therefore has the night sky, while hills, grass and leaves still take their winter colours.
    const Colour skyTop = night ? rgb("#0d1633") : dusk ? rgb("#40307a") : winter ? rgb("#9fb4c8") : rgb("#5d9ee0");
    const Colour skyLow = night ? rgb("#27385e") : dusk ? rgb("#f0955a") : winter ? rgb("#dfe6ee") : rgb("#bfe0f7");
    // The gradient runs from the top down to y 150, so y 75 is an even mix. The min holds it at
    // skyLow below that, where y / 150 would pass 1.
    c.fill({{0, 0}, {320, 0}, {320, 240}, {0, 240}},
           [&](float, float y) { return bundleart::mix(skyTop, skyLow, std::min(1.f, y / 150)); });
    if (night) {
        for (int i = 0; i < 40; ++i) {
            c.ellipse({noise(i) * 320, noise(i + 100) * 110}, 0.8f, 0.8f, rgb("#fff8d8"));
        }
        c.ellipse({250, 40}, 14, 14, rgb("#f3ecc4"));
    } else {
        c.ellipse({dusk ? 60.f : 260.f, dusk ? 120.f : 42.f}, 16, 16, dusk ? rgb("#ffb35c") : rgb("#fff2a8"));
    }

    const Colour hill = winter ? rgb("#e8eef4") : autumn ? rgb("#a39a45") : rgb("#6fae4f");
    const Colour grass = winter ? rgb("#f2f5f8") : autumn ? rgb("#c2a649") : rgb("#7dbb57");
    // The outline starts at the bottom left corner, follows the ridge in steps of 20 pixels and is
    // closed at the bottom right, so the hills reach down behind the meadow painted next.
    std::vector<Pt> far = {{0, 240}, {0, 130}};
    for (int x = 0; x <= 320; x += 20) {
        far.push_back({static_cast<float>(x), 120 + 18 * noise(x)});
    }
    far.push_back({320, 240});
    c.fill(far, night ? shade(hill, 0.35f) : shade(hill, 0.85f));

    const bool water = has(scene, "harbour") || has(scene, "river") || has(scene, "bridge") || has(scene, "lake");
    const float ground = 200;
    c.fill({{0, 240}, {0, 165}, {320, 160}, {320, 240}}, night ? shade(grass, 0.4f) : grass);
    if (water) {
        const Colour sea = winter ? rgb("#8fb1c9") : night ? rgb("#1d3557") : rgb("#3f86c4");
        c.fill({{0, 240}, {0, 212}, {320, 206}, {320, 240}}, sea);
        for (int i = 0; i < 12; ++i) {
            const float x = noise(i + 40) * 300;
            // Both ends use the same noise index for y, which keeps the ripple level.
            c.line({x, 222 + noise(i + 60) * 14}, {x + 12, 222 + noise(i + 60) * 14}, 1, shade(sea, 1.3f));
        }
        if (has(scene, "harbour")) {
            c.fill({{190, 218}, {250, 218}, {240, 230}, {200, 230}}, rgb("#7a4e2d"));
            c.line({220, 218}, {220, 180}, 2, rgb("#5a3a22"));
            c.fill({{222, 182}, {244, 214}, {222, 214}}, rgb("#f1eadb"));
        }
        if (has(scene, "bridge")) {
            c.fill({{120, 206}, {200, 206}, {200, 214}, {120, 214}}, rgb("#8d7b68"));
            // An ellipse in the water's colour cuts the arch out of the deck: it reaches up to y
            // 216 - 8 = 208, and the deck spans 206 to 214. It has to follow the deck.
            c.ellipse({160, 216}, 22, 8, sea);
        }
    }

    const Colour walls[] = {rgb("#e9dcc0"), rgb("#d8c29a"), rgb("#f0e6d2"), rgb("#cbb48e")};
    const Colour roofs[] = {rgb("#b5452f"), rgb("#8c3b2a"), rgb("#5b5f73"), rgb("#a8562a")};
    const int houses = has(scene, "market") || has(scene, "town") ? 7 : 4;
    for (int i = 0; i < houses; ++i) {
        const float w = 24 + noise(i + 200) * 12;
        // Houses share 300 pixels evenly: 7 of them stand about 43 apart, 4 stand 75 apart, before
        // the noise shifts them a little.
        const float x = 14 + i * (300.f / houses) + noise(i + 210) * 6;
        const float h = 18 + noise(i + 220) * 12;
        // With water the row moves up by 8 to keep clear of the shore. The seed is unsigned, so
        // the sum for the roof cannot be negative and the remainder stays within the four colours.
        house(c, x, ground - (water ? 8 : 0), w, h, night ? shade(walls[i % 4], 0.5f) : walls[i % 4],
              roofs[(i + seed) % 4], winter);
        if (night) {
            c.fill({{x + 4, ground - h + 2}, {x + 9, ground - h + 2}, {x + 9, ground - h + 7}, {x + 4, ground - h + 7}},
                   rgb("#ffd36b"));
        }
    }
    if (has(scene, "castle") || has(scene, "keep")) {
        const Colour stone = night ? rgb("#4d4f5c") : rgb("#a7a39a");
        c.fill({{226, 150}, {290, 150}, {290, 90}, {226, 90}}, stone);
        for (int i = 0; i < 4; ++i) {
            // Merlons start at 226, 244, 262 and 280 and are 10 wide, so the last one ends at 290,
            // flush with the wall.
            const float x = 226 + i * 18;
            c.fill({{x, 90}, {x + 10, 90}, {x + 10, 82}, {x, 82}}, stone);
        }
        c.fill({{250, 150}, {266, 150}, {266, 128}, {250, 128}}, rgb("#3b2a1e"));
        c.line({258, 82}, {258, 62}, 1.5f, rgb("#3b2a1e"));
        c.fill({{258, 62}, {276, 67}, {258, 72}}, rgb("#c8342b"));
    }
    if (has(scene, "mill")) {
        c.fill({{40, 160}, {64, 160}, {58, 112}, {46, 112}}, rgb("#d9cbb0"));
        for (int i = 0; i < 4; ++i) {
            // The sails stand a quarter turn apart (1.5708 radians); the 0.4 tilts the whole
            // cross.
            const float a = 0.4f + i * 1.5708f;
            c.line({52, 116}, {52 + 30 * std::cos(a), 116 + 30 * std::sin(a)}, 3, rgb("#6d5238"));
        }
    }
    if (has(scene, "market")) {
        const Colour awnings[] = {rgb("#d94f3d"), rgb("#3d7dd9"), rgb("#e5b430")};
        for (int i = 0; i < 3; ++i) {
            const float x = 70 + i * 60;
            c.fill({{x, 196}, {x + 36, 196}, {x + 32, 186}, {x + 4, 186}}, awnings[i]);
            c.fill({{x + 4, 206}, {x + 32, 206}, {x + 32, 196}, {x + 4, 196}}, rgb("#8a6a45"));
        }
    }
    const Colour leaves = winter ? rgb("#dfe9e4") : autumn ? rgb("#d08a2e") : rgb("#3f8a3a");
    const int trees = has(scene, "forest") ? 14 : 5;
    for (int i = 0; i < trees; ++i) {
        // With water the spread of the trunks' feet is 24 instead of 52, which keeps the trees
        // above the shoreline.
        tree(c, 8 + noise(i + 300) * 304, 172 + noise(i + 310) * (water ? 24 : 52), 14 + noise(i + 320) * 10,
             night ? shade(leaves, 0.45f) : leaves);
    }
    if (has(scene, "harvest") || has(scene, "field")) {
        for (int i = 0; i < 6; ++i) {
            const float x = 20 + i * 48;
            c.ellipse({x, 226}, 9, 7, rgb("#e2b54a"));
            c.line({x - 7, 226}, {x + 7, 222}, 1, rgb("#b3862b"));
        }
    }
    // Flakes come last so that they fall in front of everything else.
    if (winter) {
        for (int i = 0; i < 60; ++i) {
            c.ellipse({noise(i + 400) * 320, noise(i + 500) * 240}, 1.2f, 1.2f, rgb("#ffffff"));
        }
    }
    return imageOf(c);
}

// Field, skin and hair are picked by three separate noise values of the name, so two names may
// share one colour and differ in the others. The shoulders are painted before the head, and the
// hair goes over the top of the head.
bundleart::Image drawAvatar(const std::string& name)
{
    const uint32_t seed = bundleart::seedOf(name);
    auto noise = [seed](int i) { return bundleart::hashNoise(seed, i, 3); };
    const Colour fields[] = {rgb("#2f5d9e"), rgb("#9e2f3a"), rgb("#2f8a4e"),
                             rgb("#7a3f9e"), rgb("#c98a1c"), rgb("#3f7f8a")};
    const Colour skins[] = {rgb("#f1c9a5"), rgb("#d9a27a"), rgb("#a86f48"), rgb("#f6dcc3")};
    const Colour hairs[] = {rgb("#3b2416"), rgb("#c9a24a"), rgb("#7a3b1c"), rgb("#222222"), rgb("#b9b4ae")};
    Canvas c(64, 64, 1);
    // The remainder guards the upper end: a noise value of exactly 1 would give index 6, one past
    // the table, and becomes 0.
    const Colour field = fields[static_cast<int>(noise(1) * 6) % 6];
    c.fill({{0, 0}, {64, 0}, {64, 64}, {0, 64}}, shade(field, 1.6f));
    c.fill({{8, 6}, {56, 6}, {56, 34}, {32, 60}, {8, 34}}, field);
    const Colour skin = skins[static_cast<int>(noise(2) * 4) % 4];
    const Colour hair = hairs[static_cast<int>(noise(3) * 5) % 5];
    c.ellipse({32, 48}, 15, 9, shade(field, 0.6f));
    c.ellipse({32, 28}, 11, 12, skin);
    c.fill({{20, 24}, {44, 24}, {42, 15}, {32, 12}, {22, 15}}, hair);
    c.ellipse({28, 29}, 1.5f, 1.5f, rgb("#222222"));
    c.ellipse({36, 29}, 1.5f, 1.5f, rgb("#222222"));
    c.line({29, 35}, {35, 35}, 1, shade(skin, 0.6f));
    return imageOf(c);
}

// The name decides only between a blue and an orange sky; hill, keep and flag are the same for
// every game.
bundleart::Image drawIcon(const std::string& name)
{
    const uint32_t seed = bundleart::seedOf(name);
    Canvas c(57, 57, 1);
    const Colour sky = bundleart::hashNoise(seed, 1, 1) < 0.5f ? rgb("#4d8fd6") : rgb("#d68a4d");
    c.fill({{0, 0}, {57, 0}, {57, 57}, {0, 57}}, sky);
    c.fill({{0, 57}, {0, 42}, {28, 34}, {57, 42}, {57, 57}}, rgb("#5b9e45"));
    const Colour stone = rgb("#c9c2b4");
    c.fill({{17, 40}, {40, 40}, {40, 18}, {17, 18}}, stone);
    for (int i = 0; i < 3; ++i) {
        // The merlons cover 17 to 22, 26 to 31 and 35 to 40, so the outer ones are flush with the
        // keep's walls.
        c.fill({{17.f + i * 9, 18}, {22.f + i * 9, 18}, {22.f + i * 9, 13}, {17.f + i * 9, 13}}, stone);
    }
    c.fill({{25, 40}, {32, 40}, {32, 30}, {25, 30}}, rgb("#4a3322"));
    c.line({28.5f, 13}, {28.5f, 4}, 1, rgb("#4a3322"));
    c.fill({{28.5f, 4}, {37, 6.5f}, {28.5f, 9}}, rgb("#c8342b"));
    return imageOf(c);
}

}  // namespace community
