// Buildings, their decay and snow overlays and work animations, decorations and
// ambient objects. Every building kind is composed of parts (walls, roofs, towers,
// chimneys, wheels, sails, fences, signs, stacks of its goods) so that its outline alone
// tells what it is.
#include <algorithm>
#include <cmath>
#include <map>

#include "painter.h"

namespace bundleart {

namespace {

const float kPi = 3.14159265f;

// Reads numbers one after another with strtof, the comma between them being optional: "2.5,1,20"
// gives {2.5, 1, 20}. Reading stops at the first text that is no number, so "1,,2" gives just {1}
// and an empty string gives an empty list. drawWork fills in the missing coordinates itself.
std::vector<float> floats(const std::string& text)
{
    std::vector<float> out;
    size_t at = 0;
    while (at < text.size()) {
        char* end = nullptr;
        const float v = std::strtof(text.c_str() + at, &end);
        // strtof leaves end at its start when it finds no number. Without this break the offset
        // would not move and the loop would never finish.
        if (end == text.c_str() + at) break;
        out.push_back(v);
        at = static_cast<size_t>(end - text.c_str());
        if (at < text.size() && text[at] == ',') ++at;
    }
    return out;
}

// Reads "size" as tiles along u, then tiles along v: "3x2" gives 3 and 2, and a lone "3" gives a 3
// by 3 square. atoi stops at the 'x' and returns 0 for text without a number, so the minimum of 1
// keeps both sides positive for the projection and the canvas size.
void footprint(const Params& p, int* w, int* h)
{
    const std::string s = param(p, "size", "1x1");
    *w = std::max(1, std::atoi(s.c_str()));
    const size_t x = s.find('x');
    *h = x == std::string::npos ? *w : std::max(1, std::atoi(s.c_str() + x + 1));
}

// Palette.
const Colour kTimber = rgb("#8a5a32");
const Colour kDarkTimber = rgb("#5a3a22");
const Colour kPlaster = rgb("#efe2c4");
const Colour kStone = rgb("#b4aca0");
const Colour kGreyStone = rgb("#9a9ca4");
const Colour kBrick = rgb("#b0583a");
const Colour kRedRoof = rgb("#b84a2e");
const Colour kBrownRoof = rgb("#7a5034");
const Colour kSlate = rgb("#5a6478");
const Colour kThatch = rgb("#c8a050");
const Colour kDoor = rgb("#4a2e1a");
const Colour kWindow = rgb("#3a4a5a");
const Colour kGold = rgb("#f0c030");

// A house: walls, gable roof, door and windows on the front walls.
void house(Draw& d, float u0, float v0, float u1, float v1, float h, Colour wall, Colour roof, float rise, bool alongU,
           int texture = 0)
{
    // The parts are painted from the ground up and the gable comes last, because later shapes
    // cover earlier ones. The gable starts at z = h, where the walls end, so wall height and roof
    // height have to change together.
    d.box(u0, v0, u1, v1, 0, h, wall, shade(roof, 0.8f), texture);
    const float um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
    // The door is at most 14 points high and at most 60% of the wall: walls of 26 give 14 (15.6 is
    // cut down), walls of 16 give 9.6.
    d.leftOpening(v1, um, 0, 0.22f, std::min(14.f, h * 0.6f), kDoor);
    // Narrow fronts get just the door; the side windows sit a fifth of the width in from each end
    // and would crowd it.
    if (u1 - u0 > 0.8f) {
        d.leftOpening(v1, u0 + (u1 - u0) * 0.2f, h * 0.45f, 0.14f, 6, kWindow);
        d.leftOpening(v1, u1 - (u1 - u0) * 0.2f, h * 0.45f, 0.14f, 6, kWindow);
    }
    d.rightOpening(u1, vm, h * 0.45f, 0.16f, 6, kWindow);
    // The upper window is for walls above 30 points: a wall of 40 gets one at height 30, while a
    // wall of exactly 30 gets none.
    if (h > 30) d.rightOpening(u1, vm, h * 0.75f, 0.14f, 5, kWindow);
    d.gable(u0, v0, u1, v1, h, rise, roof, wall, alongU);
}

// (u, v, z) is the point on the wall. The arm reaches 0.12 tiles towards smaller u, which is about
// 3.8 points to the left on screen, and the board hangs from its end.
void sign(Draw& d, float u, float v, float z, Colour board, Colour mark)
{
    d.detailLine(d.iso.p(u, v, z + 6), d.iso.p(u - 0.12f, v, z + 6), 0.9f, kDarkTimber);
    const Pt c = d.iso.p(u - 0.12f, v, z);
    d.detail({Pt{c.x - 4, c.y - 1}, Pt{c.x + 4, c.y - 1}, Pt{c.x + 4, c.y + 5}, Pt{c.x - 4, c.y + 5}}, board);
    // The mark goes straight to the canvas instead of through detail(), so it has to check the
    // mode itself. Otherwise it would show up in snow and decay overlays too.
    if (d.mode == Mode::Full) d.c.ellipse(Pt{c.x, c.y + 2}, 2, 2, mark);
}

// A trunk with three ellipses stacked into a crown, each higher, smaller and lighter than the one
// before. The seed shifts the ellipses sideways, so the same seed gives the same tree. As it
// paints on the canvas directly, it needs its own snow branch.
void tree(Draw& d, float u, float v, float scale, uint32_t seed)
{
    const Pt base = d.iso.p(u, v, 0);
    const bool winter = d.theme == "winter";
    const Colour leaf = winter ? rgb("#e8eef4") : rgb("#3f8a34");
    if (d.mode == Mode::Snow) {
        // At scale 1 this cap lies 15 to 25 points above the foot, over the upper part of the
        // crown painted below. Its height must follow any change to the crown.
        d.c.ellipse(Pt{base.x - 1, base.y - 20 * scale}, 8 * scale, 5 * scale, rgb("#f2f6fa"));
        return;
    }
    d.c.line(base, Pt{base.x, base.y - 12 * scale}, 2.5f * scale, kDarkTimber);
    for (int k = 0; k < 3; ++k) {
        // The noise depends on the seed and k alone, not on a frame number, so the crown stays
        // still across the frames of an animation.
        const float n = hashNoise(seed, k, 5);
        d.c.ellipse(Pt{base.x + (n - 0.5f) * 8 * scale, base.y - (14 + k * 5) * scale}, (9 - k * 2) * scale,
                    (7 - k) * scale, shade(leaf, 0.85f + 0.1f * k));
    }
}

// Three triangles on a short trunk. At scale 1 their bases are 5, 12 and 19 points up and each is
// 11 high, so the first ends at 16 and overlaps the second by 4, leaving no gaps. In snow mode
// smaller white triangles are painted near the same tiers and nothing else.
void conifer(Draw& d, float u, float v, float scale)
{
    const Pt base = d.iso.p(u, v, 0);
    if (d.mode == Mode::Snow) {
        for (int k = 0; k < 3; ++k) {
            const float y = base.y - (8 + k * 7) * scale;
            d.c.fill(
                {Pt{base.x - (8 - k * 2) * scale, y}, Pt{base.x + (8 - k * 2) * scale, y}, Pt{base.x, y - 5 * scale}},
                rgb("#f2f6fa"));
        }
        return;
    }
    d.c.line(base, Pt{base.x, base.y - 6 * scale}, 2.2f * scale, kDarkTimber);
    for (int k = 0; k < 3; ++k) {
        const float y = base.y - (5 + k * 7) * scale;
        // The side left of the trunk is lighter than the right one, as on the other shapes here
        // that shade by comparing x with their centre.
        d.c.fill({Pt{base.x - (9 - k * 2) * scale, y}, Pt{base.x + (9 - k * 2) * scale, y}, Pt{base.x, y - 11 * scale}},
                 [&](float x, float) { return shade(rgb("#2f6a3a"), x < base.x ? 1.1f : 0.8f); });
    }
}

// A pyramid on a square of side 2r around (u, v). Only the two faces towards the viewer are
// painted: a is the left corner of the base, b the front one and c the right one.
void tent(Draw& d, float u, float v, float r, float h, Colour cloth)
{
    const Pt apex = d.iso.p(u, v, h);
    const Pt a = d.iso.p(u - r, v + r, 0), b = d.iso.p(u + r, v + r, 0), c = d.iso.p(u + r, v - r, 0);
    // Stripes repeat every 6 points of x. std::fmod keeps the sign of its first argument, so a
    // negative x would always be below 3 and lose its stripes; adding 1000 keeps the value
    // positive for any x above -1000.
    d.roof({a, b, apex}, [=](float x, float) { return shade(cloth, std::fmod(x + 1000, 6.f) < 3 ? 1.05f : 0.85f); });
    d.roof({b, c, apex}, [=](float x, float) { return shade(cloth, std::fmod(x + 1000, 6.f) < 3 ? 0.8f : 0.65f); });
}

void stall(Draw& d, float u, float v, Colour awning, const std::string& good)
{
    d.box(u, v, u + 0.7f, v + 0.5f, 0, 7, kTimber, kTimber, 1);
    d.post(u, v + 0.5f, 7, 16, 1, kDarkTimber);
    d.post(u + 0.7f, v + 0.5f, 7, 16, 1, kDarkTimber);
    // The awning falls from 18 points at the back to 14 in front and overhangs the counter. It is
    // painted after the posts, which are 16 high, so it hides their tops.
    d.roof({d.iso.p(u - 0.05f, v - 0.05f, 18), d.iso.p(u + 0.75f, v - 0.05f, 18), d.iso.p(u + 0.75f, v + 0.6f, 14),
            d.iso.p(u - 0.05f, v + 0.6f, 14)},
           [=](float x, float) { return shade(awning, std::fmod(x + 1000, 6.f) < 3 ? 1.05f : 0.75f); });
    (void)good;
}

// A field at a growth stage as the field drawables name them: 0 full and ripe, 1 half
// harvested, 2 harvested down to the soil, 3 growing again. Rotten crops are the winter's,
// on snowy soil.
void field(Draw& d, float u0, float v0, float u1, float v1, int stage, bool rotten, const std::string& crop,
           float sway = 0)
{
    // A rotten crop turns the soil pale even when the frame's theme is not winter.
    const bool winter = d.theme == "winter" || rotten;
    const Colour soil = winter ? rgb("#cfc8c0") : rgb("#8a6a42");
    d.flatPatch(u0, v0, u1, v1, soil);
    // The furrows and plants below paint on the canvas directly, so without this return they would
    // appear in the snow overlay.
    if (d.mode == Mode::Snow) return;
    // Furrows.
    for (float u = u0 + 0.1f; u < u1; u += 0.2f)
        d.c.line(d.iso.p(u, v0 + 0.05f), d.iso.p(u, v1 - 0.05f), 0.8f, shade(soil, 0.75f));
    if (stage == 2) {
        // Stubble left by the harvest.
        for (float u = u0 + 0.1f; u < u1; u += 0.4f) {
            for (float v = v0 + 0.2f; v < v1; v += 0.36f) {
                const Pt p = d.iso.p(u, v, 0);
                d.c.line(p, Pt{p.x, p.y - 1.5f}, 0.6f, rotten ? rgb("#6a5a3a") : rgb("#b09050"));
            }
        }
        return;
    }
    // Stages 0 and 1 count as ripe, as does any number other than 2 and 3. Ripe plants are 10
    // points high and bear fruit, growing ones are 5 and bear none.
    const bool ripe = stage != 3;
    const bool vine = crop == "vine";
    const Colour plant = rotten ? rgb("#6a5a3a") : vine ? rgb("#3a7a2a") : ripe ? rgb("#e0c040") : rgb("#7ab040");
    const Colour fruit = rotten ? rgb("#4a3a2a") : vine ? rgb("#6a2a8a") : rgb("#f0d860");
    const float h = ripe ? 10.f : 5.f;
    const float bush = ripe ? 3.6f : 2.2f;
    int k = 0;
    for (float u = u0 + 0.1f; u < u1; u += 0.2f) {
        // k runs on from row to row and is advanced in the loop header, so it also moves on when a
        // plant is skipped. Counted at the end of the body, it would stick at the first odd value
        // and the rest of the field would stay empty. Both loops go towards the viewer, so nearer
        // plants cover those behind.
        for (float v = v0 + 0.1f; v < v1; v += 0.16f, ++k) {
            // Half harvested: every other plant is gone.
            if (stage == 1 && k % 2) continue;
            const Pt p = d.iso.p(u, v, 0);
            if (vine) {
                d.c.line(p, Pt{p.x, p.y - h - 2}, 0.8f, kDarkTimber);
                // The foliage moves by half the sway while the stem's foot stays put, which makes
                // the plant bend instead of slide.
                d.c.ellipse(Pt{p.x + sway * 0.5f, p.y - h * 0.6f}, bush + 0.6f, h * 0.55f, shade(plant, 0.85f));
                d.c.ellipse(Pt{p.x + sway * 0.5f, p.y - h * 0.8f}, bush, h * 0.4f, plant);
                if (ripe) {
                    d.c.ellipse(Pt{p.x - 1.2f + sway * 0.5f, p.y - h * 0.45f}, 1.2f, 1.6f, fruit);
                    d.c.ellipse(Pt{p.x + 1.3f + sway * 0.5f, p.y - h * 0.6f}, 1.2f, 1.6f, fruit);
                }
            } else {
                d.c.ellipse(Pt{p.x + sway * 0.5f, p.y - h * 0.5f}, bush, h * 0.55f, shade(plant, 0.85f));
                // The tips of the stalks move by the full sway, twice as far as the body of the
                // plant, and the ear below is placed at the same shifted height and offset.
                d.c.line(p, Pt{p.x - 1.2f + sway, p.y - h}, 1.0f, plant);
                d.c.line(p, Pt{p.x + 1.2f + sway, p.y - h}, 1.0f, shade(plant, 0.9f));
                if (ripe) d.c.ellipse(Pt{p.x + sway, p.y - h}, 1.3f, 2.2f, fruit);
            }
        }
    }
}

// Six boulders scattered around (u, v). r sets how far apart they lie and not how big they are: a
// size s gives a boulder 2s wide and 1.2s high. They go through roof(), so a snow overlay covers
// them. Callers that want no ore pass a colour with alpha 0.
void rocks(Draw& d, float u, float v, float r, Colour col, Colour ore, uint32_t seed)
{
    for (int k = 0; k < 6; ++k) {
        const float du = (hashNoise(seed, k, 1) - 0.5f) * r, dv = (hashNoise(seed, k, 2) - 0.5f) * r;
        const Pt p = d.iso.p(u + du, v + dv, 0);
        const float s = 5 + 6 * hashNoise(seed, k, 3);
        d.roof({Pt{p.x - s, p.y}, Pt{p.x - s * 0.6f, p.y - s}, Pt{p.x + s * 0.3f, p.y - s * 1.2f},
                Pt{p.x + s, p.y - s * 0.3f}, Pt{p.x + s * 0.8f, p.y}},
               [=](float x, float) { return shade(col, x < p.x ? 1.05f : 0.8f); });
        // The ore spots bypass the Draw helpers, so they are limited to Full mode here.
        if (d.mode == Mode::Full && ore.a > 0) {
            d.c.ellipse(Pt{p.x - s * 0.2f, p.y - s * 0.6f}, s * 0.3f, s * 0.22f, ore);
            d.c.ellipse(Pt{p.x + s * 0.3f, p.y - s * 0.3f}, s * 0.18f, s * 0.14f, shade(ore, 1.2f));
        }
    }
}

// ---- the buildings ----

void drawStyle(Draw& d, const std::string& style, const Params& p, int W, int H, const std::string& base)
{
    // All parts are placed in tiles, with (0, 0) at the far back and (W, H) at the front corner.
    // Many styles use fixed coordinates and so need a matching footprint: the bakery reaches u =
    // 2.75 and wants 3 tiles. Within a style the order of calls decides what covers what, so a
    // part normally comes after those it should hide.
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    // Taken from the style and not from the frame name, so frames that share a style share the
    // speckles of the coaler's mound and the rocks of the mine. The vein and ruin styles seed from
    // the base name instead.
    const uint32_t seed = seedOf(style);
    if (style == "residence_small") {
        // The town house's looks differ by roof (roof=brown, roof=slate).
        const std::string roofName = param(p, "roof");
        // A missing or unknown roof name gives the red roof.
        const Colour roof = roofName == "brown" ? kBrownRoof : roofName == "slate" ? kSlate : kRedRoof;
        house(d, 0.3f, 0.3f, fw - 0.2f, fh - 0.3f, 26, kPlaster, roof, 20, true, 3);
        d.chimney(fw - 0.6f, 0.75f, 30, 44, kBrick);
    } else if (style == "residence_big") {
        house(d, 0.3f, 0.3f, fw - 0.6f, fh - 0.4f, 40, kPlaster, kBrownRoof, 24, true, 3);
        // The lower wing stands in front of the main house on the right and is painted after it to
        // cover part of its wall.
        house(d, fw - 1.1f, 0.6f, fw - 0.2f, fh - 1.0f, 24, kStone, kRedRoof, 14, false, 2);
        d.chimney(1.2f, 1.0f, 46, 60, kBrick);
    } else if (style == "bakery") {
        house(d, 0.3f, 0.3f, 2.2f, 2.2f, 30, kPlaster, kRedRoof, 20, true, 3);
        // The oven: a brick dome with its mouth glowing.
        const Pt ov = d.iso.p(2.55f, 2.4f, 0);
        // The factor on y darkens a thin band every 4 points, which reads as rows of brick. As
        // with the tent stripes, 1000 is added so that fmod never sees a negative value.
        d.roof({Pt{ov.x - 16, ov.y}, Pt{ov.x - 14, ov.y - 10}, Pt{ov.x - 6, ov.y - 17}, Pt{ov.x + 6, ov.y - 17},
                Pt{ov.x + 14, ov.y - 10}, Pt{ov.x + 16, ov.y}},
               [=](float x, float y) {
                   return shade(kBrick, (x < ov.x ? 1.05f : 0.8f) * (std::fmod(y + 1000, 4.f) < 0.7f ? 0.8f : 1));
               });
        d.detail({Pt{ov.x - 5, ov.y}, Pt{ov.x - 4, ov.y - 7}, Pt{ov.x + 4, ov.y - 7}, Pt{ov.x + 5, ov.y}},
                 rgb("#f09030"));
        d.chimney(0.9f, 0.8f, 36, 50, kBrick);
        sign(d, 1.3f, 2.2f, 20, rgb("#e8c080"), rgb("#c8802a"));
        d.sack(2.6f, 1.1f, rgb("#f0ece0"));
        d.sack(2.75f, 1.35f, rgb("#e8e0d0"));
    } else if (style == "blacksmith") {
        house(d, 0.3f, 0.3f, 1.8f, 2.6f, 28, kGreyStone, kSlate, 16, false, 2);
        // Open forge under a lean-to, anvil in front.
        d.post(2.7f, 2.6f, 0, 22, 1.5f, kDarkTimber);
        d.post(2.7f, 1.0f, 0, 22, 1.5f, kDarkTimber);
        // The lean-to starts at height 28, the top of the house wall at u = 1.8, and falls to 20
        // at its outer edge. At the posts (u = 2.7) it is about 21 high, so it must be painted
        // after them to cover their tops at 22.
        d.roof({d.iso.p(1.8f, 0.9f, 28), d.iso.p(2.85f, 0.9f, 20), d.iso.p(2.85f, 2.75f, 20), d.iso.p(1.8f, 2.75f, 28)},
               [](float, float) { return shade(kSlate, 0.95f); });
        d.box(2.0f, 1.3f, 2.4f, 1.8f, 0, 10, kBrick, rgb("#f06020"), 2);
        d.chimney(2.2f, 1.5f, 22, 52, kGreyStone);
        d.box(2.5f, 2.1f, 2.75f, 2.3f, 0, 6, rgb("#3a3a42"), rgb("#5a5a64"));
    } else if (style == "carpenter") {
        house(d, 0.3f, 0.3f, 2.0f, 1.9f, 26, kTimber, kBrownRoof, 16, true, 1);
        d.crates(2.2f, 0.5f, rgb("#d0a060"), 4);
        d.logs(0.5f, 2.2f, kTimber, 6);
        d.chimney(0.7f, 0.7f, 32, 42, kStone);
    } else if (style == "coaler") {
        // The charcoal pile: a dark smoking mound beside a small hut.
        const Pt m = d.iso.p(1.9f, 1.9f, 0);
        // The speckles come from noise on cells of 3 by 3 points, since x and y are divided by 3
        // before they are cut to whole numbers. With the seed fixed by the style, the normal and
        // decay frames get the same pattern.
        d.roof({Pt{m.x - 26, m.y}, Pt{m.x - 20, m.y - 12}, Pt{m.x - 8, m.y - 20}, Pt{m.x + 8, m.y - 20},
                Pt{m.x + 20, m.y - 12}, Pt{m.x + 26, m.y}},
               [=](float x, float y) {
                   return shade(rgb("#3a3430"),
                                (x < m.x ? 1.1f : 0.8f) *
                                    (0.9f + 0.2f * hashNoise(seed, static_cast<int>(x / 3), static_cast<int>(y / 3))));
               });
        house(d, 0.2f, 0.2f, 1.1f, 1.1f, 18, kTimber, kThatch, 12, true, 1);
        d.logs(2.1f, 0.3f, kTimber, 6);
    } else if (style == "goldsmith") {
        house(d, 0.3f, 0.4f, 2.5f, 2.3f, 32, kStone, kSlate, 18, true, 2);
        // Tower and cone share centre and radius, and the cone begins at 48, where the cylinder
        // ends. The three numbers have to stay equal or the roof floats or slips off.
        d.cylinder(2.4f, 0.7f, 0.32f, 0, 48, kStone);
        d.cone(2.4f, 0.7f, 0.32f, 48, 22, rgb("#3a4a8a"));
        sign(d, 1.4f, 2.3f, 22, rgb("#3a4a8a"), kGold);
    } else if (style == "mint") {
        house(d, 0.3f, 0.3f, 3.0f, 2.8f, 34, kGreyStone, kSlate, 20, true, 2);
        d.box(3.1f, 0.5f, 3.8f, 1.4f, 0, 26, kGreyStone, kSlate, 2);
        d.hip(3.1f, 0.5f, 3.8f, 1.4f, 26, 14, kGold);
        d.chimney(1.0f, 0.9f, 40, 56, kBrick);
        sign(d, 1.6f, 2.8f, 24, rgb("#5a2a2a"), kGold);
    } else if (style == "market") {
        // The ground has to come first, as it would cover the stalls otherwise.
        d.flatPatch(0.3f, 0.3f, fw - 0.3f, fh - 0.3f, themed(d.theme, rgb("#c8b890"), rgb("#e8e8ec")));
        stall(d, 0.7f, 0.8f, rgb("#c03a3a"), "bread");
        stall(d, 2.7f, 0.8f, rgb("#3a6ac0"), "cloth");
        stall(d, 0.7f, 3.0f, rgb("#e0b030"), "fish");
        stall(d, 3.0f, 3.2f, rgb("#3a9a4a"), "corn");
        d.cylinder(2.5f, 2.4f, 0.3f, 0, 8, kStone);
        d.post(2.5f, 2.4f, 8, 30, 1.2f, kDarkTimber);
    } else if (style == "collector") {
        house(d, 0.3f, 0.3f, 2.4f, 2.4f, 30, kStone, kRedRoof, 18, true, 2);
        d.box(1.8f, 1.8f, 2.7f, 2.7f, 0, 44, kStone, kSlate, 2);
        // The roof is 0.05 tiles wider than the tower on each side (1.75 to 2.75 over 1.8 to 2.7),
        // which gives it eaves. The church and the keep of the hq style do the same.
        d.hip(1.75f, 1.75f, 2.75f, 2.75f, 44, 18, kSlate);
        sign(d, 1.0f, 2.4f, 18, rgb("#f4e8c8"), kGold);
    } else if (style == "farm") {
        field(d, 2.6f, 0.3f, 4.7f, 2.4f, 0, false, "corn");
        house(d, 0.3f, 0.5f, 2.3f, 2.6f, 30, rgb("#a83a2a"), kBrownRoof, 24, false, 1);  // the barn
        house(d, 2.8f, 2.9f, 4.5f, 4.4f, 26, kPlaster, kThatch, 18, true, 3);
        d.chimney(3.4f, 3.3f, 34, 44, kBrick);
        d.fence(0.2f, 2.8f, 2.4f, 4.7f, kTimber);
        d.sack(1.0f, 3.6f, kThatch);
        d.sack(1.3f, 3.9f, kThatch);
    } else if (style == "lumberjack") {
        // The conifers stand behind the hut, so they are painted before it.
        conifer(d, 0.4f, 0.4f, 1.1f);
        conifer(d, 1.3f, 0.3f, 0.9f);
        house(d, 0.4f, 1.0f, 2.0f, 2.6f, 22, kTimber, kBrownRoof, 16, true, 1);
        d.logs(2.1f, 1.0f, kTimber, 9);
        d.post(2.4f, 2.6f, 0, 5, 3, kDarkTimber);  // the chopping block
    } else if (style == "hunters_cabin") {
        conifer(d, 0.3f, 1.9f, 1.0f);
        house(d, 0.5f, 0.4f, 2.2f, 2.0f, 22, kDarkTimber, kThatch, 16, false, 1);
        // A rack with hides.
        d.post(2.4f, 2.0f, 0, 16, 1, kDarkTimber);
        d.post(2.4f, 2.7f, 0, 16, 1, kDarkTimber);
        // The hide hangs in the plane u = 2.4 between the two posts, from 15 points down to 5, and
        // so lies in perspective with the rack.
        d.detail({d.iso.p(2.4f, 2.1f, 15), d.iso.p(2.4f, 2.6f, 15), d.iso.p(2.4f, 2.6f, 5), d.iso.p(2.4f, 2.1f, 5)},
                 rgb("#a07a4a"));
        sign(d, 1.1f, 2.0f, 16, rgb("#d0b080"), rgb("#7a5a3a"));
    } else if (style == "tailor") {
        house(d, 0.3f, 0.3f, 1.7f, 1.7f, 34, kPlaster, rgb("#6a3a7a"), 18, false, 3);
        d.post(1.85f, 0.5f, 0, 20, 1, kDarkTimber);
        d.post(1.85f, 1.5f, 0, 20, 1, kDarkTimber);
        d.detailLine(d.iso.p(1.85f, 0.5f, 19), d.iso.p(1.85f, 1.5f, 19), 0.6f, kDarkTimber);
        d.detail({d.iso.p(1.85f, 0.6f, 19), d.iso.p(1.85f, 0.9f, 19), d.iso.p(1.85f, 0.9f, 8), d.iso.p(1.85f, 0.6f, 8)},
                 rgb("#c03a4a"));
        d.detail({d.iso.p(1.85f, 1.05f, 19), d.iso.p(1.85f, 1.35f, 19), d.iso.p(1.85f, 1.35f, 10),
                  d.iso.p(1.85f, 1.05f, 10)},
                 rgb("#3a7ac0"));
    } else if (style == "tavern") {
        house(d, 0.3f, 0.3f, 2.7f, 2.2f, 38, kPlaster, kBrownRoof, 22, true, 3);
        d.chimney(0.8f, 0.7f, 46, 60, kBrick);
        sign(d, 2.0f, 2.2f, 26, rgb("#e8c080"), rgb("#a8601a"));
        for (int k = 0; k < 3; ++k) {
            const Pt b = d.iso.p(0.6f + k * 0.35f, 2.6f, 0);
            // The barrels go through roof() and not detail(), so that they get snow like a roof
            // instead of vanishing from the overlay.
            d.roof({Pt{b.x - 3, b.y}, Pt{b.x + 3, b.y}, Pt{b.x + 3, b.y - 7}, Pt{b.x - 3, b.y - 7}},
                   [](float, float) { return rgb("#8a5a2a"); });
        }
        d.box(1.8f, 2.5f, 2.6f, 2.7f, 0, 5, kTimber, shade(kTimber, 1.2f), 1);  // bench
    } else if (style == "vineyard") {
        field(d, 0.3f, 2.3f, 3.7f, 3.7f, 0, false, "vine");
        house(d, 0.3f, 0.3f, 2.4f, 2.0f, 30, kStone, kRedRoof, 18, true, 2);
        d.cylinder(3.0f, 1.2f, 0.22f, 0, 9, rgb("#8a5a2a"));
        d.cylinder(3.4f, 1.0f, 0.22f, 0, 9, rgb("#8a5a2a"));
    } else if (style == "weaver") {
        house(d, 0.3f, 0.3f, 1.9f, 2.6f, 28, kPlaster, rgb("#4a6a9a"), 16, false, 3);
        // The loom under its roof.
        for (int k = 0; k < 2; ++k) d.post(2.6f, 1.0f + k * 1.2f, 0, 18, 1.2f, kDarkTimber);
        d.roof({d.iso.p(1.9f, 0.8f, 26), d.iso.p(2.8f, 0.8f, 18), d.iso.p(2.8f, 2.4f, 18), d.iso.p(1.9f, 2.4f, 26)},
               [](float, float) { return shade(rgb("#4a6a9a"), 0.9f); });
        for (int k = 0; k < 6; ++k)
            d.detailLine(d.iso.p(2.3f, 1.2f + k * 0.15f, 2), d.iso.p(2.3f, 1.2f + k * 0.15f, 14), 0.5f, rgb("#e0d8c0"));
    } else if (style == "well") {
        d.cylinder(1.0f, 1.0f, 0.45f, 0, 10, kStone);
        // The posts start at 10, on the rim of the well, and stand 0.4 tiles from its centre, just
        // inside the radius of 0.45. The little roof rests on their tops at 30.
        d.post(0.6f, 1.0f, 10, 30, 1.5f, kDarkTimber);
        d.post(1.4f, 1.0f, 10, 30, 1.5f, kDarkTimber);
        d.gable(0.45f, 0.7f, 1.55f, 1.3f, 30, 10, kBrownRoof, kTimber, true);
    } else if (style == "sawmill") {
        house(d, 0.3f, 0.8f, 3.4f, 2.4f, 26, kTimber, kBrownRoof, 18, true, 1);
        // The water wheel on the right wall.
        const Pt c = d.iso.p(3.55f, 1.6f, 16);
        if (d.mode != Mode::Snow) {
            // The wheel is an upright ellipse, 9 by 15, because it is seen at an angle on the
            // right wall. The "wheel" effect in drawWork paints a ring of the same size and width,
            // so an animation centred on the same point covers this one exactly.
            d.c.ring(c, 9, 15, 2, kDarkTimber);
            for (int k = 0; k < 6; ++k)
                d.c.line(c, Pt{c.x + 8 * std::cos(k * kPi / 3), c.y + 14 * std::sin(k * kPi / 3)}, 1.2f, kTimber);
        }
        d.logs(0.5f, 2.6f, kTimber, 6);
        d.crates(2.4f, 2.6f, rgb("#d0a060"), 2);
    } else if (style == "windmill") {
        // The tower alone: this branch paints no sails. They come from the "sails" effect of
        // drawWork.
        d.cylinder(1.5f, 1.5f, 0.7f, 0, 58, kPlaster);
        d.cone(1.5f, 1.5f, 0.7f, 58, 26, kBrownRoof);
        // 2.2 is the centre 1.5 plus the radius 0.7, which puts the door on the front of the round
        // wall.
        d.leftOpening(2.2f, 1.5f, 0, 0.25f, 14, kDoor);
        d.sack(2.4f, 2.2f, rgb("#f0ece0"));
    } else if (style == "warehouse") {
        house(d, 0.3f, 0.3f, 2.7f, 2.2f, 30, kTimber, kBrownRoof, 22, true, 1);
        d.crates(0.4f, 2.4f, rgb("#c09050"), 5);
        d.sack(2.0f, 2.6f, rgb("#e0d4b0"));
        d.sack(2.3f, 2.5f, rgb("#d4c8a4"));
        d.logs(2.2f, 0.3f, kTimber, 3);
    } else if (style == "sheepwalk") {
        d.flatPatch(0.2f, 0.2f, fw - 0.2f, fh - 0.2f, themed(d.theme, rgb("#8ac050"), rgb("#eef2f6")));
        d.fence(0.2f, 0.2f, fw - 0.2f, fh - 0.2f, kTimber);
        // The sheepwalk_hut style repeats this call with the same numbers. Change one and the snow
        // no longer lies on the hut; both frames also need the same footprint, as the projection
        // depends on it.
        house(d, 0.4f, 0.4f, 1.4f, 1.2f, 16, kTimber, kThatch, 10, true, 1);
    } else if (style == "sheepwalk_hut") {
        // The sheepwalk's hut alone: its snow lies over the sheep without covering them.
        house(d, 0.4f, 0.4f, 1.4f, 1.2f, 16, kTimber, kThatch, 10, true, 1);
    } else if (style == "mine_l" || style == "mine_r" || style == "ruin_mine_l" || style == "ruin_mine_r") {
        // The last letter chooses the side: 'l' puts the adit on the left front (u 1.2, v 1.9),
        // 'r' on the right front (u 1.9, v 1.2).
        const bool left = style.back() == 'l';
        rocks(d, 1.0f, 1.0f, 1.2f, kGreyStone, Colour{0, 0, 0, 0}, seed);
        const Pt m = d.iso.p(left ? 1.2f : 1.9f, left ? 1.9f : 1.2f, 0);
        d.roof({Pt{m.x - 20, m.y}, Pt{m.x - 14, m.y - 26}, Pt{m.x + 10, m.y - 30}, Pt{m.x + 20, m.y}},
               [=](float x, float) { return shade(kGreyStone, x < m.x ? 1.0f : 0.8f); });
        d.detail({Pt{m.x - 7, m.y}, Pt{m.x - 7, m.y - 14}, Pt{m.x + 7, m.y - 14}, Pt{m.x + 7, m.y}}, rgb("#1a1410"));
        // A working mine: a lantern flickering in the adit.
        if (param(p, "working") == "1" && d.mode == Mode::Full) {
            // The light repeats every four frames: the factor is 0.75, 1, 0.75 and 0.5, so the
            // glow has a radius of 3.4, 4.5, 3.4 and 2.25 points. The index comes from the
            // "frame.index" entry that paintBuilding adds.
            const float flicker =
                0.75f + 0.25f * std::sin(2 * kPi * std::atoi(param(p, "frame.index", "0").c_str()) / 4.0f);
            d.c.ellipse(Pt{m.x, m.y - 6}, 4.5f * flicker, 4.5f * flicker, rgb("#f0b040"));
            d.c.ellipse(Pt{m.x, m.y - 6}, 2, 2, rgb("#fff0b0"));
        }
        // This looks at the first letter, not the last: of the styles in this branch the two
        // ruin_mine ones begin with 'r', while mine_r begins with 'm' and keeps its timber frame
        // and cart.
        if (style[0] != 'r') {
            d.detailLine(Pt{m.x - 8, m.y}, Pt{m.x - 8, m.y - 16}, 2.5f, kTimber);
            d.detailLine(Pt{m.x + 8, m.y}, Pt{m.x + 8, m.y - 16}, 2.5f, kTimber);
            d.detailLine(Pt{m.x - 10, m.y - 16}, Pt{m.x + 10, m.y - 16}, 2.5f, kTimber);
            d.box(0.2f, 0.2f, 0.6f, 0.5f, 0, 6, kTimber, rgb("#6a5a50"), 1);  // a cart
        } else {
            // The ruin keeps a single beam fallen across the entrance.
            d.detailLine(Pt{m.x - 8, m.y}, Pt{m.x + 6, m.y - 14}, 2.5f, kTimber);
        }
    } else if (style == "church") {
        house(d, 0.3f, 0.8f, 2.7f, 2.4f, 36, kStone, kSlate, 24, true, 2);
        d.box(0.3f, 0.3f, 1.1f, 1.1f, 0, 70, kStone, kSlate, 2);
        d.hip(0.25f, 0.25f, 1.15f, 1.15f, 70, 40, kSlate);
        // The tip of the spire: the roof starts at 70 and rises 40 around the tower's middle (0.7,
        // 0.7). The cross stands on this point, so 110 has to follow either number.
        const Pt top = d.iso.p(0.7f, 0.7f, 110);
        d.detailLine(top, Pt{top.x, top.y - 10}, 1.3f, kGold);
        d.detailLine(Pt{top.x - 3, top.y - 7}, Pt{top.x + 3, top.y - 7}, 1.3f, kGold);
        d.detail(
            {d.iso.p(1.1f, 0.55f, 50), d.iso.p(1.1f, 0.85f, 50), d.iso.p(1.1f, 0.85f, 62), d.iso.p(1.1f, 0.55f, 62)},
            rgb("#2a2a30"));
        // A round window in the gable.
        if (d.mode == Mode::Full) d.c.ellipse(d.iso.p(2.7f, 1.6f, 44), 3, 4, rgb("#c04a4a"));
    } else if (style == "hq") {
        d.box(1.0f, 1.0f, 4.0f, 4.0f, 0, 30, kStone, kGreyStone, 2);  // curtain wall
        // The loops begin with the back tower and end with the front one, so nearer towers cover
        // those behind.
        for (float u : {1.0f, 4.0f}) {
            for (float v : {1.0f, 4.0f}) {
                d.cylinder(u, v, 0.45f, 0, 44, kStone);
                d.cone(u, v, 0.45f, 44, 24, rgb("#3a4a8a"));
            }
        }
        // The keep starts at z = 30, on top of the curtain wall, and is not drawn down to the
        // ground.
        d.box(1.8f, 1.8f, 3.2f, 3.2f, 30, 64, kStone, kGreyStone, 2);  // keep
        d.hip(1.75f, 1.75f, 3.25f, 3.25f, 64, 24, rgb("#3a4a8a"));
        d.leftOpening(4.0f, 2.5f, 0, 0.5f, 18, kDoor);
    } else if (style == "hq_front") {
        // Repeats the two towers at v = 4 of the hq style with the same radius, heights and
        // colours. A change to one set has to be made in the other, or this frame no longer fits
        // over the hq frame.
        for (float u : {1.0f, 4.0f}) {
            d.cylinder(u, 4.0f, 0.45f, 0, 44, kStone);
            d.cone(u, 4.0f, 0.45f, 44, 24, rgb("#3a4a8a"));
        }
    } else if (style == "hq_place") {
        d.flatPatch(0.2f, 0.2f, fw - 0.2f, fh - 0.2f, themed(d.theme, rgb("#b8b0a0"), rgb("#e4e4e8")));
        for (int k = 0; k < 3; ++k) {
            // The poles stand at u = 0.8, 2.5 and 4.2, so the style expects a footprint 5 tiles
            // long in u.
            const float u = 0.8f + k * 1.7f;
            d.post(u, 1.0f, 0, 34, 1.3f, kDarkTimber);
            d.detail(
                {d.iso.p(u, 1.0f, 33), d.iso.p(u + 0.5f, 1.0f, 31), d.iso.p(u + 0.5f, 1.0f, 22), d.iso.p(u, 1.0f, 24)},
                rgb("#3a4a8a"));
        }
    } else if (style == "jousting") {
        d.flatPatch(0.3f, 0.3f, fw - 0.3f, fh - 0.3f, themed(d.theme, rgb("#c8a870"), rgb("#e8e8ec")));
        d.fence(0.3f, 0.3f, fw - 0.3f, fh - 0.3f, kTimber);
        d.detailLine(d.iso.p(0.8f, 2.5f, 8), d.iso.p(4.2f, 2.5f, 8), 1.6f, rgb("#e0d0a0"));  // the tilt barrier
        tent(d, 0.9f, 0.9f, 0.5f, 30, rgb("#c03a3a"));
        tent(d, 4.1f, 0.9f, 0.5f, 30, rgb("#3a5ac0"));
        d.box(1.6f, 0.4f, 3.4f, 1.0f, 0, 18, kTimber, kRedRoof, 1);  // the stand
    } else if (style == "fishing_lodge") {
        house(d, 0.3f, 0.3f, 1.7f, 1.7f, 22, kTimber, kThatch, 14, true, 1);
        d.detailLine(d.iso.p(1.8f, 0.3f, 12), d.iso.p(1.8f, 1.7f, 4), 0.6f, rgb("#c0b090"));  // nets
        d.detailLine(d.iso.p(1.8f, 0.5f, 12), d.iso.p(1.8f, 1.5f, 2), 0.6f, rgb("#c0b090"));
    } else if (style == "stilts") {
        // The posts reach 12 points below the ground. The front one at (1.6, 1.6) still fits a 2x2
        // canvas: its foot lies 12.8 points above the bottom edge before the 12 are taken off.
        // Moved further to the front it would be cut.
        for (float u : {0.4f, 1.6f}) {
            for (float v : {0.4f, 1.6f}) d.post(u, v, -12, 2, 2, kDarkTimber);
        }
    } else if (style == "forest") {
        // The snow overlay names the frame whose trees it covers (seed=). The stages of one look
        // share its trees: 0 full, 1 half felled, 2 stumps, 3 young trees.
        std::string seedName = base;
        // Replacing the last character by '0' gives names that differ just in that character the
        // same seed, so "x0" to "x3" would grow the same trees. The check is needed because back()
        // on an empty string is undefined.
        if (!seedName.empty()) seedName.back() = '0';
        const uint32_t treeSeed = seedOf(param(p, "seed", seedName));
        const int stage = std::atoi(param(p, "stage", "0").c_str());
        const int n = W * H == 1 ? 2 : 5;
        for (int k = 0; k < n; ++k) {
            // The position depends on treeSeed and k alone and is worked out before the stage is
            // looked at, so a stump stands exactly where its tree stood. The margin of 0.25 tiles
            // keeps trunks off the edge of the footprint.
            const float u = 0.25f + (fw - 0.5f) * hashNoise(treeSeed, k, 1),
                        v = 0.25f + (fh - 0.5f) * hashNoise(treeSeed, k, 2);
            // At stage 1 the even trees fall. Of five trees three become stumps, and as even ones
            // are conifers, the two left standing are broadleaved.
            if (stage == 2 || (stage == 1 && k % 2 == 0)) {
                d.post(u, v, 0, 4, 3.0f, kTimber);  // a stump
            } else {
                const float size = stage == 3 ? 0.5f : 1.0f;
                if (k % 2)
                    tree(d, u, v, size, treeSeed + k);
                else
                    conifer(d, u, v, size);
            }
        }
    } else if (style == "cornfield" || style == "vinefield") {
        const int stage = std::atoi(param(p, "stage", "0").c_str());
        // The plants sway over the frames of a stage.
        const float sway = std::sin(2 * kPi * std::atoi(param(p, "frame.index", "0").c_str()) /
                                    std::max(1, std::atoi(param(p, "frame.count", "1").c_str())));
        // The swing is one sine wave over the stage's frames: with four frames the sway is 0, 0.8,
        // 0 and -0.8 points. A missing count or a count of 0 is treated as one frame, which avoids
        // dividing by zero. The plot stays 0.05 tiles inside its footprint on each side.
        field(d, 0.05f, 0.05f, fw - 0.05f, fh - 0.05f, stage, param(p, "rotten") == "1",
              style == "vinefield" ? "vine" : "corn", sway * 0.8f);
    } else if (style == "vein") {
        // rfind with position 0 tests for a prefix: base names beginning with "nuggets" get gold,
        // the others a reddish ore.
        const Colour ore = base.rfind("nuggets", 0) == 0 ? kGold : rgb("#c06a3a");
        rocks(d, 1.0f, 1.0f, 1.4f, kGreyStone, ore, seedOf(base));
    } else if (style == "ruin") {
        rocks(d, 0.5f, 0.5f, 0.6f, kStone, Colour{0, 0, 0, 0}, seedOf(base));
        // The height of the wall stump comes from the base name, so differently named ruins differ
        // while all frames of one ruin agree.
        d.box(0.2f, 0.3f, 0.4f, 0.8f, 0, 10 + 10 * hashNoise(seedOf(base), 0, 0), kStone, kGreyStone, 2);
        d.logs(0.4f, 0.6f, kDarkTimber, 2);
    } else if (style == "site") {
        // A construction site: marked ground, a few posts, timber and stone.
        d.flatPatch(0.2f, 0.2f, fw - 0.2f, fh - 0.2f, themed(d.theme, rgb("#a88a5a"), rgb("#d8d4d0")));
        // Posts mark the back, right and left corners; the front corner stays free, with the logs
        // near it.
        d.post(0.3f, 0.3f, 0, 14, 1.2f, kTimber);
        d.post(fw - 0.3f, 0.3f, 0, 14, 1.2f, kTimber);
        d.post(0.3f, fh - 0.3f, 0, 14, 1.2f, kTimber);
        d.logs(fw * 0.5f, fh - 0.6f, rgb("#c09050"), 4);
    } else if (style == "scaffold") {
        const int level = std::atoi(param(p, "level", "0").c_str());
        // Each level adds 8 points: level 0 is 12 high, level 1 is 20 and level 2 is 28.
        const float h = 12.f + level * 8;
        for (float u : {0.3f, fw - 0.3f}) {
            for (float v : {0.3f, fh - 0.3f}) d.post(u, v, 0, h, 1.4f, kTimber);
        }
        // A rail every 8 points up to the top gives level + 1 of them: one at 8 for level 0, and
        // 8, 16 and 24 for level 2. They run along the two front sides.
        for (float z = 8; z <= h; z += 8) {
            d.detailLine(d.iso.p(0.3f, fh - 0.3f, z), d.iso.p(fw - 0.3f, fh - 0.3f, z), 1.2f, kTimber);
            d.detailLine(d.iso.p(fw - 0.3f, 0.3f, z), d.iso.p(fw - 0.3f, fh - 0.3f, z), 1.2f, kTimber);
        }
        // From level 2 on a wall rises inside the scaffold to 60% of its height, 16.8 points at
        // level 2.
        if (level > 1) d.box(0.5f, 0.5f, fw - 0.5f, fh - 0.5f, 0, h * 0.6f, kStone, kStone, 2);
    } else if (style == "corpse") {
        const Pt pnt = d.iso.p(0.5f, 0.5f, 0);
        d.c.ellipse(Pt{pnt.x, pnt.y - 4}, 10, 4, rgb("#a06a3a"));
        d.c.ellipse(Pt{pnt.x - 10, pnt.y - 4}, 3.5f, 3, rgb("#a06a3a"));
    } else if (style == "trader") {
        // The merchant's cart with its canvas cover.
        d.box(0.2f, 0.3f, 1.4f, 0.9f, 6, 14, kTimber, kTimber, 1);
        d.gable(0.2f, 0.3f, 1.4f, 0.9f, 14, 12, rgb("#e8dcc0"), rgb("#e8dcc0"), true);
        // The cart's body starts at 6 to leave room for the wheels, which have their centre at 5
        // and a radius of 5 and so touch the ground. They are painted directly and hence kept out
        // of the overlays.
        if (d.mode == Mode::Full) {
            d.c.ring(d.iso.p(0.5f, 0.9f, 5), 3, 5, 1.2f, kDarkTimber);
            d.c.ring(d.iso.p(1.2f, 0.9f, 5), 3, 5, 1.2f, kDarkTimber);
        }
    } else {
        // An unknown style is not reported as an error: it gets a plain house filling the
        // footprint. A misspelt style in the manifest shows up just in the picture.
        house(d, 0.3f, 0.3f, fw - 0.3f, fh - 0.3f, 26, kPlaster, kRedRoof, 18, true, 3);
    }
}

// ---- work animations ----

void drawWork(Canvas& c, Draw& d, const std::string& fx, const std::vector<float>& at, int index, int count,
              uint32_t seed, Colour shirt)
{
    // t runs from 0 up to but not including 1: four frames give 0, 0.25, 0.5 and 0.75. The next
    // value would equal the first frame, so effects whose motion repeats after t = 1 loop without
    // a doubled frame. A single frame gets 0.
    const float t = count > 1 ? static_cast<float>(index) / count : 0;
    // The anchor all effects are placed around, in tiles and points of height. Values missing from
    // the list become 1, 1 and 0.
    const Pt p = d.iso.p(at.size() > 0 ? at[0] : 1, at.size() > 1 ? at[1] : 1, at.size() > 2 ? at[2] : 0);
    if (fx == "sails") {
        // A quarter turn is enough for a full loop, since the four sails look alike: at t = 1 each
        // would be where its neighbour was at t = 0.
        const float a0 = t * kPi / 2;
        for (int k = 0; k < 4; ++k) {
            const float a = a0 + k * kPi / 2;
            const Pt tip{p.x + 46 * std::cos(a), p.y + 46 * std::sin(a) * 0.9f};
            const Pt side{p.x + 42 * std::cos(a + 0.2f), p.y + 42 * std::sin(a + 0.2f) * 0.9f};
            const Pt inner{p.x + 8 * std::cos(a + 0.5f), p.y + 8 * std::sin(a + 0.5f) * 0.9f};
            c.line(p, tip, 1.6f, kDarkTimber);
            c.fill({Pt{p.x + 8 * std::cos(a), p.y + 8 * std::sin(a) * 0.9f}, tip, side, inner}, rgb("#f0e8d4"));
        }
        c.ellipse(p, 3, 3, kDarkTimber);
    } else if (fx == "wheel") {
        c.ring(p, 9, 15, 2, kDarkTimber);
        for (int k = 0; k < 6; ++k) {
            // The spokes advance by 60 degrees in a loop, exactly the gap between two of them, so
            // the last frame leads smoothly back to the first.
            const float a = t * kPi / 3 + k * kPi / 3;
            c.line(p, Pt{p.x + 9 * std::cos(a), p.y + 15 * std::sin(a)}, 1.6f, kTimber);
        }
        Colour water = rgb("#bfe0ff");
        water.a = 0.7f;
        c.line(Pt{p.x - 6, p.y + 14}, Pt{p.x + 4 + 2 * std::sin(t * 6.28f), p.y + 18}, 1.5f, water);
    } else if (fx == "sparks" || fx == "hammer") {
        // The hammer is down at t = 0 and highest at t = 0.5.
        const float lift = std::fabs(std::sin(t * kPi));
        c.line(Pt{p.x + 2, p.y - 4}, Pt{p.x + 8, p.y - 10 - 6 * lift}, 1.4f, kTimber);
        c.fill({Pt{p.x + 5, p.y - 12 - 6 * lift}, Pt{p.x + 11, p.y - 12 - 6 * lift}, Pt{p.x + 11, p.y - 8 - 6 * lift},
                Pt{p.x + 5, p.y - 8 - 6 * lift}},
               rgb("#5a5a64"));
        // Sparks fly just around the blow. With eight frames that is frame 0, as the hammer has
        // already risen to 0.38 in frames 1 and 7.
        if (lift < 0.3f) {
            for (int k = 0; k < 5; ++k) {
                // y grows downwards on the canvas, so the minus sign sends the sparks up. The
                // frame index goes into the noise to give each frame its own sparks, yet the same
                // ones on every run.
                const float a = -kPi * hashNoise(seed, index, k);
                c.line(p, Pt{p.x + 7 * std::cos(a), p.y + 7 * std::sin(a)}, 0.7f, rgb("#ffd040"));
            }
        }
    } else if (fx == "glow" || fx == "fire") {
        const float f = 0.7f + 0.3f * hashNoise(seed, index, 0);
        c.ellipse(p, 5 * f, 4 * f, rgb("#f08020"));
        c.ellipse(Pt{p.x, p.y - 1}, 3 * f, 2.5f * f, rgb("#ffe070"));
    } else if (fx == "figure" || fx == "worker") {
        // A small worker bending over the work.
        const float bend = std::sin(t * 2 * kPi);
        // The feet keep their place while the shoulders move by bend and the head by one and a
        // half times as much, which makes the figure lean.
        c.line(Pt{p.x - 1.5f, p.y}, Pt{p.x - 1, p.y - 7}, 1.8f, rgb("#4a3a2a"));
        c.line(Pt{p.x + 1.5f, p.y}, Pt{p.x + 1, p.y - 7}, 1.8f, rgb("#4a3a2a"));
        c.fill({Pt{p.x - 3, p.y - 7}, Pt{p.x + 3, p.y - 7}, Pt{p.x + 3 + bend, p.y - 15}, Pt{p.x - 3 + bend, p.y - 15}},
               shirt);
        c.ellipse(Pt{p.x + bend * 1.5f, p.y - 18}, 2.8f, 3, rgb("#f0c8a0"));
        c.line(Pt{p.x + 3 + bend, p.y - 13}, Pt{p.x + 7 + bend * 2, p.y - 9 + bend * 3}, 1.3f, shirt);
        // Work frames return from paintBuilding before its outline call, so the effects that need
        // an outline make it themselves.
        c.outline(0.5f, 0.4f);
    } else if (fx == "sheep" || fx == "shear") {
        // The absolute value lets the head dip twice in a loop, by up to 2 points. A sheep being
        // shorn holds still.
        const float graze = fx == "sheep" ? std::fabs(std::sin(t * 2 * kPi)) * 2 : 0;
        for (int k = -1; k <= 1; k += 2) c.line(Pt{p.x + k * 4, p.y}, Pt{p.x + k * 4, p.y - 5}, 1.4f, rgb("#3a3a3a"));
        // In the second half of the shearing the fleece is gone and the body turns pink.
        c.ellipse(Pt{p.x, p.y - 7}, 7, 4.5f, fx == "shear" && t > 0.5f ? rgb("#f4d8c8") : rgb("#f4f0e8"));
        c.ellipse(Pt{p.x - 7, p.y - 7 + graze}, 2.5f, 2.2f, rgb("#3a3a3a"));
        if (fx == "shear") {
            c.line(Pt{p.x + 8, p.y}, Pt{p.x + 8, p.y - 12}, 1.8f, rgb("#6a4a8a"));
            c.ellipse(Pt{p.x + 8, p.y - 14}, 2.5f, 2.5f, rgb("#f0c8a0"));
            c.line(Pt{p.x + 8, p.y - 9}, Pt{p.x + 3, p.y - 8 + 2 * std::sin(t * 12)}, 1.2f, rgb("#c0c4cc"));
        }
        c.outline(0.5f, 0.4f);
    } else if (fx == "awning" || fx == "stall") {
        // The noise takes no frame index, so the awning keeps its colour through the animation
        // while different base names get different colours.
        const Colour col = Colour{0.6f + 0.4f * hashNoise(seed, 0, 1), 0.2f + 0.5f * hashNoise(seed, 0, 2),
                                  0.2f + 0.5f * hashNoise(seed, 0, 3), 1};
        const float wave = std::sin(t * 2 * kPi) * 1.2f;
        c.fill({Pt{p.x - 14, p.y - 18}, Pt{p.x + 14, p.y - 24}, Pt{p.x + 16, p.y - 16 + wave},
                Pt{p.x - 12, p.y - 10 - wave}},
               col);
        c.ellipse(Pt{p.x, p.y - 6}, 2.6f, 3, rgb("#f0c8a0"));
        c.fill({Pt{p.x - 3, p.y - 3}, Pt{p.x + 3, p.y - 3}, Pt{p.x + 3, p.y + 2}, Pt{p.x - 3, p.y + 2}},
               shade(col, 0.7f));
    } else if (fx == "flag") {
        const float w = std::sin(t * 2 * kPi);
        c.line(p, Pt{p.x, p.y - 26}, 1.2f, kDarkTimber);
        c.fill({Pt{p.x, p.y - 26}, Pt{p.x + 12, p.y - 24 + w * 2}, Pt{p.x + 11, p.y - 18 - w}, Pt{p.x, p.y - 19}},
               rgb("#c03a3a"));
    } else if (fx == "bell") {
        const float swing = std::sin(t * 2 * kPi) * 0.5f;
        // The bell swings on an 8 point rod around a pivot 8 points above the anchor, so at rest
        // it hangs exactly at p.
        const Pt top{p.x, p.y - 8};
        const Pt b{top.x + 8 * std::sin(swing), top.y + 8 * std::cos(swing)};
        c.line(top, b, 1, kDarkTimber);
        c.fill({Pt{b.x - 4, b.y + 4}, Pt{b.x + 4, b.y + 4}, Pt{b.x + 2, b.y - 3}, Pt{b.x - 2, b.y - 3}},
               rgb("#c8a040"));
    } else if (fx == "glitter") {
        for (int k = 0; k < 4; ++k) {
            // Each sparkle has its own fixed offset in the loop, wrapped back into 0..1, so they
            // do not all flash together. Its place q depends on the seed and k alone and stays the
            // same in all frames.
            const float ph = std::fmod(t + hashNoise(seed, k, 0), 1.f);
            // The size grows from 0 to 3.5 points and shrinks back to 0, which hides the wrap of
            // the phase. Sparkles below 0.4 are left out as too small.
            const float r = std::sin(ph * kPi) * 3.5f;
            if (r < 0.4f) continue;
            const Pt q{p.x + (hashNoise(seed, k, 1) - 0.5f) * 50, p.y - 20 * hashNoise(seed, k, 2)};
            c.fill({Pt{q.x, q.y - r}, Pt{q.x + r * 0.3f, q.y}, Pt{q.x, q.y + r}, Pt{q.x - r * 0.3f, q.y}},
                   rgb("#fff8c0"));
            c.fill({Pt{q.x - r, q.y}, Pt{q.x, q.y - r * 0.3f}, Pt{q.x + r, q.y}, Pt{q.x, q.y + r * 0.3f}},
                   rgb("#fff8c0"));
        }
    } else if (fx == "knights") {
        // The riders mirror each other around the anchor: at x = 40 one is 40 points to the right
        // and the other 40 to the left, and at x = 0 they pass 12 points apart in height. Half a
        // point up for each point sideways matches the 32 to 16 slope of the projection.
        const float x = std::sin(t * 2 * kPi) * 40;
        for (int k = -1; k <= 1; k += 2) {
            const Pt q{p.x + x * k, p.y + k * 6 - x * k * 0.5f};
            const Colour col = k < 0 ? rgb("#c03a3a") : rgb("#3a5ac0");
            c.ellipse(q, 8, 4, rgb("#6a4a2a"));
            c.ellipse(Pt{q.x + 6.f * k, q.y - 3}, 2.5f, 2.5f, rgb("#6a4a2a"));
            c.fill({Pt{q.x - 2, q.y - 4}, Pt{q.x + 2, q.y - 4}, Pt{q.x + 2, q.y - 12}, Pt{q.x - 2, q.y - 12}}, col);
            c.line(Pt{q.x, q.y - 9}, Pt{q.x + 14.f * k, q.y - 13}, 1, rgb("#e0d0a0"));
        }
        c.outline(0.5f, 0.4f);
    } else if (fx == "bucket") {
        // The bucket goes down 8 points and comes back up once per loop; the rope's end uses the
        // same depth, so the two stay joined.
        const float depth = std::sin(t * kPi) * 8;
        c.line(Pt{p.x, p.y - 20}, Pt{p.x, p.y - 10 + depth}, 0.7f, rgb("#c0b090"));
        c.fill({Pt{p.x - 2.5f, p.y - 10 + depth}, Pt{p.x + 2.5f, p.y - 10 + depth}, Pt{p.x + 2, p.y - 5 + depth},
                Pt{p.x - 2, p.y - 5 + depth}},
               rgb("#8a6a4a"));
    } else {
        // Smoke and anything else: puffs rising.
        for (int k = 0; k < 3; ++k) {
            // The puffs are a third of the loop apart: at t = 0.5 they are at about 0.5, 0.83 and
            // 0.17 of their way. A puff widens from 3 to 7 points and fades out as it nears 22
            // points, so its jump back to the start is not seen.
            const float tt = std::fmod(t + k / 3.f, 1.f);
            Colour col = rgb("#d8d8dc");
            col.a = 0.7f * (1 - tt);
            c.ellipse(Pt{p.x + std::sin(tt * 5 + k) * 4, p.y - 22 * tt}, 3 + 4 * tt, 3 + 4 * tt, col);
        }
    }
}

}  // namespace

// The front corner of the footprint sits at the middle of the bottom edge, so both halves must
// hold the longer side. A 3x2 building reaches 96 points to the left and 64 to the right, hence a
// width of 2 * 3 * 32 = 192. Its ground takes (3 + 2) * 16 = 80 points of height, and "tall" adds
// the room above, 112 if not set.
void buildingCanvasSize(const Params& p, int* w, int* h)
{
    int W, H;
    footprint(p, &W, &H);
    *w = 2 * std::max(W, H) * 32;
    auto it = p.find("tall");
    const int tall = it == p.end() ? 112 : std::atoi(it->second.c_str());
    *h = (W + H) * 16 + tall;
}

namespace {
Draw drawFor(const FrameSpec& f, Canvas& c)
{
    int W, H;
    footprint(f.params, &W, &H);
    // The remaining members keep their defaults, Full mode and no decay, and the callers change
    // them afterwards. Draw holds a reference to the canvas, so it must not outlive it.
    Draw d{c, Iso{}, seedOf(f.base), f.theme};
    d.iso.W = static_cast<float>(W);
    d.iso.H = static_cast<float>(H);
    // The far corner of the footprint is the frame's bottom centre.
    d.iso.bottom = Pt{c.widthPoints() / 2, c.heightPoints()};
    return d;
}
}  // namespace

// Sets up the projection, picks the mode from the frame's kind and hands over to drawStyle, so the
// overlays run through the same shapes as the building itself and line up with it. Returns false
// with a message in error if the style is missing.
bool paintBuilding(const FrameSpec& f, Canvas& c, std::string* error)
{
    Draw d = drawFor(f, c);
    const std::string style = param(f.params, "style");
    int W, H;
    footprint(f.params, &W, &H);
    // Work frames carry an effect and not a building. They are finished here, before the style is
    // checked, so they need none. Without settings they show smoke at (1, 1) on the ground.
    if (f.kind == "work") {
        const std::string skin = param(f.params, "skin");
        drawWork(c, d, param(f.params, "fx", "smoke"), floats(param(f.params, "at", "1,1,0")), f.index, f.count,
                 seedOf(f.base), skin.empty() ? rgb("#6a7ab0") : shirtOf(skin));
        return true;
    }
    if (f.kind == "snow") d.mode = Mode::Snow;
    if (f.kind == "decay") {
        d.mode = Mode::Decay;
        d.decay = std::strtof(param(f.params, "level", "0.5").c_str(), nullptr);
    }
    if (style.empty()) {
        *error = f.name + ": no style";
        return false;
    }
    // drawStyle sees parameters and not the frame, so index and count are passed to it as extra
    // entries of a copy. They replace manifest entries of the same names.
    Params p = f.params;
    p["frame.index"] = std::to_string(f.index);
    p["frame.count"] = std::to_string(f.count);
    drawStyle(d, style, p, W, H, f.base);
    // The outline needs the finished picture and therefore comes last. Snow frames get none.
    if (d.mode == Mode::Full)
        c.outline(0.8f, 0.35f);
    else if (d.mode == Mode::Decay)
        c.outline(0.8f, 0.3f);
    return true;
}

bool paintDeco(const FrameSpec& f, Canvas& c, std::string* error)
{
    Draw d = drawFor(f, c);
    // "decosnow": the snow on the decoration (roofs, walls, hedges, tree tops) alone.
    if (f.kind == "decosnow") d.mode = Mode::Snow;
    // A decoration is painted either in full or as snow. The Draw helpers follow the mode
    // themselves; whatever goes straight to the canvas below has to ask for full first.
    const bool full = d.mode == Mode::Full;
    const std::string shape = param(f.params, "shape");
    int W, H;
    footprint(f.params, &W, &H);
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const float um = fw / 2, vm = fh / 2;
    const uint32_t seed = seedOf(f.base);
    const std::string variant = param(f.params, "variant");
    const bool alongX = variant.find('x') != std::string::npos, alongY = variant.find('y') != std::string::npos;
    // Calls piece with the ends of a centre line: along u for "x" or a variant with neither
    // letter, along v for "y". Variants beginning with "xy" do not come here, as the corner code
    // below takes them.
    auto run = [&](auto&& piece) {
        // Along x, along y, or both (a corner).
        if (alongX || (!alongX && !alongY)) piece(0.1f, vm, fw - 0.1f, vm);
        if (alongY) piece(um, 0.1f, um, fh - 0.1f);
    };
    if (shape == "fountain") {
        d.cylinder(um, vm, 0.42f, 0, 7, kStone);
        // The water is painted between basin and column, so that the column stands in it.
        if (full) d.c.ellipse(d.iso.p(um, vm, 7), 16, 8, themed(d.theme, rgb("#6ab0e0"), rgb("#d8ecf8")));
        d.cylinder(um, vm, 0.08f, 7, 20, kStone);
        // In winter the basin shows ice and the jet is left out.
        if (full && d.theme != "winter") {
            // The jet rises and falls over the frames.
            const float jet = f.count > 1 ? 2 * std::sin(2 * kPi * f.index / f.count) : 0;
            d.c.ellipse(d.iso.p(um, vm, 22 + jet), 4, 3, rgb("#b0e0ff"));
            d.c.line(d.iso.p(um, vm, 20), d.iso.p(um, vm, 24 + jet), 1.2f, rgb("#d8f0ff"));
        }
    } else if (shape == "tree") {
        // Variant 01 is a broadleaved tree and 02 a conifer; anything else gives a smaller pair of
        // both.
        if (variant == "01")
            tree(d, um, vm, 1.1f, seed);
        else if (variant == "02")
            conifer(d, um, vm, 1.1f);
        else {
            tree(d, um - 0.15f, vm, 0.8f, seed);
            conifer(d, um + 0.2f, vm + 0.1f, 0.7f);
        }
    } else if (shape == "flowers" || shape == "flowerbed" || shape == "rosegarden") {
        // The first letter of the variant decides first, then the rose garden's red, then variant
        // 02. An empty variant is fine here: index 0 of an empty string yields the null character,
        // which matches no letter.
        const Colour bloom = variant[0] == 'b'       ? rgb("#4a6ae0")
                             : variant[0] == 'r'     ? rgb("#e03a4a")
                             : variant[0] == 'w'     ? rgb("#f4f4f4")
                             : shape == "rosegarden" ? rgb("#d02a4a")
                             : variant == "02"       ? rgb("#f0c030")
                                                     : rgb("#c04ac0");
        if (shape != "flowers")
            d.box(0.15f, 0.15f, fw - 0.15f, fh - 0.15f, 0, 3, kStone, themed(d.theme, rgb("#6a4a2a"), rgb("#eef2f6")),
                  2);
        for (int k = 0; k < 14 && full; ++k) {
            float u = 0.2f + (fw - 0.4f) * hashNoise(seed, k, 1), v = 0.2f + (fh - 0.4f) * hashNoise(seed, k, 2);
            // A bed along one axis is squeezed to 40% of its width around the middle: in a 1x1
            // tile a flower at v = 0.2 moves to 0.38.
            if (alongX) v = vm + (v - vm) * 0.4f;
            if (alongY) u = um + (u - um) * 0.4f;
            const Pt p = d.iso.p(u, v, 3);
            d.c.line(p, Pt{p.x, p.y - 4}, 0.8f, rgb("#3a7a2a"));
            d.c.ellipse(Pt{p.x, p.y - 5}, 1.8f, 1.6f, d.theme == "winter" ? shade(bloom, 0.7f) : bloom);
        }
    } else if (shape == "wall" || shape == "hedge" || shape == "fence") {
        const bool corner = variant.rfind("xy", 0) == 0;
        auto piece = [&](float u0, float v0, float u1, float v1) {
            // t is half the thickness and is added at the ends as well. A wall along u in a 1x1
            // tile thus runs from -0.02 to 1.02, slightly over the edge, so that neighbouring
            // walls meet without a gap.
            const float t = shape == "fence" ? 0.03f : 0.12f;
            const float h = shape == "wall" ? 14 : shape == "hedge" ? 12 : 9;
            const Colour col = shape == "wall" ? kStone : shape == "hedge" ? rgb("#3f7a34") : kTimber;
            if (shape == "fence") {
                d.fence(std::min(u0, u1) - t, std::min(v0, v1) - t, std::max(u0, u1) + t, std::max(v0, v1) + t, col);
                return;
            }
            d.box(std::min(u0, u1) - t, std::min(v0, v1) - t, std::max(u0, u1) + t, std::max(v0, v1) + t, 0, h, col,
                  themed(d.theme, shade(col, 1.15f), rgb("#f2f6fa")), shape == "wall" ? 2 : 0);
        };
        if (corner) {
            const int k = std::atoi(variant.c_str() + 3);
            // The four corners: which two half-edges meet.
            const float ua = (k == 1 || k == 4) ? 0.1f : um, ub = (k == 1 || k == 4) ? um : fw - 0.1f;
            // Each arm covers half a tile and ends at the centre. For k = 2 in a 1x1 tile the
            // first goes from u 0.5 to 0.9 and the second from v 0.1 to 0.5. A k outside 1, 2 and
            // 4 is drawn as corner 3, with both arms towards the viewer.
            const float va = (k == 1 || k == 2) ? 0.1f : vm, vb = (k == 1 || k == 2) ? vm : fh - 0.1f;
            piece(ua, vm, ub, vm);
            piece(um, va, um, vb);
        } else {
            run(piece);
        }
    } else if (shape == "flag") {
        d.post(um, vm, 0, 40, 1.4f, kDarkTimber);
        // Snow touches just the pole; the cloth below is painted directly and has to be kept out.
        if (!full) return true;
        const float w = f.count > 1 ? std::sin(2 * kPi * f.index / f.count) : 0;
        const Pt top = d.iso.p(um, vm, 40);
        d.c.fill({top, Pt{top.x + 16, top.y + 2 + w * 2}, Pt{top.x + 15, top.y + 10 - w}, Pt{top.x, top.y + 9}},
                 rgb("#3a4ac0"));
        d.c.ellipse(Pt{top.x + 7, top.y + 5}, 2, 2, kGold);
    } else if (shape == "bench") {
        // The bench follows the longer side of its footprint: 2x1 gives a seat from u 0.2 to 1.8
        // and v 0.35 to 0.65. A square footprint counts as long in v.
        const bool longU = W > H;
        const float u0 = longU ? 0.2f : um - 0.15f, u1 = longU ? fw - 0.2f : um + 0.15f;
        const float v0 = longU ? vm - 0.15f : 0.2f, v1 = longU ? vm + 0.15f : fh - 0.2f;
        d.box(u0, v0, u1, v1, 5, 7, kTimber, shade(kTimber, 1.2f), 1);
        d.post(u0 + 0.05f, v1 - 0.05f, 0, 5, 1.5f, kDarkTimber);
        d.post(u1 - 0.05f, v1 - 0.05f, 0, 5, 1.5f, kDarkTimber);
        // The backrest stands on the side with the smaller v or u, away from the viewer, and
        // starts at the top of the seat.
        d.box(longU ? u0 : u0 - 0.05f, longU ? v0 - 0.05f : v0, longU ? u1 : u0, longU ? v0 : v1, 7, 14, kTimber,
              kTimber, 1);
    } else if (shape == "statue") {
        d.box(um - 0.25f * fw, vm - 0.25f * fh, um + 0.25f * fw, vm + 0.25f * fh, 0, 8, kStone, kStone, 2);
        const Pt b = d.iso.p(um, vm, 8);
        const float s = W > 1 ? 1.6f : 1.0f;
        if (!full) {
            // The cap follows the figure painted below: the head's centre is 19 * s up with a
            // radius of 3 * s, so its top is at 22 * s and the cap covers 19.6 to 22.4 times s.
            // Changes to the figure must be carried over here.
            d.c.ellipse(Pt{b.x, b.y - 21 * s}, 2.6f * s, 1.4f * s, rgb("#f2f6fa"));  // snow on the head
            return true;
        }
        const Colour bronze = variant == "02" ? rgb("#8a9aa0") : variant == "03" ? rgb("#c8c0b0") : rgb("#a07a3a");
        d.c.fill(
            {Pt{b.x - 4 * s, b.y}, Pt{b.x + 4 * s, b.y}, Pt{b.x + 3 * s, b.y - 16 * s}, Pt{b.x - 3 * s, b.y - 16 * s}},
            bronze);
        d.c.ellipse(Pt{b.x, b.y - 19 * s}, 3 * s, 3 * s, bronze);
        d.c.line(Pt{b.x + 3 * s, b.y - 14 * s}, Pt{b.x + 7 * s, b.y - 24 * s}, 1.5f * s, bronze);
    } else if (shape == "grave") {
        const Pt b = d.iso.p(um, vm, 0);
        if (!full) {
            // Placed for a gravestone whose sides are 10 points high and whose tip is at 14.
            d.c.ellipse(Pt{b.x, b.y - 11}, 4.5f, 1.5f, rgb("#f2f6fa"));
            return true;
        }
        d.flatPatch(um - 0.3f, vm - 0.15f, um + 0.3f, vm + 0.15f, themed(d.theme, rgb("#6a5a3a"), rgb("#e8ecf0")));
        if (variant == "02") {
            d.c.line(b, Pt{b.x, b.y - 16}, 2.2f, kGreyStone);
            d.c.line(Pt{b.x - 5, b.y - 11}, Pt{b.x + 5, b.y - 11}, 2.2f, kGreyStone);
        } else {
            d.c.fill(
                {Pt{b.x - 5, b.y}, Pt{b.x + 5, b.y}, Pt{b.x + 5, b.y - 10}, Pt{b.x, b.y - 14}, Pt{b.x - 5, b.y - 10}},
                variant == "03" ? kStone : kGreyStone);
        }
    } else if (shape == "gallows") {
        d.box(0.2f, 0.3f, fw - 0.2f, fh - 0.3f, 0, 6, kTimber, shade(kTimber, 1.2f), 1);
        d.post(um, 0.5f, 6, 40, 2.2f, kDarkTimber);
        d.detailLine(d.iso.p(um, 0.5f, 40), d.iso.p(um, fh - 0.6f, 40), 2, kDarkTimber);
        d.detailLine(d.iso.p(um, fh - 0.6f, 40), d.iso.p(um, fh - 0.6f, 28), 0.6f, rgb("#c0a070"));
    } else if (shape == "torch") {
        d.post(um, vm, 0, 22, 1.6f, kDarkTimber);
        if (!full) return true;
        const Pt top = d.iso.p(um, vm, 24);
        // The flicker depends on the seed and the frame index, so it repeats exactly on every run.
        // Both flame ellipses use the same factor and stay in proportion; a single frame burns at
        // normal size.
        const float fl = f.count > 1 ? 0.8f + 0.4f * hashNoise(seed, f.index, 0) : 1;
        d.c.ellipse(top, 3 * fl, 5 * fl, rgb("#f08020"));
        d.c.ellipse(Pt{top.x, top.y + 1}, 1.8f * fl, 3 * fl, rgb("#ffe070"));
    } else if (shape == "pillory") {
        d.post(um, vm, 0, 18, 2, kDarkTimber);
        d.box(um - 0.25f, vm - 0.05f, um + 0.25f, vm + 0.05f, 14, 19, kTimber, kTimber, 1);
    } else if (shape == "birdhouse") {
        d.post(um, vm, 0, 22, 1.6f, kDarkTimber);
        // The box begins at 22, the top of the post, and the roof at 30, the top of the box.
        d.box(um - 0.1f, vm - 0.1f, um + 0.1f, vm + 0.1f, 22, 30, kTimber, kTimber, 1);
        d.gable(um - 0.12f, vm - 0.12f, um + 0.12f, vm + 0.12f, 30, 5, kRedRoof, kTimber, true);
    } else {
        *error = f.name + ": unknown decoration shape '" + shape + "'";
        return false;
    }
    if (full) c.outline(0.7f, 0.35f);
    return true;
}

// Paints small objects of the landscape, chosen by "shape". The mode stays Full here, so shapes
// may go straight to the canvas without a check. Each shape decides on its own outline: grass,
// flowers, water and fish have none. An unknown shape returns false with a message in error.
bool paintAmbient(const FrameSpec& f, Canvas& c, std::string* error)
{
    Draw d = drawFor(f, c);
    const std::string shape = param(f.params, "shape");
    int W, H;
    footprint(f.params, &W, &H);
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const uint32_t seed = seedOf(f.base);
    const float t = f.count > 1 ? static_cast<float>(f.index) / f.count : 0;
    if (shape == "grass") {
        for (int k = 0; k < 9; ++k) {
            const Pt p = d.iso.p(0.2f + 0.6f * hashNoise(seed, k, 1), 0.2f + 0.6f * hashNoise(seed, k, 2));
            // Adding k gives each tuft its own phase, so they do not move in step. A whole sine
            // wave over the loop joins the last frame to the first, and the foot of each blade
            // stays fixed.
            const float sway = std::sin(t * 2 * kPi + k) * 0.8f;
            c.line(p, Pt{p.x - 2 + sway, p.y - 6}, 0.9f, rgb("#4a8a2a"));
            c.line(p, Pt{p.x + 2 + sway, p.y - 7}, 0.9f, rgb("#5a9a34"));
        }
    } else if (shape == "flowers") {
        // The bloom colour comes from the seed without a frame index: one colour for the whole
        // patch and all its frames.
        const Colour bloom = Colour{0.7f + 0.3f * hashNoise(seed, 0, 1), 0.3f + 0.6f * hashNoise(seed, 0, 2),
                                    0.3f + 0.7f * hashNoise(seed, 0, 3), 1};
        for (int k = 0; k < 7; ++k) {
            const Pt p = d.iso.p(0.2f + 0.6f * hashNoise(seed, k, 1), 0.2f + 0.6f * hashNoise(seed, k, 2));
            c.line(p, Pt{p.x, p.y - 4}, 0.7f, rgb("#3a7a2a"));
            c.ellipse(Pt{p.x, p.y - 5}, 1.6f, 1.4f, bloom);
        }
    } else if (shape == "mushroom") {
        for (int k = 0; k < 3; ++k) {
            const Pt p = d.iso.p(0.3f + 0.4f * hashNoise(seed, k, 1), 0.3f + 0.4f * hashNoise(seed, k, 2));
            c.line(p, Pt{p.x, p.y - 4}, 1.6f, rgb("#f0e8d8"));
            c.ellipse(Pt{p.x, p.y - 5}, 3.2f, 2, k == 0 ? rgb("#c82a2a") : rgb("#a87a4a"));
            if (d.theme == "winter") c.ellipse(Pt{p.x, p.y - 6}, 2.6f, 1, rgb("#f4f8fc"));
        }
        c.outline(0.5f, 0.4f);
    } else if (shape == "stone") {
        rocks(d, 0.5f, 0.5f, 0.4f, kGreyStone, Colour{0, 0, 0, 0}, seed);
        c.outline(0.5f, 0.4f);
    } else if (shape == "ruin") {
        rocks(d, 0.5f, 0.5f, 0.5f, kStone, Colour{0, 0, 0, 0}, seed);
        d.box(0.25f, 0.3f, 0.45f, 0.7f, 0, 8 + 8 * hashNoise(seed, 0, 0), kStone, kGreyStone, 2);
        c.outline(0.5f, 0.4f);
    } else if (shape == "waypoint") {
        d.post(0.5f, 0.5f, 0, 20, 1.6f, kDarkTimber);
        const Pt p = d.iso.p(0.5f, 0.5f, 18);
        c.fill({Pt{p.x - 1, p.y - 2}, Pt{p.x + 12, p.y - 3}, Pt{p.x + 14, p.y + 1}, Pt{p.x + 12, p.y + 3},
                Pt{p.x - 1, p.y + 3}},
               kTimber);
        c.outline(0.5f, 0.4f);
    } else if (shape == "toilet") {
        d.box(0.3f, 0.3f, 0.7f, 0.7f, 0, 24, kTimber, kTimber, 1);
        d.gable(0.28f, 0.28f, 0.72f, 0.72f, 24, 6, kBrownRoof, kTimber, false);
        d.leftOpening(0.7f, 0.5f, 0, 0.18f, 16, kDoor);
        c.outline(0.5f, 0.4f);
    } else if (shape == "water" || shape == "ice") {
        const bool ice = shape == "ice";
        for (int k = 0; k < 4; ++k) {
            // A margin of 0.4 tiles holds the centres of the patches away from the edge. Place and
            // size do not depend on the frame index, so these patches do not move.
            const float u = 0.4f + (fw - 0.8f) * hashNoise(seed, k, 1), v = 0.4f + (fh - 0.8f) * hashNoise(seed, k, 2);
            const Pt p = d.iso.p(u, v);
            Colour col = ice ? rgb("#f0f8ff") : rgb("#2a5a8a");
            col.a = ice ? 0.8f : 0.6f;
            c.ellipse(p, 10 + 12 * hashNoise(seed, k, 3), 5 + 6 * hashNoise(seed, k, 4), col);
            if (ice) c.line(Pt{p.x - 6, p.y}, Pt{p.x + 4, p.y - 2}, 0.6f, rgb("#a8c8e0"));
        }
    } else if (shape == "fish" || shape == "duck") {
        const Pt p = d.iso.p(fw / 2, fh / 2);
        if (shape == "fish") {
            const float jump = std::sin(t * kPi);
            // Frame 0 shows the ripple alone. With four frames the fish is then 5 points left of
            // the middle and 8.5 high, in the middle at 12, and 5 points right at 8.5.
            if (f.index > 0 && jump > 0.05f) {
                c.ellipse(Pt{p.x - 10 + 20 * t, p.y - 12 * jump}, 4, 1.8f, rgb("#8ab0c8"));
            }
            Colour r = rgb("#ffffff");
            r.a = 0.5f;
            // The ripple stays where the fish leaves the water, 10 points to the left, and widens
            // through the loop.
            c.ring(Pt{p.x - 10, p.y}, 4 + 6 * t, 2 + 3 * t, 0.7f, r);
        } else {
            // The duck drifts 6 points to either side and back in one loop, facing right all the
            // while.
            const Pt q{p.x + std::sin(t * 2 * kPi) * 6, p.y};
            c.ellipse(q, 6, 3.5f, rgb("#f4f0e0"));
            c.ellipse(Pt{q.x + 4, q.y - 4}, 2.6f, 2.6f, rgb("#3a7a3a"));
            c.fill({Pt{q.x + 6, q.y - 4}, Pt{q.x + 9, q.y - 3}, Pt{q.x + 6, q.y - 2.5f}}, rgb("#f0a020"));
            c.outline(0.5f, 0.4f);
        }
    } else {
        *error = f.name + ": unknown ambient shape '" + shape + "'";
        return false;
    }
    return true;
}

}  // namespace bundleart
