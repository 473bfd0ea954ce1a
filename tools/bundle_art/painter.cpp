/*
 * Paints the bundle's pictures from names and parameters: paintFrame and paintFile choose a
 * painter by kind, which draws shapes on a Canvas in points and hands the pixels over through
 * finish. Sizes and colours come from the params, with fallbacks. Grain and scattered places come
 * from hashNoise with seeds taken from names. Lettering is stamped into finished pixels with
 * stb_truetype. The larger parts in Draw pass through wall, roof and detail, which change or drop
 * them by mode. Shapes are painted from back to front, so the order of calls decides what covers
 * what.
 */
#include "painter.h"

#include <stb/stb_truetype.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "tile_vocabulary.h"

namespace bundleart {

// A key that is present with an empty value gives the empty text; the fallback is for a missing
// key.
std::string param(const Params& p, const std::string& key, const std::string& fallback)
{
    auto it = p.find(key);
    return it == p.end() ? fallback : it->second;
}

namespace {

// Hands a finished canvas over as the frame's image.
bool finish(const Canvas& c, Image* out)
{
    *out = Image(c.width(), c.height());
    out->rgba = c.rgba8();
    return true;
}

const float kPi = 3.14159265f;

// Reads "WxH" such as "48x32": atoi stops at the 'x', so the first call gives 48 and the second,
// starting behind it, 32. A missing key or a value without 'x' leaves *w and *h alone. The
// painters rely on that: they set their default size first and ignore the result.
bool sizeParam(const Params& p, const std::string& key, int* w, int* h)
{
    const std::string s = param(p, key);
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    *w = std::atoi(s.c_str());
    *h = std::atoi(s.c_str() + x + 1);
    return *w > 0 && *h > 0;
}

Colour colourParam(const Params& p, const std::string& key, Colour fallback)
{
    auto it = p.find(key);
    return it == p.end() ? fallback : rgb(it->second);
}

// ---- ground ----

Colour groundColour(char g, int subtype, const std::string& theme)
{
    // Subtypes matter for grass and water. Winter grass has one shade for subtype 0 and one for
    // the rest, against four in summer. An unknown letter gives magenta, which is easy to spot in
    // the finished art.
    const bool w = theme == "winter";
    switch (g) {
    case 'g':
        if (w) return rgb(subtype ? "#e4ecf4" : "#eef3f8");
        switch (subtype) {
        case 1: return rgb("#4f9a3a");
        case 2: return rgb("#8bb848");
        case 3: return rgb("#6aa845");
        default: return rgb("#6fae44");
        }
    case 'e': return w ? rgb("#d8d4d0") : rgb("#a27a4e");
    case 'w':
        if (w) return subtype ? rgb("#5f8fb8") : rgb("#b8d4e8");
        return subtype ? rgb("#2f6fae") : rgb("#4a8fcb");
    case 'c': return w ? rgb("#b09088") : rgb("#b0603e");  // reddish canyon clay
    case 'r': return w ? rgb("#a8acb4") : rgb("#8a8a8e");
    default: return rgb("#ff00ff");
    }
}

// Brightness of a surface with the given normal (light from the upper left of the screen).
float lightFor(float nx, float ny, float nz)
{
    // The normal need not have unit length but must not be zero, since its length is divided by.
    // Surfaces turned away from the light get 0.6 and the brightest 1.05. Flat ground comes to
    // about 0.96, which is why callers divide by lightFor(0, 0, 1) to make it exactly 1.
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Light from -u (upper right on screen is -v... ) chosen so that left-facing slopes are lit.
    const float lx = -0.25f, ly = 0.55f, lz = 0.8f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float d = (nx * lx + ny * ly + nz * lz) / (len * ll);
    return 0.6f + 0.45f * std::max(0.f, d);
}

// Paints a ground tile of t.width by t.height cells. Those two count cells, while t.heights holds
// the elevation of each corner. draw() lays the earth skirt first and the cells over it, from the
// back corner towards the front, so that nearer ground covers farther ground.
struct TileDraw {
    Canvas& c;
    TileCorners t;
    std::string theme;
    uint32_t seed;
    float bx, by;  // bottom corner of the frame at height 0

    // Projects grid corner (i, j) at elevation h: a step along i goes 32 right and 16 down, a step
    // along j 32 left and 16 down, and one unit of h lifts by 32. In a tile of one cell the far
    // corner (0, 0) lies 32 above the bottom corner, and (1, 0) lies 32 to its right and 16 above
    // it.
    Pt node(int i, int j, float h) const
    {
        return Pt{bx + ((i - t.width) - (j - t.height)) * 32.f,
                  by - ((t.width - i) + (t.height - j)) * 16.f - h * 32.f};
    }
    // Corners are stored row by row, with one more per row than there are cells: in a tile two
    // cells wide, corner (1, 1) has index 4.
    int cornerIndex(int i, int j) const { return j * (t.width + 1) + i; }

    // The ground at a point inside cell (ci, cj) with local (fu, fv) in [0, 1]: the corner
    // whose weight wins, with a ragged border.
    Colour groundAt(int ci, int cj, float fu, float fv, float px, float py) const
    {
        // idx and wgt belong together: the four corners of the cell and their bilinear weights,
        // which sum to 1. In the middle of a cell each corner weighs 0.25, so three grass corners
        // give grass 0.75 before the noise is added.
        const int idx[4] = {cornerIndex(ci, cj), cornerIndex(ci + 1, cj), cornerIndex(ci, cj + 1),
                            cornerIndex(ci + 1, cj + 1)};
        const float wgt[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
        float best = -1;
        Colour col;
        std::map<char, float> byGround;
        for (int k = 0; k < 4; ++k) byGround[t.grounds[idx[k]]] += wgt[k];
        char g = t.grounds[idx[0]];
        // Taken per block of 3 by 3 points, so the ragged border moves in visible steps. It is
        // added for grass and subtracted for the other grounds, which pushes the border both ways.
        const float n = hashNoise(seed, static_cast<int>(px / 3), static_cast<int>(py / 3)) * 0.22f - 0.11f;
        for (const auto& kv : byGround) {
            // Water yields to land at the shore; the noise makes the border ragged.
            const float w = kv.second + (kv.first == 'w' ? -0.04f : 0.f) + (kv.first == 'g' ? n : -n);
            // The map is walked in the order of the ground letters and the test is strict, so on a
            // tie the earlier letter stays.
            if (w > best) {
                best = w;
                g = kv.first;
            }
        }
        int sub = 0;
        float subW = 0;
        // Weighs those corners of the winning ground that have a subtype other than '0'. The
        // border noise is used again in the test below, so the patch of a subtype is ragged too.
        for (int k = 0; k < 4; ++k) {
            if (t.grounds[idx[k]] == g && t.subtypes[idx[k]] != '0') subW += wgt[k];
        }
        if (subW + n > 0.5f) {
            for (int k = 0; k < 4; ++k) {
                if (t.subtypes[idx[k]] != '0') sub = t.subtypes[idx[k]] - '0';
            }
        }
        col = groundColour(g, sub, theme);
        // Texture: speckles per ground.
        const float s = hashNoise(seed ^ 0x9e37u, static_cast<int>(px * 0.7f), static_cast<int>(py * 1.2f));
        if (g == 'g')
            col = shade(col, 0.9f + 0.2f * s);
        else if (g == 'w')
            col = shade(col, (s > 0.93f && theme != "winter") ? 1.25f : 0.97f + 0.06f * s);
        else
            col = shade(col, 0.88f + 0.24f * s);
        // Blossoms on subtype 3: noise above 0.94 makes a white one and above 0.97 a yellow one.
        // They replace the shaded grass, so they keep their full colour.
        if (g == 'g' && sub == 3 && s > 0.94f && theme != "winter") col = s > 0.97f ? rgb("#f2e25a") : rgb("#f4f4f4");
        return col;
    }

    // The earth below the front edges, down to the frame's lowest height: a cliff wall
    // where the ground drops, hidden by the neighbouring tiles where it does not.
    void skirt()
    {
        const bool cliff = t.grounds.find('c') != std::string::npos;
        const Colour wall = shade(groundColour(cliff ? 'c' : 'e', 0, theme), 0.85f);
        // Draws one piece of wall from the ground line between two corners down to height 0. A
        // piece with both ends at or below 0 has no visible wall and is skipped; with one end
        // raised, it narrows to a point at the other.
        auto face = [&](int i0, int j0, int i1, int j1, float light) {
            const float h0 = t.heights[cornerIndex(i0, j0)], h1 = t.heights[cornerIndex(i1, j1)];
            if (h0 <= 0 && h1 <= 0) return;
            const Pt a = node(i0, j0, h0), b = node(i1, j1, h1), b0 = node(i1, j1, 0), a0 = node(i0, j0, 0);
            c.fill({a, b, b0, a0}, [&](float x, float y) {
                // The 1000 keeps the sum positive for points left of or above the origin.
                // std::fmod keeps the sign of its first argument, and a negative remainder would
                // pass the test against 1.2 everywhere and darken the whole area. Other patterns
                // below use the same offset.
                const float band = std::fmod(y + x * 0.25f + 1000, 6.f);
                const float n = hashNoise(seed ^ 0x51u, static_cast<int>(x / 2), static_cast<int>(y / 2));
                return shade(wall, light * (band < 1.2f ? 0.78f : 0.95f + 0.1f * n));
            });
        };
        // The two edges that face the viewer: along j = t.height on the left in full light, then
        // along i = t.width on the right, darker.
        for (int i = 0; i < t.width; ++i) face(i, t.height, i + 1, t.height, 1.0f);
        for (int j = 0; j < t.height; ++j) face(t.width, j, t.width, j + 1, 0.72f);
    }

    void draw()
    {
        skirt();
        for (int cj = 0; cj < t.height; ++cj) {
            for (int ci = 0; ci < t.width; ++ci) {
                // Two triangles split along the top-bottom diagonal.
                const float h00 = t.heights[cornerIndex(ci, cj)];
                const float h10 = t.heights[cornerIndex(ci + 1, cj)];
                const float h01 = t.heights[cornerIndex(ci, cj + 1)];
                const float h11 = t.heights[cornerIndex(ci + 1, cj + 1)];
                triangle(ci, cj, {0, 0, h00}, {1, 0, h10}, {1, 1, h11});
                triangle(ci, cj, {0, 0, h00}, {1, 1, h11}, {0, 1, h01});
            }
        }
    }

    // A triangle corner inside one cell. u and v are exactly 0 or 1, so casting them to int in
    // triangle() gives the grid corner; h is its elevation.
    struct V {
        float u, v, h;
    };
    void triangle(int ci, int cj, V a, V b, V d)
    {
        const Pt pa = node(ci + static_cast<int>(a.u), cj + static_cast<int>(a.v), a.h);
        const Pt pb = node(ci + static_cast<int>(b.u), cj + static_cast<int>(b.v), b.h);
        const Pt pd = node(ci + static_cast<int>(d.u), cj + static_cast<int>(d.v), d.h);
        // Normal of the triangle in (u, v, h) space with a height step of one tile edge.
        const float e1[3] = {b.u - a.u, b.v - a.v, (b.h - a.h) * 0.7f};
        const float e2[3] = {d.u - a.u, d.v - a.v, (d.h - a.h) * 0.7f};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // Turned upwards if needed, so the shading does not depend on the order in which the
        // corners are given.
        if (n[2] < 0) {
            n[0] = -n[0];
            n[1] = -n[1];
            n[2] = -n[2];
        }
        // StreetDraw::groundLight arrives at the same vector by a shorter way, so that a street
        // matches the slope it lies on. Dividing by the light of flat ground lets level tiles keep
        // their colour.
        const float light = lightFor(-n[0], n[1], n[2]) / lightFor(0, 0, 1);
        // Rock is shown where this triangle slopes and the tile has more than one kind of ground.
        // A slope of grass alone stays grass.
        const bool steep = std::fabs(b.h - a.h) + std::fabs(d.h - a.h) > 0 && [&] {
            std::set<char> g;
            for (char k : t.grounds) g.insert(k);
            return g.size() > 1;
        }();
        const float det = (pb.x - pa.x) * (pd.y - pa.y) - (pd.x - pa.x) * (pb.y - pa.y);
        // Each triangle bleeds half a pixel outwards, so neighbouring tiles (and the two
        // halves of one) meet without a see-through seam.
        const Pt mid{(pa.x + pb.x + pd.x) / 3, (pa.y + pb.y + pd.y) / 3};
        // Moves a corner away from the triangle's middle by 0.7 of a pixel, expressed in points:
        // 0.35 points at scale 2. Dividing by the distance makes the step equally long for near
        // and far corners.
        auto bleed = [&](Pt p) {
            const float dx = p.x - mid.x, dy = p.y - mid.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float grow = len > 0 ? 0.7f / c.scale() / len : 0;
            return Pt{p.x + dx * grow, p.y + dy * grow};
        };
        c.fill({bleed(pa), bleed(pb), bleed(pd)}, [&](float x, float y) {
            float l1 = 0, l2 = 0;
            // l1 and l2 are the weights of corners b and d at this point, found as ratios of
            // areas; det is twice the signed area of the triangle. A triangle without area keeps
            // both at 0 and takes the values of corner a.
            if (std::fabs(det) > 1e-6f) {
                l1 = ((x - pa.x) * (pd.y - pa.y) - (pd.x - pa.x) * (y - pa.y)) / det;
                l2 = ((pb.x - pa.x) * (y - pa.y) - (x - pa.x) * (pb.y - pa.y)) / det;
            }
            // The widened rim lies outside the triangle, where the weights leave their range, so
            // the local position is clamped to the cell before the ground is looked up.
            const float fu = std::min(1.f, std::max(0.f, a.u + (b.u - a.u) * l1 + (d.u - a.u) * l2));
            const float fv = std::min(1.f, std::max(0.f, a.v + (b.v - a.v) * l1 + (d.v - a.v) * l2));
            Colour col = groundAt(ci, cj, fu, fv, x, y);
            if (steep) {
                // A cliff face: rock strata.
                const float band = std::fmod(y + x * 0.3f, 6.f);
                col = shade(groundColour('c', 0, theme), band < 1.2f ? 0.75f : 1.f);
            }
            return shade(col, light);
        });
    }
};

// A street or bridge piece of one tile: the way from the centre towards each connected
// direction, lying on the tile's ground (a street up a slope climbs with it). A bridge deck
// stands above water and comes down to the land at an edge or corner without water.
struct StreetDraw {
    Canvas& c;
    TileCorners t;
    std::string theme;
    uint32_t seed;
    float bx, by;  // bottom corner of the frame at height 0

    // Step towards neighbour d, counted around the tile: even numbers lead over the corners (0
    // north, 2 west, 4 south, 6 east) and odd ones over the edges between them. Bit d of t.mask
    // says whether the way goes there, so the two tables and the mask must keep one order.
    static constexpr int kDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    static constexpr int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    // Corners in name order: north (0, 0), east (1, 0), west (0, 1), south (1, 1).
    float hN() const { return t.heights[0]; }
    float hE() const { return t.heights[1]; }
    float hW() const { return t.heights[2]; }
    float hS() const { return t.heights[3]; }

    // The ground's height at (u, v), on the two triangles the ground tile is drawn as (split
    // from north to south).
    float groundHeight(float u, float v) const
    {
        // Each branch is the plane through three corners, and on the line u = v both give the same
        // height. With only the south corner raised to 1, the centre (0.5, 0.5) lies at 0.5. Ways
        // end slightly outside the tile, where the plane simply continues.
        if (u >= v) return hN() + (hE() - hN()) * u + (hS() - hE()) * v;
        return hN() + (hW() - hN()) * v + (hS() - hW()) * u;
    }
    // The light on the ground at (u, v) against flat ground, as the ground tile shades it.
    float groundLight(float u, float v) const
    {
        // Normal of the triangle in (u, v, h) space, a height step 0.7 of a tile edge.
        const float du = (u >= v ? hE() - hN() : hS() - hW()) * 0.7f;
        // du and dv are the slopes of the triangle that holds (u, v), chosen by the same test as
        // in groundHeight. The signs and the factor 0.7 must agree with TileDraw::triangle, or a
        // street would be lighter or darker than the ground around it.
        const float dv = (u >= v ? hS() - hE() : hW() - hN()) * 0.7f;
        return lightFor(du, -dv, 1) / lightFor(0, 0, 1);
    }
    // A point z points above the ground at (u, v).
    Pt at(float u, float v, float z) const
    {
        // The projection of TileDraw::node for a tile of one cell, with z added in points and not
        // in elevation units: z = 5 is 5 points up, while a ground height of 1 is 32.
        return Pt{bx + ((u - 1) - (v - 1)) * 32.f, by - ((1 - u) + (1 - v)) * 16.f - groundHeight(u, v) * 32.f - z};
    }
    // The four corners of the band from (u0, v0) to (u1, v1), `half` to each side, z0 and z1
    // above the ground at its ends.
    std::vector<Pt> band(float u0, float v0, float u1, float v1, float half, float z0, float z1) const
    {
        // (pu, pv) is square to the way and scaled to `half`. The two ends must differ, because
        // the length is divided by. The corners come out as start and end of one side, then end
        // and start of the other; bridge() depends on that order for its rails.
        float pu = -(v1 - v0), pv = u1 - u0;
        const float len = std::sqrt(pu * pu + pv * pv);
        pu = pu / len * half;
        pv = pv / len * half;
        return {at(u0 + pu, v0 + pv, z0), at(u1 + pu, v1 + pv, z1), at(u1 - pu, v1 - pv, z1), at(u0 - pu, v0 - pv, z0)};
    }
    // A disc of radius r around the tile's centre, on the ground.
    std::vector<Pt> disc(float r, float z) const
    {
        // Each of the 32 corners is set on the ground by itself, so the disc bends with the slope
        // under it.
        std::vector<Pt> out;
        for (int i = 0; i < 32; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / 32;
            out.push_back(at(0.5f + r * std::cos(a), 0.5f + r * std::sin(a), z));
        }
        return out;
    }
    // Where the way towards d leaves the tile: the middle of an edge or a corner, and a hair
    // beyond, so that the pieces of two tiles meet without a see-through seam.
    float endU(int d) const { return 0.5f + kDx[d] * 0.51f; }
    // For d = 5 the way ends at (1.01, 0.5), past the middle of an edge, and for d = 4 at (1.01,
    // 1.01), past the south corner.
    float endV(int d) const { return 0.5f + kDy[d] * 0.51f; }
    // Whether the nodes where the way towards d leaves the tile are all land.
    bool landAt(int d) const
    {
        const float u = endU(d), v = endV(d);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                // An edge exit touches the two corners at its ends and a corner exit just one. For
                // d = 1 the way leaves at (-0.01, 0.5): corners (0, 0) and (0, 1) are within 0.75
                // on both axes, while the other two are 1.01 away along u. One water corner among
                // those touched is enough to keep the deck up.
                const bool touches =
                    std::fabs(u - static_cast<float>(i)) < 0.75f && std::fabs(v - static_cast<float>(j)) < 0.75f;
                if (touches && t.grounds[static_cast<size_t>(j * 2 + i)] == 'w') return false;
            }
        }
        return true;
    }

    void draw()
    {
        if (t.kind == "bridge")
            bridge();
        else
            street();
    }

    void street()
    {
        const bool stone = t.street == 's';
        const Colour road =
            theme == "winter" ? (stone ? rgb("#b8b8c0") : rgb("#c8b8a4")) : (stone ? rgb("#a9a9a4") : rgb("#b08a5a"));
        const Colour edge = shade(road, 0.7f);
        const float half = stone ? 0.21f : 0.19f;
        // The way takes the light of the ground under it (a slope facing the light is lighter).
        auto armLight = [&](int d) { return groundLight((0.5f + endU(d)) / 2, (0.5f + endV(d)) / 2); };
        const float centreLight = groundLight(0.5f, 0.5f);
        // The edges of the arms come first and their surfaces in a second loop. In a single loop
        // the dark edge of a later arm would lie across the surface of an earlier one near the
        // centre. Without a bit in the mask nothing is drawn.
        for (int d = 0; d < 8; ++d) {
            if (!(t.mask & (1u << d))) continue;
            c.fill(band(0.5f, 0.5f, endU(d), endV(d), half * 1.15f, 0, 0), shade(edge, armLight(d)));
            // The disc rounds the joint where arms meet, and the end of a street that has a single
            // arm.
            c.fill(disc(half * 1.15f, 0), shade(edge, centreLight));
        }
        // Stone: set blocks with joints; dirt: speckled.
        auto surface = [&](float light) {
            // `light` is copied into the inner function because it is a parameter of the outer
            // one, which has returned by the time the shader runs. What is captured by reference
            // belongs to street() or the object and outlives the call of fill.
            return [&, light](float x, float y) {
                if (stone) {
                    // x + 2y and x - 2y are constant along the two directions of the tile edges,
                    // which rise one point for two across, so the blocks line up with the grid.
                    // Blocks are 5 units long on both axes, 0.7 of which is the joint.
                    const int cx = static_cast<int>(std::floor((x + 2 * y) / 5)),
                              cy = static_cast<int>(std::floor((x - 2 * y) / 5));
                    const float n = hashNoise(seed, cx, cy);
                    const bool joint =
                        std::fmod(std::fabs(x + 2 * y), 5.f) < 0.7f || std::fmod(std::fabs(x - 2 * y), 5.f) < 0.7f;
                    return shade(road, light * (joint ? 0.72f : 0.92f + 0.16f * n));
                }
                const float n = hashNoise(seed, static_cast<int>(x), static_cast<int>(y));
                return shade(road, light * (0.9f + 0.2f * n));
            };
        };
        for (int d = 0; d < 8; ++d) {
            if (!(t.mask & (1u << d))) continue;
            c.fill(band(0.5f, 0.5f, endU(d), endV(d), half, 0, 0), surface(armLight(d)));
            c.fill(disc(half, 0), surface(centreLight));
        }
    }

    void bridge()
    {
        const bool stone = t.street == 's';
        const Colour wood = stone ? rgb("#9a968e") : rgb("#8a5a32");
        const float half = stone ? 0.21f : 0.19f;
        const float deck = 6.f;
        for (int d = 0; d < 8; ++d) {
            if (!(t.mask & (1u << d))) continue;
            const float eu = endU(d), ev = endV(d);
            // The deck comes down to the land where the way leaves over land.
            const float z1 = landAt(d) ? 0.f : deck;
            // Height of the deck at the share s of the way out, falling evenly from 6 at the
            // centre to z1. Where the way reaches land, the piers at 0.25 and 0.75 are 4.5 and 1.5
            // points high; over water both are 6.
            auto deckAt = [&](float s) { return deck + (z1 - deck) * s; };
            // Piers under the deck, from the ground up.
            for (float s : {0.25f, 0.75f}) {
                const float z = deckAt(s);
                // A pier is a flat panel set across the way, a little narrower than the deck. It
                // is painted before the deck, which then covers its top.
                const float u = 0.5f + (eu - 0.5f) * s, v = 0.5f + (ev - 0.5f) * s;
                float pu = -(ev - 0.5f), pv = eu - 0.5f;
                const float len = std::sqrt(pu * pu + pv * pv);
                pu = pu / len * half * 0.8f;
                pv = pv / len * half * 0.8f;
                c.fill({at(u + pu, v + pv, 0), at(u - pu, v - pv, 0), at(u - pu, v - pv, z), at(u + pu, v + pv, z)},
                       shade(wood, 0.6f));
            }
            c.fill(band(0.5f, 0.5f, eu, ev, half * 1.1f, deck, z1), shade(wood, 0.8f));
            c.fill(band(0.5f, 0.5f, eu, ev, half, deck, z1), [&](float x, float y) {
                const float stripe = std::fmod(x * 0.5f + y, stone ? 5.f : 3.f);
                return shade(stone ? wood : rgb("#a8744a"), stripe < 0.8f ? 0.7f : 1.f);
            });
            // The rails run 5 points above the deck. In the order band() returns, corners 0 to 1
            // and 3 to 2 are the long sides; the short ends get no rail, so the way stays open to
            // the next tile.
            const std::vector<Pt> rim = band(0.5f, 0.5f, eu, ev, half * 1.1f, deck + 5, z1 + 5);
            c.line(rim[0], rim[1], 1.2f, shade(wood, 0.55f));
            c.line(rim[3], rim[2], 1.2f, shade(wood, 0.55f));
        }
    }
};

bool paintTile(const FrameSpec& f, int scale, Image* out, std::string* error)
{
    TileCorners t;
    const std::string base = f.base;
    if (!decodeTileName(base, &t)) {
        *error = "cannot decode tile name '" + base + "'";
        return false;
    }
    // The canvas holds the flat tile plus its highest elevation: a single flat cell is 64 by 32
    // points, and one with a corner at height 1 is 64 by 64.
    const float maxH = *std::max_element(t.heights.begin(), t.heights.end());
    const int w = (t.width + t.height) * 32;
    const int h = (t.width + t.height) * 16 + static_cast<int>(std::ceil(maxH * 32));
    Canvas c(w, h, scale);
    // The bottom corner is off centre when the sides differ. A tile two cells wide and one high is
    // 96 points across and has its bottom corner at 48 + 16 = 64, which puts the left corner at 0
    // and the right one at 96.
    TileDraw td{c, t, f.theme, seedOf(f.name), w / 2.f + (t.width - t.height) * 16.f, static_cast<float>(h)};
    if (t.kind == "tile") {
        td.draw();
    } else if (t.width == 1 && t.height == 1) {
        // Uses the corner position worked out for a ground tile, so a street frame and a ground
        // frame with the same heights have the same size and fit over each other.
        StreetDraw{c, t, f.theme, seedOf(f.name), td.bx, td.by}.draw();
    } else {
        *error = "street and bridge pieces are one tile";
        return false;
    }
    return finish(c, out);
}

// ---- units ----

struct SkinLook {
    Colour shirt, trousers, hat, skin;
    std::string tool;  // "", "axe", "hammer", "sickle", "bow", "saw", "bucket", "basket", "bag", "staff"
    bool dress = false;
    bool animal = false;
};

// Starts from neutral clothes without a tool and overrides them by name, so an unknown skin can
// still be drawn. For animals `shirt` is the colour of the coat, and with `dress` set `trousers`
// is the colour of the skirt. A skin that begins with "female" but is neither 01 nor 02 gets the
// third dress colour.
SkinLook skinLook(const std::string& skin)
{
    SkinLook s{rgb("#7a8a9a"), rgb("#4a3a2a"), rgb("#6a4a2a"), rgb("#f0c8a0"), "", false, false};
    if (skin == "townie") {
        s.shirt = rgb("#5a7ab0");
        s.hat = rgb("#8a6a3a");
    } else if (skin == "craftsman") {
        s.shirt = rgb("#8a4a2a");
        s.hat = rgb("#3a3a3a");
        s.tool = "hammer";
    } else if (skin == "miller") {
        s.shirt = rgb("#ecebe4");
        s.trousers = rgb("#8a8070");
        s.hat = rgb("#f4f4f0");
        s.tool = "bag";
    } else if (skin == "farmer") {
        s.shirt = rgb("#a8b040");
        s.hat = rgb("#e0c060");
        s.tool = "sickle";
    } else if (skin == "juicer") {
        s.shirt = rgb("#8a3a8a");
        s.hat = rgb("#5a2a5a");
        s.tool = "basket";
    } else if (skin == "hunter") {
        s.shirt = rgb("#3a6a2a");
        s.hat = rgb("#2a4a1a");
        s.tool = "bow";
    } else if (skin == "lumberjack") {
        s.shirt = rgb("#b03a2a");
        s.hat = rgb("#5a2a1a");
        s.tool = "axe";
    } else if (skin == "carpenter") {
        s.shirt = rgb("#c08a3a");
        s.hat = rgb("#7a5a2a");
        s.tool = "saw";
    } else if (skin == "collector") {
        s.shirt = rgb("#3a3a6a");
        s.hat = rgb("#c0a030");
        s.tool = "bag";
    } else if (skin == "sheriff") {
        s.shirt = rgb("#2a3a6a");
        s.hat = rgb("#1a1a2a");
        s.tool = "staff";
    } else if (skin == "builder") {
        s.shirt = rgb("#d08030");
        s.hat = rgb("#d0d0d0");
        s.tool = "hammer";
    } else if (skin == "fisher") {
        s.shirt = rgb("#2a7a8a");
        s.hat = rgb("#d8c890");
        s.tool = "staff";
    } else if (skin == "merchant") {
        s.shirt = rgb("#b02a5a");
        s.hat = rgb("#e0b020");
        s.tool = "bag";
    } else if (skin.rfind("female", 0) == 0) {
        s.dress = true;
        s.shirt = skin == "female_01" ? rgb("#c05a7a") : skin == "female_02" ? rgb("#5aa07a") : rgb("#b07ab0");
        s.trousers = shade(s.shirt, 0.75f);
        s.hat = rgb("#f0e8d8");
        s.tool = "bucket";
    } else if (skin == "deer" || skin == "bunny" || skin == "cat" || skin == "dog") {
        s.animal = true;
        s.shirt = skin == "deer"    ? rgb("#a06a3a")
                  : skin == "bunny" ? rgb("#b0a090")
                  : skin == "cat"   ? rgb("#5a5a5a")
                                    : rgb("#c09060");
    }
    return s;
}

// Tools are laid out around the hand at (0, 0), with a handle going up to y = -9, and turned about
// it by `swing` in radians. As y runs downwards, a positive swing tips the head to the right. A
// name not listed draws nothing.
void drawTool(Canvas& c, const std::string& tool, Pt hand, float swing, Colour wood)
{
    const Colour metal = rgb("#c8ccd4");
    const float ca = std::cos(swing), sa = std::sin(swing);
    auto rot = [&](float x, float y) { return Pt{hand.x + x * ca - y * sa, hand.y + x * sa + y * ca}; };
    if (tool == "axe" || tool == "hammer" || tool == "sickle" || tool == "staff" || tool == "saw") {
        c.line(rot(0, 2), rot(0, -9), 1.3f, wood);
        if (tool == "axe") c.fill({rot(0, -9), rot(3.5f, -10), rot(3.5f, -6), rot(0, -7)}, metal);
        if (tool == "hammer")
            c.fill({rot(-2.5f, -10), rot(2.5f, -10), rot(2.5f, -7.5f), rot(-2.5f, -7.5f)}, shade(metal, 0.7f));
        if (tool == "sickle") c.ring(rot(2.5f, -9), 2.5f, 2.5f, 0.9f, metal);
        if (tool == "saw") c.fill({rot(0, -2), rot(5, -2), rot(5, -8), rot(0, -9)}, metal);
        if (tool == "staff") c.line(rot(0, -9), rot(6, -12), 0.6f, rgb("#303030"));
    } else if (tool == "bow") {
        c.ring(rot(1, -4), 2.5f, 6, 0.9f, wood);
    } else if (tool == "bucket") {
        c.fill({rot(-2, 1), rot(2, 1), rot(1.5f, 4), rot(-1.5f, 4)}, rgb("#8a6a4a"));
    } else if (tool == "basket") {
        c.ellipse(rot(0, 2.5f), 3, 2, rgb("#b08a4a"));
        c.ellipse(rot(0, 1.5f), 2, 0.8f, rgb("#6a2a6a"));
    } else if (tool == "bag") {
        c.ellipse(rot(0, 2.5f), 2.6f, 3, rgb("#d0c0a0"));
    }
}

bool paintUnit(const FrameSpec& f, int scale, Image* out)
{
    const std::string skin = param(f.params, "skin");
    const std::string word = param(f.params, "word", "stand");
    const int dir = std::atoi(param(f.params, "dir", "0").c_str());
    const SkinLook look = skinLook(skin);
    Canvas c(32, 48, scale);
    // One full turn spread over the frames, without its end: four frames stand at 0, a quarter, a
    // half and three quarters. The step after the last frame is the first again, so a walk loops
    // without a doubled picture.
    const float phase = f.count > 1 ? 2 * kPi * f.index / f.count : 0;
    const bool walking = word == "walk" || word == "carry";
    // Direction 0 faces up the screen, 2 left, 4 down; 1 and 3 in between.
    const float face = dir == 2 ? -1.f : dir == 1 || dir == 3 ? -0.6f : 0.f;
    // Directions 0 and 1 show the back, so the eyes are left out below. A number outside 0 to 3 is
    // drawn facing the viewer, without a sideways shift.
    const bool back = dir == 0 || dir == 1;
    const float cx = 16, feet = 46;
    // The sine is taken without its sign, so the body rises twice in a cycle, once for each step.
    const float bob = walking ? std::fabs(std::sin(phase)) * 1.2f : 0;
    if (look.animal) {
        const bool small = skin == "bunny" || skin == "cat";
        const float len = small ? 6 : skin == "dog" ? 8 : 11, hgt = small ? 4 : skin == "dog" ? 6 : 10;
        const float legs = small ? 2.5f : 7;
        // Dying ("die"): the animal sinks onto its side over the frames, legs stretched out.
        const bool dying = word == "die";
        // Unlike `phase` this reaches exactly 1 in the last frame, so the animation ends with the
        // animal down, and a single dying frame shows that end state. For a dog the body sinks
        // from y = 39 to 43.5, while the ground line stays at 46.
        const float t = dying ? (f.count > 1 ? static_cast<float>(f.index) / (f.count - 1) : 1.f) : 0.f;
        const float standY = feet - legs - bob;
        const float by = standY + (feet - 2.5f - standY) * t;
        const float legEnd = dying ? by + legs * (1 - t) + 1.5f * t : feet;
        const float legOut = 7 * t;
        const float sway = walking ? std::sin(phase) * 2 : 0;
        const Colour body = look.shirt;
        // Two pairs of legs, mirrored by k. Walking moves the two legs of a pair in opposite
        // directions; dying shifts the feet sideways by legOut while the tops stay at the body.
        for (int k = -1; k <= 1; k += 2) {
            c.line(Pt{cx + k * len * 0.6f + sway * k + legOut, legEnd}, Pt{cx + k * len * 0.6f, by}, 1.4f,
                   shade(body, 0.6f));
            c.line(Pt{cx + k * len * 0.4f - sway * k + legOut, legEnd}, Pt{cx + k * len * 0.4f, by}, 1.4f,
                   shade(body, 0.75f));
        }
        c.ellipse(Pt{cx, by - hgt * 0.4f * (1 - 0.4f * t)}, len, hgt * 0.6f * (1 - 0.3f * t), body);
        // Seen from behind the head is on the right, otherwise on the left. It sits closer to the
        // body when the animal faces straight up or down the screen.
        const float hx = cx + (back ? len * 0.8f : -len * 0.8f) * (face == 0 ? 0.6f : 1) * (1 + 0.3f * t);
        const float hy = by - hgt * 0.9f * (1 - 0.8f * t);
        c.ellipse(Pt{hx, hy}, small ? 3 : 3.5f, small ? 3 : 3, shade(body, 1.1f));
        if (skin == "deer") {
            const float antler = hgt * 0.7f * (1 - 0.5f * t);
            c.line(Pt{hx, hy - hgt * 0.2f}, Pt{hx - 3 - 2 * t, hy - hgt * 0.2f - antler}, 0.9f, rgb("#e0d0b0"));
            c.line(Pt{hx, hy - hgt * 0.2f}, Pt{hx + 3, hy - hgt * 0.2f - antler}, 0.9f, rgb("#e0d0b0"));
        }
        if (skin == "bunny") {
            c.ellipse(Pt{hx - 1, by - hgt * 1.6f}, 0.9f, 2.5f, shade(body, 1.1f));
            c.ellipse(Pt{hx + 1, by - hgt * 1.6f}, 0.9f, 2.5f, shade(body, 1.1f));
        }
        c.outline(0.6f, 0.35f);
    } else {
        const float legSwing = walking ? std::sin(phase) * 3 : 0;
        // The figure is stacked upwards from the feet: 10 for the legs, 10 for the body and the
        // head's centre 4 above the shoulders, at y = 22 without bob. The feet keep their height
        // while hip and shoulders take the bob.
        const float hip = feet - 10 - bob;
        const float shoulder = hip - 10;
        // Legs.
        if (!look.dress) {
            c.line(Pt{cx - 2 + legSwing, feet}, Pt{cx - 1.5f, hip}, 2.4f, look.trousers);
            c.line(Pt{cx + 2 - legSwing, feet}, Pt{cx + 1.5f, hip}, 2.4f, shade(look.trousers, 0.8f));
        } else {
            c.fill({Pt{cx - 5, feet - 1}, Pt{cx + 5, feet - 1}, Pt{cx + 3, shoulder + 3}, Pt{cx - 3, shoulder + 3}},
                   look.trousers);
        }
        // Body (lit from the left).
        c.fill({Pt{cx - 4, hip + 1}, Pt{cx + 4, hip + 1}, Pt{cx + 4, shoulder}, Pt{cx - 4, shoulder}},
               [&](float x, float) { return shade(look.shirt, x < cx ? 1.08f : 0.85f); });
        // Arms: work and pickup move them.
        float armSwing = walking ? -legSwing * 0.8f : 0;
        // Each word sets the swing of the right arm. A negative swing moves that hand inwards
        // without lowering it, because handR uses the larger of 0 and the swing for its height;
        // complaining lifts the left hand by about 12 instead.
        if (word == "work") armSwing = std::sin(phase) * 4;
        if (word == "pickup") armSwing = 3 + std::sin(phase) * 2;
        if (word == "complain") armSwing = -5 + std::sin(phase * 2) * 2;
        Pt handL{cx - 5 + face, hip - 1 + (word == "complain" ? -12 + std::sin(phase * 2) * 2 : 0)};
        Pt handR{cx + 5 + face + armSwing * 0.3f, hip - 1 - std::max(0.f, armSwing)};
        // Replaces both hand positions, so it has to stand after the swings above and before the
        // arms are drawn to the hands.
        if (word == "carry") {
            // Both hands hold the load in front of the chest.
            handL = Pt{cx - 3 + face, shoulder + 5};
            handR = Pt{cx + 3 + face, shoulder + 5};
        }
        c.line(Pt{cx - 4, shoulder + 1}, handL, 1.8f, shade(look.shirt, 0.9f));
        c.line(Pt{cx + 4, shoulder + 1}, handR, 1.8f, shade(look.shirt, 0.8f));
        // Head and hat.
        const Pt head{cx + face * 1.5f, shoulder - 4};
        c.ellipse(head, 3.6f, 3.8f, look.skin);
        if (!back) {
            c.ellipse(Pt{head.x - 1.3f + face, head.y - 0.4f}, 0.55f, 0.7f, rgb("#2a2020"));
            c.ellipse(Pt{head.x + 1.3f + face, head.y - 0.4f}, 0.55f, 0.7f, rgb("#2a2020"));
        }
        if (look.dress)
            c.ellipse(Pt{head.x, head.y - 2.2f}, 4.2f, 2.4f, look.hat);
        else
            c.fill({Pt{head.x - 5, head.y - 2}, Pt{head.x + 5, head.y - 2}, Pt{head.x + 2.8f, head.y - 6},
                    Pt{head.x - 2.8f, head.y - 6}},
                   look.hat);
        // The tool is left out while carrying, since both hands are on the load. At work it swings
        // by up to 0.9 radians either way with the frames; otherwise it leans by a fixed 0.2.
        if (!look.tool.empty() && word != "carry") {
            drawTool(c, look.tool, handR, word == "work" ? std::sin(phase) * 0.9f : 0.2f, rgb("#7a5a3a"));
        }
        if (word == "complain") c.ellipse(Pt{head.x + 5, head.y - 8}, 2.5f, 2, rgb("#e03a2a"));
        c.outline(0.6f, 0.35f);
    }
    return finish(c, out);
}

// ---- goods ----

// The look of a resource (icons and carried goods).
void drawGood(Canvas& c, const std::string& res, Pt centre, float size, uint32_t seed)
{
    // Shapes are given in units of a sixteenth of `size` around the centre, roughly -8 to 8 on
    // each axis, and the three helpers scale them. `seed` matters only for a resource that has no
    // picture of its own.
    const float s = size / 16;
    auto P = [&](float x, float y) { return Pt{centre.x + x * s, centre.y + y * s}; };
    auto E = [&](float x, float y, float rx, float ry, Colour col) { c.ellipse(P(x, y), rx * s, ry * s, col); };
    auto R = [&](float x0, float y0, float x1, float y1, Colour col) {
        c.fill({P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}, col);
    };
    if (res == "wood") {
        for (int k = 0; k < 3; ++k) {
            const float y = 3 - k * 4.f;
            R(-7, y - 2, 6, y + 2, rgb("#8a5a2a"));
            E(6, y, 2, 2, rgb("#d8b078"));
        }
    } else if (res == "planks") {
        for (int k = 0; k < 3; ++k) R(-7, 3 - k * 3.f, 7, 5 - k * 3.f, shade(rgb("#d0a060"), 1 - 0.08f * k));
    } else if (res == "stone") {
        E(-3, 2, 5, 4, rgb("#9a9a9a"));
        E(3, 3, 4, 3, rgb("#8a8a8e"));
        E(0, -2, 4, 3, rgb("#b0b0b4"));
    } else if (res == "iron" || res == "gold") {
        const Colour m = res == "iron" ? rgb("#8a94a4") : rgb("#f0c030");
        c.fill({P(-7, 4), P(7, 4), P(5, -2), P(-5, -2)}, m);
        c.fill({P(-5, -2), P(5, -2), P(3, -4), P(-3, -4)}, shade(m, 1.3f));
    } else if (res == "tools") {
        c.line(P(-6, 6), P(5, -5), 2 * s, rgb("#7a5a3a"));
        R(2, -8, 8, -4, rgb("#9aa4b4"));
    } else if (res == "fabric" || res == "cloths") {
        const Colour f = res == "fabric" ? rgb("#e0d8c0") : rgb("#c03a4a");
        c.fill({P(-7, 5), P(7, 5), P(7, -3), P(-7, -3)}, f);
        E(-7, 1, 2, 4, shade(f, 0.8f));
        if (res == "cloths") R(-7, 0, 7, 1.5f, rgb("#f0d040"));
    } else if (res == "ore" || res == "coal" || res == "nuggets") {
        const Colour m = res == "ore" ? rgb("#8a5a4a") : res == "coal" ? rgb("#2a2a2e") : rgb("#d8b030");
        E(-3, 2, 4, 3.5f, m);
        E(3, 3, 3.5f, 3, shade(m, 0.85f));
        E(0, -2, 3.5f, 3, shade(m, 1.15f));
        if (res == "ore") E(0, -2, 1, 1, rgb("#d07a3a"));
    } else if (res == "water") {
        c.fill({P(0, -8), P(5, 1), P(0, 6), P(-5, 1)}, rgb("#4a9ae0"));
        E(0, 2, 5, 4.5f, rgb("#4a9ae0"));
        E(-2, 1, 1.2f, 2, rgb("#b0e0ff"));
    } else if (res == "corn") {
        for (int k = -1; k <= 1; ++k) {
            c.line(P(k * 3.f, 7), P(k * 4.f, -7), 1 * s, rgb("#b0902a"));
            E(k * 4.f, -5, 1.6f, 3, rgb("#f0c840"));
        }
    } else if (res == "flour") {
        E(0, 2, 6, 6, rgb("#f0ece0"));
        R(-2, -6, 2, -3, rgb("#c0b8a0"));
    } else if (res == "bread") {
        E(0, 1, 7, 4.5f, rgb("#c8802a"));
        for (int k = -1; k <= 1; ++k) c.line(P(k * 3.f - 1, -1), P(k * 3.f + 1, 3), 0.8f * s, rgb("#f0c070"));
    } else if (res == "fish") {
        E(-1, 0, 6, 3, rgb("#8ab0c8"));
        c.fill({P(4, 0), P(8, -3), P(8, 3)}, rgb("#6a90a8"));
        E(-4, -1, 0.8f, 0.8f, rgb("#202020"));
    } else if (res == "wool") {
        // Five tufts: k % 3 is the column and k / 3 the row, so three lie in the upper row and two
        // in the lower.
        for (int k = 0; k < 5; ++k) E(-4 + (k % 3) * 4.f, (k / 3) * 4.f - 2, 3.5f, 3, rgb("#f4f0e8"));
    } else if (res == "grapes") {
        for (int k = 0; k < 6; ++k)
            E(-3 + (k % 3) * 3.f, -3 + (k / 3) * 3.f + (k % 3 == 1 ? 1.5f : 0), 1.9f, 1.9f, rgb("#6a2a8a"));
        E(0, 5, 1.8f, 1.8f, rgb("#6a2a8a"));
    } else if (res == "juice") {
        R(-3, -2, 3, 7, rgb("#7a2a6a"));
        R(-1, -7, 1, -2, rgb("#5a8a4a"));
    } else if (res == "jewelry") {
        c.ring(P(0, 2), 5 * s, 4 * s, 1.4f * s, rgb("#f0c030"));
        c.fill({P(0, -7), P(3, -3), P(0, 0), P(-3, -3)}, rgb("#40c0e0"));
    } else if (res == "meat") {
        E(-1, 1, 6, 4.5f, rgb("#c04a3a"));
        c.line(P(4, 3), P(8, 6), 1.6f * s, rgb("#f0e8d8"));
    } else if (res == "coins") {
        E(-2, 2, 5, 2.5f, rgb("#b8902a"));
        E(-2, 0, 5, 2.5f, rgb("#f0c840"));
        E(2, -3, 5, 2.5f, rgb("#f8d860"));
    } else if (res == "prestige") {
        // Ten corners, 36 degrees apart and starting straight up, alternate between radius 7.5 and
        // 3.2, which makes the five points.
        std::vector<Pt> star;
        for (int k = 0; k < 10; ++k) {
            const float r = (k % 2 ? 3.2f : 7.5f);
            const float a = -kPi / 2 + k * kPi / 5;
            star.push_back(P(r * std::cos(a), r * std::sin(a)));
        }
        c.fill(star, rgb("#e060c0"));
    } else {
        // Anything else: a labelled crate in a colour of its own.
        const Colour col = Colour{0.3f + 0.6f * hashNoise(seed, 1, 0), 0.3f + 0.6f * hashNoise(seed, 2, 0),
                                  0.3f + 0.6f * hashNoise(seed, 3, 0), 1};
        // The colour depends on the seed alone. paintCarried takes its seed from the resource's
        // name, so an unknown good keeps one colour through its frames.
        R(-6, -5, 6, 6, col);
        c.line(P(-6, -5), P(6, 6), 1.2f * s, shade(col, 0.6f));
    }
}

bool paintCarried(const FrameSpec& f, int scale, Image* out)
{
    const std::string res = param(f.params, "res");
    const int dir = std::atoi(param(f.params, "dir", "0").c_str());
    // The canvas and the bob formula are those of a walking figure in paintUnit, so a load laid
    // over its carrier rises and falls with it as long as both use the same frame index and count.
    Canvas c(32, 48, scale);
    const float phase = f.count > 1 ? 2 * kPi * f.index / f.count : 0;
    const float bob = std::fabs(std::sin(phase)) * 1.2f;
    // Carried in front of the chest (behind the head when walking away).
    const float x = 16 + (dir == 2 ? -4.f : dir == 1 || dir == 3 ? -2.f : 0.f);
    drawGood(c, res, Pt{x, 22 - bob}, 11, seedOf(res));
    c.outline(0.6f, 0.35f);
    return finish(c, out);
}

// ---- icons, interface and effects ----

// `fill` is a colour or a shader of (x, y).
template <class Fill>
void roundedRect(Canvas& c, float x0, float y0, float x1, float y1, float r, Fill fill)
{
    // Goes round the corners clockwise from the top right, with seven points on each quarter
    // circle; the straight sides lie between the last point of one arc and the first of the next.
    // r must not exceed half of the shorter side, or the arcs overlap. A radius of 0 gives square
    // corners.
    std::vector<Pt> pts;
    const float cx[4] = {x1 - r, x1 - r, x0 + r, x0 + r};
    const float cy[4] = {y0 + r, y1 - r, y1 - r, y0 + r};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= 6; ++i) {
            const float a = -kPi / 2 + k * kPi / 2 + i * (kPi / 2) / 6;
            pts.push_back(Pt{cx[k] + r * std::cos(a), cy[k] + r * std::sin(a)});
        }
    }
    c.fill(pts, fill);
}

// Draws a named symbol in the units of drawGood, a sixteenth of `size`. `col` paints the main
// parts of a symbol, while some details have fixed colours. A name starting with "res:" hands the
// rest of the name to drawGood, and an unknown name gives a plain disc, which is how "dot" is
// drawn.
void glyph(Canvas& c, const std::string& shape, Pt centre, float size, Colour col, uint32_t seed)
{
    const float s = size / 16;
    auto P = [&](float x, float y) { return Pt{centre.x + x * s, centre.y + y * s}; };
    if (shape == "arrow_left" || shape == "arrow_right" || shape == "arrow_up" || shape == "arrow_down" ||
        shape == "play") {
        // This triangle points right and serves both "play" and "arrow_right"; the tests below
        // replace it for the other directions.
        std::vector<Pt> tri = {P(-5, -7), P(7, 0), P(-5, 7)};
        if (shape == "arrow_left") tri = {P(5, -7), P(-7, 0), P(5, 7)};
        if (shape == "arrow_up") tri = {P(-7, 5), P(0, -7), P(7, 5)};
        if (shape == "arrow_down") tri = {P(-7, -5), P(0, 7), P(7, -5)};
        c.fill(tri, col);
    } else if (shape == "plus" || shape == "minus") {
        c.fill({P(-7, -2), P(7, -2), P(7, 2), P(-7, 2)}, col);
        if (shape == "plus") c.fill({P(-2, -7), P(2, -7), P(2, 7), P(-2, 7)}, col);
    } else if (shape == "cross") {
        c.line(P(-6, -6), P(6, 6), 3.5f * s, col);
        c.line(P(-6, 6), P(6, -6), 3.5f * s, col);
    } else if (shape == "tick") {
        c.line(P(-7, 0), P(-2, 6), 3.5f * s, col);
        c.line(P(-2, 6), P(7, -6), 3.5f * s, col);
    } else if (shape == "pause") {
        c.fill({P(-6, -7), P(-2, -7), P(-2, 7), P(-6, 7)}, col);
        c.fill({P(2, -7), P(6, -7), P(6, 7), P(2, 7)}, col);
    } else if (shape == "ffwd") {
        c.fill({P(-8, -6), P(0, 0), P(-8, 6)}, col);
        c.fill({P(0, -6), P(8, 0), P(0, 6)}, col);
    } else if (shape == "zoomin" || shape == "zoomout") {
        c.ring(P(-2, -2), 6 * s, 6 * s, 2 * s, col);
        c.line(P(2, 2), P(8, 8), 3 * s, col);
        c.fill({P(-5, -3), P(1, -3), P(1, -1), P(-5, -1)}, col);
        if (shape == "zoomin") c.fill({P(-3, -5), P(-1, -5), P(-1, 1), P(-3, 1)}, col);
    } else if (shape == "house") {
        c.fill({P(-7, 0), P(0, -7), P(7, 0)}, shade(col, 0.8f));
        c.fill({P(-5, 0), P(5, 0), P(5, 7), P(-5, 7)}, col);
    } else if (shape == "person") {
        c.ellipse(P(0, -4), 3.5f * s, 3.5f * s, col);
        c.fill({P(-6, 8), P(6, 8), P(4, 0), P(-4, 0)}, col);
    } else if (shape == "clock" || shape == "hourglass") {
        if (shape == "clock") {
            c.ellipse(P(0, 0), 7.5f * s, 7.5f * s, rgb("#f4f0e0"));
            c.ring(P(0, 0), 7.5f * s, 7.5f * s, 1.5f * s, col);
            c.line(P(0, 0), P(0, -5), 1.5f * s, col);
            c.line(P(0, 0), P(4, 0), 1.5f * s, col);
        } else {
            c.fill({P(-5, -7), P(5, -7), P(0, 0)}, col);
            c.fill({P(-5, 7), P(5, 7), P(0, 0)}, col);
        }
    } else if (shape == "star") {
        std::vector<Pt> star;
        for (int k = 0; k < 10; ++k) {
            const float r = (k % 2 ? 3.2f : 7.5f);
            const float a = -kPi / 2 + k * kPi / 5;
            star.push_back(P(r * std::cos(a), r * std::sin(a)));
        }
        c.fill(star, col);
    } else if (shape == "heart") {
        c.ellipse(P(-3, -2), 4 * s, 4 * s, col);
        c.ellipse(P(3, -2), 4 * s, 4 * s, col);
        c.fill({P(-7, 0), P(7, 0), P(0, 8)}, col);
    } else if (shape == "alert") {
        c.fill({P(0, -8), P(8, 7), P(-8, 7)}, col);
        c.fill({P(-1, -3), P(1, -3), P(1, 2), P(-1, 2)}, rgb("#202020"));
        c.ellipse(P(0, 4.5f), 1.1f * s, 1.1f * s, rgb("#202020"));
    } else if (shape == "scroll") {
        c.fill({P(-6, -6), P(6, -6), P(6, 6), P(-6, 6)}, rgb("#f0e0b0"));
        c.ellipse(P(-6, 0), 2 * s, 6 * s, shade(rgb("#f0e0b0"), 0.8f));
        for (int k = -1; k <= 1; ++k) c.line(P(-3, k * 3.f), P(4, k * 3.f), 0.8f * s, col);
    } else if (shape == "camera") {
        c.fill({P(-8, -4), P(8, -4), P(8, 6), P(-8, 6)}, col);
        c.ellipse(P(0, 1), 3.5f * s, 3.5f * s, rgb("#c0d8f0"));
    } else if (shape == "shovel") {
        c.line(P(-6, -6), P(3, 3), 1.6f * s, rgb("#7a5a3a"));
        c.fill({P(2, 2), P(8, 4), P(6, 8), P(1, 6)}, col);
    } else if (shape == "chest") {
        c.fill({P(-7, -2), P(7, -2), P(7, 6), P(-7, 6)}, rgb("#8a5a2a"));
        c.fill({P(-7, -2), P(7, -2), P(6, -6), P(-6, -6)}, rgb("#a06a3a"));
        c.fill({P(-1.5f, -2), P(1.5f, -2), P(1.5f, 2), P(-1.5f, 2)}, col);
    } else if (shape == "sun" || shape == "leaf" || shape == "snowflake" || shape == "flower") {
        if (shape == "sun") {
            for (int k = 0; k < 8; ++k)
                c.line(P(0, 0), P(8 * std::cos(k * kPi / 4), 8 * std::sin(k * kPi / 4)), 1.3f * s, col);
            c.ellipse(P(0, 0), 4.5f * s, 4.5f * s, col);
        } else if (shape == "leaf") {
            c.fill({P(-6, 6), P(-5, -3), P(2, -7), P(7, -7), P(6, 0), P(1, 5)}, col);
            c.line(P(-6, 6), P(5, -5), 0.8f * s, shade(col, 0.6f));
        } else if (shape == "snowflake") {
            // Three full diameters, 60 degrees apart, make the six arms.
            for (int k = 0; k < 3; ++k)
                c.line(P(8 * std::cos(k * kPi / 3), 8 * std::sin(k * kPi / 3)),
                       P(-8 * std::cos(k * kPi / 3), -8 * std::sin(k * kPi / 3)), 1.4f * s, col);
        } else {
            for (int k = 0; k < 5; ++k)
                c.ellipse(P(4 * std::cos(k * 2 * kPi / 5), 4 * std::sin(k * 2 * kPi / 5)), 3 * s, 3 * s, col);
            c.ellipse(P(0, 0), 2.2f * s, 2.2f * s, rgb("#f0d040"));
        }
    } else if (shape == "tent" || shape == "merchant") {
        c.fill({P(-8, 6), P(0, -7), P(8, 6)}, col);
        c.fill({P(-2, 6), P(0, 0), P(2, 6)}, shade(col, 0.5f));
    } else if (shape == "church") {
        c.fill({P(-6, 0), P(6, 0), P(6, 8), P(-6, 8)}, col);
        c.fill({P(-2, -4), P(2, -4), P(2, 0), P(-2, 0)}, col);
        c.line(P(0, -9), P(0, -4), 1.2f * s, col);
        c.line(P(-2, -7), P(2, -7), 1.2f * s, col);
    } else if (shape == "mug") {
        c.fill({P(-5, -5), P(4, -5), P(4, 7), P(-5, 7)}, col);
        c.ring(P(5, 1), 3 * s, 3.5f * s, 1.3f * s, col);
        c.ellipse(P(-0.5f, -5), 4.5f * s, 2 * s, rgb("#f8f8f0"));
    } else if (shape == "mask" || shape == "jester") {
        c.ellipse(P(0, 0), 7 * s, 6 * s, col);
        c.ellipse(P(-3, -1), 1.5f * s, 1 * s, rgb("#202020"));
        c.ellipse(P(3, -1), 1.5f * s, 1 * s, rgb("#202020"));
        c.ring(P(0, 3), 3 * s, 1.5f * s, 0.8f * s, rgb("#202020"));
    } else if (shape == "book") {
        c.fill({P(-7, -6), P(0, -4), P(0, 7), P(-7, 5)}, col);
        c.fill({P(7, -6), P(0, -4), P(0, 7), P(7, 5)}, shade(col, 0.85f));
    } else if (shape == "disk" || shape == "save") {
        c.fill({P(-7, -7), P(7, -7), P(7, 7), P(-7, 7)}, col);
        c.fill({P(-4, -7), P(4, -7), P(4, -2), P(-4, -2)}, rgb("#e0e0e0"));
    } else if (shape == "gear" || shape == "options") {
        // The ends of thick spokes stick out from under the disc as eight teeth, and the light
        // disc on top makes the hole.
        for (int k = 0; k < 8; ++k)
            c.line(P(0, 0), P(8 * std::cos(k * kPi / 4), 8 * std::sin(k * kPi / 4)), 3 * s, col);
        c.ellipse(P(0, 0), 5.5f * s, 5.5f * s, col);
        c.ellipse(P(0, 0), 2.2f * s, 2.2f * s, rgb("#f0f0f0"));
    } else if (shape == "bars") {
        // Three bars standing on y = 7 with heights of 3, 7 and 11.
        for (int k = 0; k < 3; ++k)
            c.fill({P(-7 + k * 5.f, 7 - k * 4.f - 3), P(-4 + k * 5.f, 7 - k * 4.f - 3), P(-4 + k * 5.f, 7),
                    P(-7 + k * 5.f, 7)},
                   col);
    } else if (shape == "hammer") {
        c.line(P(-6, 7), P(3, -2), 2 * s, rgb("#7a5a3a"));
        c.fill({P(0, -8), P(8, 0), P(5, 3), P(-3, -5)}, col);
    } else if (shape == "zzz") {
        // Two letters of three strokes each; `o` moves the second one up and to the right.
        for (int k = 0; k < 2; ++k) {
            const float o = k * 6.f - 3;
            c.line(P(-4 + o, -3 - o), P(1 + o, -3 - o), 1.3f * s, col);
            c.line(P(1 + o, -3 - o), P(-4 + o, 2 - o), 1.3f * s, col);
            c.line(P(-4 + o, 2 - o), P(1 + o, 2 - o), 1.3f * s, col);
        }
    } else if (shape == "keyboard") {
        c.fill({P(-8, -5), P(8, -5), P(8, 6), P(-8, 6)}, col);
        const Colour key = rgb("#f8f4e8");
        for (int row = 0; row < 2; ++row) {
            for (int k = 0; k < 4; ++k) {
                const float x = -6.5f + k * 3.5f, y = -3.5f + row * 3.5f;
                c.fill({P(x, y), P(x + 2.5f, y), P(x + 2.5f, y + 2.5f), P(x, y + 2.5f)}, key);
            }
        }
        c.fill({P(-4, 3.5f), P(4, 3.5f), P(4, 5), P(-4, 5)}, key);
    } else if (shape == "send") {  // a paper plane
        c.fill({P(-8, -1), P(8, -7), P(1, 7)}, col);
        c.fill({P(-2, 1), P(8, -7), P(0, 3)}, shade(col, 0.7f));
    } else if (shape == "refresh") {
        c.ring(P(0, 0), 6 * s, 6 * s, 2 * s, col);
        c.fill({P(2, -9), P(8, -5), P(2, -2)}, col);
    } else if (shape == "info") {
        c.ellipse(P(0, -5), 1.6f * s, 1.6f * s, col);
        c.fill({P(-1.5f, -2), P(1.5f, -2), P(1.5f, 7), P(-1.5f, 7)}, col);
    } else if (shape == "share") {
        c.fill({P(-7, -1), P(-4, -1), P(-4, 5), P(4, 5), P(4, -1), P(7, -1), P(7, 8), P(-7, 8)}, col);
        c.line(P(0, 3), P(0, -6), 2 * s, col);
        c.fill({P(-4, -4), P(0, -9), P(4, -4)}, col);
    } else if (shape == "brokenheart") {
        c.ellipse(P(-3, -2), 4 * s, 4 * s, col);
        c.ellipse(P(3, -2), 4 * s, 4 * s, col);
        c.fill({P(-7, 0), P(7, 0), P(0, 8)}, col);
        c.line(P(0, -5), P(-2, 0), 1.2f * s, rgb("#f8f4e8"));
        c.line(P(-2, 0), P(1, 3), 1.2f * s, rgb("#f8f4e8"));
        c.line(P(1, 3), P(0, 8), 1.2f * s, rgb("#f8f4e8"));
    } else if (shape == "active") {  // the community's home page: a house with a door
        c.fill({P(-8, 0), P(0, -8), P(8, 0)}, shade(col, 0.75f));
        c.fill({P(4, -6), P(6, -6), P(6, -2), P(4, -4)}, shade(col, 0.75f));
        c.fill({P(-6, 0), P(6, 0), P(6, 8), P(-6, 8)}, col);
        c.fill({P(-2, 2.5f), P(2, 2.5f), P(2, 8), P(-2, 8)}, rgb("#f4e8c8"));
    } else if (shape == "discussion") {  // two speech bubbles, the front one with dots
        c.ellipse(P(3, -2), 5.5f * s, 4.5f * s, shade(col, 0.7f));
        c.fill({P(5, 1), P(8, 6), P(1, 2)}, shade(col, 0.7f));
        c.ellipse(P(-2, 2), 6 * s, 4.5f * s, col);
        c.fill({P(-5, 5), P(-8, 9), P(-1, 6)}, col);
        for (int k = -1; k <= 1; ++k) c.ellipse(P(-2 + k * 3.f, 2), 1 * s, 1 * s, rgb("#f4e8c8"));
    } else if (shape == "screenshot") {  // a framed landscape picture
        c.fill({P(-8, -7), P(8, -7), P(8, 7), P(-8, 7)}, col);
        c.fill({P(-6, -5), P(6, -5), P(6, 5), P(-6, 5)}, rgb("#cfe4f4"));
        c.fill({P(-6, 5), P(-2, -1), P(1, 2), P(3, 0), P(6, 5)}, rgb("#5a8a3a"));
        c.ellipse(P(3, -2.5f), 1.5f * s, 1.5f * s, rgb("#f0c040"));
    } else if (shape == "player") {  // two heads and shoulders
        c.ellipse(P(3.5f, -3.5f), 3 * s, 3 * s, shade(col, 0.7f));
        c.fill({P(-1, 6), P(8, 6), P(7, 0), P(0, 0)}, shade(col, 0.7f));
        c.ellipse(P(-2.5f, -2), 3.5f * s, 3.5f * s, col);
        c.fill({P(-8, 8), P(3, 8), P(2, 2), P(-7, 2)}, col);
    } else if (shape == "login" || shape == "logout") {  // an open door, an arrow going in or out
        c.fill({P(0, -8), P(8, -8), P(8, 8), P(0, 8)}, shade(col, 0.6f));
        c.fill({P(2, -6), P(6, -6), P(6, 8), P(2, 8)}, rgb("#f4e8c8"));
        if (shape == "login") {
            c.line(P(-8, 1), P(1, 1), 2.5f * s, col);
            c.fill({P(1, -3.5f), P(5.5f, 1), P(1, 5.5f)}, col);
        } else {
            c.line(P(4, 1), P(-4, 1), 2.5f * s, col);
            c.fill({P(-4, -3.5f), P(-8.5f, 1), P(-4, 5.5f)}, col);
        }
    } else if (shape.rfind("res:", 0) == 0) {
        drawGood(c, shape.substr(4), centre, size, seed);
    } else {
        c.ellipse(centre, 6 * s, 6 * s, col);
    }
}

// The symbol of an icon or button named like the game names it, when the manifest gives none.
std::string glyphForName(const std::string& name)
{
    // Searched from the top for a key contained anywhere in the name, and the first hit wins: a
    // name with both "res_time" and "quest" gets the clock. A new short key must therefore stand
    // below longer ones that contain it. An entry with an empty symbol, such as "hud_but_free",
    // ends the search without a symbol.
    static const std::pair<const char*, const char*> kTable[] = {
        {"wish_food", "res:bread"},
        {"wish_water", "res:water"},
        {"wish_decay", "hammer"},
        {"wish_deco", "flower"},
        {"wish_market", "tent"},
        {"wish_tavern", "mug"},
        {"wish_entertainment", "mask"},
        {"wish_religion", "church"},
        {"wish_cloths", "res:cloths"},
        {"wish_jewelry", "res:jewelry"},
        {"season_summer", "sun"},
        {"season_fall", "leaf"},
        {"season_winter", "snowflake"},
        {"season_spring", "flower"},
        {"season_arrow", "arrow_up"},
        {"seasons_clock", "clock"},
        {"res_building", "house"},
        {"res_constructing", "hammer"},
        {"res_repair", "hammer"},
        {"res_production", "gear"},
        {"res_streets", "res:stone"},
        {"res_extrastorage", "chest"},
        {"res_storage", "chest"},
        {"but_storage", "chest"},
        {"res_stockfull", "alert"},
        {"res_time", "clock"},
        {"res_sleep", "zzz"},
        {"res_townie", "person"},
        {"res_workless", "person"},
        {"res_farmer", "res:corn"},
        {"res_mine", "res:ore"},
        {"res_transporting", "res:wood"},
        {"res_count", "bars"},
        {"res_prestige+", "star"},
        {"notification_alert", "alert"},
        {"quest", "scroll"},
        {"merchant", "tent"},
        {"hourglass", "hourglass"},
        {"map_star", "star"},
        {"map_size", "bars"},
        {"save", "save"},
        {"load", "book"},
        {"screenshot", "camera"},
        {"sound", "mug"},
        {"mood_production", "gear"},
        {"summary_wishes", "heart"},
        {"book_icon_decor", "flower"},
        {"book_icon_houses", "house"},
        {"book_icon_menu", "book"},
        {"options", "options"},
        {"book_icon_resources", "res:wood"},
        {"sandbox", "shovel"},
        {"scenario", "scroll"},
        {"taxes", "res:coins"},
        {"trader", "tent"},
        {"but_back", "arrow_left"},
        {"but_build", "house"},
        {"but_cancel", "cross"},
        {"but_ok", "tick"},
        {"but_delete", "cross"},
        {"but_nodemolish", "cross"},
        {"but_demolish", "shovel"},
        {"but_erase", "shovel"},
        {"ffwd", "ffwd"},
        {"but_goto", "arrow_right"},
        {"but_info", "scroll"},
        {"but_minus", "minus"},
        {"but_plus", "plus"},
        {"but_pause", "pause"},
        {"but_play", "play"},
        {"prestige", "star"},
        {"repair", "hammer"},
        {"statistics", "bars"},
        {"tax_mood", "res:coins"},
        {"zoomin", "zoomin"},
        {"zoomout", "zoomout"},
        {"achieve", "star"},
        {"publish", "arrow_up"},
        {"collect_all", "res:coins"},
        {"instant", "star"},
        {"arrow_icon_left", "arrow_left"},
        {"arrow_icon_right", "arrow_right"},
        {"buy_res", "res:coins"},
        {"onscreen_count", "bars"},
        {"hud_but_free", ""},
    };
    for (const auto& [key, glyphName] : kTable) {
        if (name.find(key) != std::string::npos) return glyphName;
    }
    return "";
}

bool paintIcon(const FrameSpec& f, int scale, Image* out)
{
    int w = 32, h = 32;
    sizeParam(f.params, "px", &w, &h);
    Canvas c(w, h, scale);
    const std::string bg = param(f.params, "bg");
    // The default depends on the backing: a light symbol when it stands alone, and a dark brown
    // one on the cream face of a round or square backing.
    const Colour col = colourParam(f.params, "colour", bg.empty() ? rgb("#f0d060") : rgb("#7a4a20"));
    const float m = std::min(w, h) * 0.5f;
    if (bg == "round")
        c.ellipse(Pt{w / 2.f, h / 2.f}, m - 1.5f, m - 1.5f, colourParam(f.params, "bgcolour", rgb("#f4e8c8")));
    if (bg == "square")
        roundedRect(c, 1.5f, 1.5f, w - 1.5f, h - 1.5f, 4, colourParam(f.params, "bgcolour", rgb("#f4e8c8")));
    // The shape in the params comes first, then the symbol the name suggests, then the plain disc.
    // On an icon of 32 by 32 points m is 16, so the symbol is 25.6 points in size without a
    // backing and about 17 on one, where it has to leave room for the rim.
    std::string shape = param(f.params, "shape");
    if (shape.empty()) shape = glyphForName(f.base);
    glyph(c, shape.empty() ? "dot" : shape, Pt{w / 2.f, h / 2.f}, (bg.empty() ? 1.8f : 1.2f) * m * 16 / 18.f, col,
          seedOf(f.name));
    c.outline(0.8f, 0.35f);
    return finish(c, out);
}

// One of the nine pieces of a parchment popup window: "mid", the edges "o", "u", "l", "r"
// (top, bottom, left, right) and the corners "lo", "lu", "ro", "ru". The window places each
// edge and corner centred on its border line, so the piece's centre line is the border: the
// parchment lies on the inner side, nothing outside. Edges are stretched along their length.
void paintPopupPiece(Canvas& c, const std::string& piece, Colour col, uint32_t seed)
{
    const float w = c.widthPoints(), h = c.heightPoints();
    const auto parchment = [&](float x, float y) {
        const float n = hashNoise(seed, static_cast<int>(x / 2), static_cast<int>(y / 2));
        return shade(col, 0.95f + 0.07f * n);
    };
    if (piece == "mid") {
        c.fill({Pt{0, 0}, Pt{w, 0}, Pt{w, h}, Pt{0, h}}, parchment);
        return;
    }
    // Inner side per axis: +1 towards larger coordinates (y down), -1 smaller, 0 along the edge.
    int ix = 0, iy = 0;
    // The letters are looked up one by one, so "lo" sets both axes: its inner side is to the right
    // and below. With a single letter the other axis stays 0, and the piece runs along its whole
    // length.
    if (piece.find('l') != std::string::npos) ix = 1;
    if (piece.find('r') != std::string::npos) ix = -1;
    if (piece.find('o') != std::string::npos) iy = 1;
    if (piece.find('u') != std::string::npos) iy = -1;
    const float cx = w / 2, cy = h / 2;
    // The inner half of an axis (the whole length along an edge).
    const auto span = [](int inner, float centre, float length, float* a, float* b) {
        *a = inner > 0 ? centre : 0;
        *b = inner < 0 ? centre : length;
    };
    float x0, x1, y0, y1;
    span(ix, cx, w, &x0, &x1);
    span(iy, cy, h, &y0, &y1);
    c.fill({Pt{x0, y0}, Pt{x1, y0}, Pt{x1, y1}, Pt{x0, y1}}, parchment);
    const Colour border = rgb("#6a4220");
    const Colour gilt = rgb("#c89a40");
    // The border reaches `band` to both sides of the centre line, so half of it lies outside the
    // parchment. The gilt line runs `inset` from the centre line on the inner side, just clear of
    // the border.
    const float band = 3.0f, inset = 4.5f;
    if (iy != 0) {  // a horizontal border line
        c.fill({Pt{x0, cy - band}, Pt{x1, cy - band}, Pt{x1, cy + band}, Pt{x0, cy + band}}, border);
        const float gy = cy + iy * inset;
        // At a corner the gilt line starts at the inset, where it meets the vertical one, and does
        // not run on across the border.
        const float gx0 = ix > 0 ? cx + inset : x0, gx1 = ix < 0 ? cx - inset : x1;
        c.line(Pt{gx0, gy}, Pt{gx1, gy}, 1.2f, gilt);
    }
    if (ix != 0) {  // a vertical border line
        c.fill({Pt{cx - band, y0}, Pt{cx + band, y0}, Pt{cx + band, y1}, Pt{cx - band, y1}}, border);
        const float gx = cx + ix * inset;
        const float gy0 = iy > 0 ? cy + inset : y0, gy1 = iy < 0 ? cy - inset : y1;
        c.line(Pt{gx, gy0}, Pt{gx, gy1}, 1.2f, gilt);
    }
    if (ix != 0 && iy != 0) {  // a gilt stud on the corner
        c.ellipse(Pt{cx, cy}, 5.5f, 5.5f, border);
        c.ellipse(Pt{cx, cy}, 4.0f, 4.0f, gilt);
        c.ellipse(Pt{cx - 1.2f, cy - 1.2f}, 1.5f, 1.5f, shade(gilt, 1.3f));
    }
}

// The view kit's pieces, drawn without the outline of the game's own interface: the spinning
// wheel (its front spoke straight up, the others fading clockwise behind it), the alert's
// panel and buttons, the keyboard and its keys, the search bar and its field. Returns false
// for other shapes. Stretched pieces keep their middles even, so nine slices look right.
bool paintViewKitPiece(Canvas& c, const std::string& shape, Colour col, float fw, float fh)
{
    // Makes a shader that goes from `top` at y = 0 to `bottom` at y = fh. The colours and fh are
    // copied, because the shader is used after this function has returned.
    const auto vertical = [&](Colour top, Colour bottom) {
        return [top, bottom, fh](float, float y) { return mix(top, bottom, std::clamp(y / fh, 0.0f, 1.0f)); };
    };
    if (shape == "spokes") {
        const Pt centre{fw / 2, fh / 2};
        const float r = std::min(fw, fh) / 2;
        for (int i = 0; i < 12; ++i) {
            // Spoke i trails the front one by i twelfths of a turn.
            const float a = -kPi / 2 - static_cast<float>(i) * kPi / 6;
            Colour k = col;
            k.a = 1.0f - 0.72f * static_cast<float>(i) / 11.0f;
            const Pt in{centre.x + 0.45f * r * std::cos(a), centre.y + 0.45f * r * std::sin(a)};
            const Pt out{centre.x + 0.92f * r * std::cos(a), centre.y + 0.92f * r * std::sin(a)};
            c.line(in, out, std::max(1.5f, 0.16f * r), k);
        }
        return true;
    }
    if (shape == "alert") {
        Colour body = col;
        body.a = 0.88f;
        Colour rim = rgb("#ffffff");
        rim.a = 0.9f;
        // The body covers the rim shape except for 2 points all round. Its radius is smaller by
        // the same 2, which keeps the rim equally wide around the corners.
        roundedRect(c, 0, 0, fw, fh, 10, rim);
        roundedRect(c, 2, 2, fw - 2, fh - 2, 8, body);
        // The gloss stays in the top band, which is not stretched upwards.
        Colour gloss = rgb("#ffffff");
        gloss.a = 0.18f;
        c.fill({Pt{3, 3}, Pt{fw - 3, 3}, Pt{fw - 3, 17}, Pt{3, 17}}, gloss);
        return true;
    }
    if (shape == "alertbutton") {
        Colour rim = rgb("#0c1830");
        rim.a = 0.8f;
        roundedRect(c, 0, 0, fw, fh, 7, rim);
        roundedRect(c, 1.5f, 1.5f, fw - 1.5f, fh - 1.5f, 5.5f, shade(col, 0.9f));
        c.fill({Pt{3, 2}, Pt{fw - 3, 2}, Pt{fw - 3, fh / 2}, Pt{3, fh / 2}},
               vertical(shade(col, 1.45f), shade(col, 1.1f)));
        return true;
    }
    if (shape == "keyboard") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, vertical(shade(col, 1.05f), shade(col, 0.85f)));
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, 1}, Pt{0, 1}}, shade(col, 0.5f));
        return true;
    }
    if (shape == "key") {
        // The dark shape reaches the bottom edge and the face stops 1.5 points above it, which
        // leaves a lip under the key.
        roundedRect(c, 1, 1, fw - 1, fh, 5, rgb("#70747c"));
        roundedRect(c, 1, 0, fw - 1, fh - 1.5f, 5, col);
        return true;
    }
    if (shape == "searchbar") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, vertical(shade(col, 1.12f), shade(col, 0.88f)));
        c.fill({Pt{0, fh - 1}, Pt{fw, fh - 1}, Pt{fw, fh}, Pt{0, fh}}, shade(col, 0.55f));
        return true;
    }
    if (shape == "searchfield") {
        // A radius of half the height makes both ends half circles. The magnifier is placed by its
        // distance from the left edge, so it keeps its place whatever the width.
        const float r = fh / 2;
        roundedRect(c, 0, 0, fw, fh, r, rgb("#7c8494"));
        roundedRect(c, 1, 1, fw - 1, fh - 1, r - 1, col);
        // The magnifier in the left cap.
        const Colour ink = rgb("#8a8f99");
        c.ring(Pt{13, fh / 2 - 1.5f}, 5, 5, 1.8f, ink);
        c.line(Pt{16.5f, fh / 2 + 2}, Pt{20.5f, fh / 2 + 6}, 2.2f, ink);
        return true;
    }
    // Nothing has been drawn when this is reached, so the caller can offer the same canvas to the
    // next painter.
    return false;
}

// The community panel's pieces: the header bar ("navbar"), rounded buttons with an optional
// symbol ("pill"), the side tab that opens the panel ("tab", arrow=left/right/up/down),
// a shadow fading sideways ("shade", side=left/right) and a one-point rule ("rule"). Returns
// false for other shapes.
bool paintCommunityPiece(Canvas& c, const FrameSpec& f, Colour col, float fw, float fh)
{
    const std::string shape = param(f.params, "shape");
    const auto vertical = [&](Colour top, Colour bottom) {
        return [top, bottom, fh](float, float y) { return mix(top, bottom, std::clamp(y / fh, 0.0f, 1.0f)); };
    };
    if (shape == "navbar") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, vertical(shade(col, 1.25f), shade(col, 0.85f)));
        c.fill({Pt{0, fh - 2}, Pt{fw, fh - 2}, Pt{fw, fh}, Pt{0, fh}}, shade(col, 0.5f));
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, 1}, Pt{0, 1}}, shade(col, 1.5f));
        return true;
    }
    if (shape == "pill") {
        // Capped at 8 points, and for low buttons at one less than half the height: a button 12
        // points high gets 5.
        const float r = std::min(fh / 2 - 1, 8.f);
        roundedRect(c, 0.5f, 0.5f, fw - 0.5f, fh - 0.5f, r, shade(col, 0.5f));
        roundedRect(c, 1.5f, 1.5f, fw - 1.5f, fh - 1.5f, r - 1, vertical(shade(col, 1.3f), shade(col, 0.9f)));
        const std::string g = param(f.params, "glyph");
        if (!g.empty()) {
            const Colour ink = colourParam(f.params, "ink", rgb("#ffffff"));
            const float size = std::min(fw, fh) * 0.6f;
            const std::string align = param(f.params, "align");
            // Left and right put the symbol's centre half a height plus 2 from that end: at 17 or
            // 83 on a button of 100 by 30 points. Another value, or none, centres it.
            const float x = align == "left" ? fh / 2 + 2 : align == "right" ? fw - fh / 2 - 2 : fw / 2;
            glyph(c, g, Pt{x, fh / 2}, size, ink, seedOf(f.name));
        }
        return true;
    }
    if (shape == "tab") {
        // A handle shows its arrow; a bookmark without one stays blank for the icon put on it.
        const std::string arrow = param(f.params, "arrow");
        roundedRect(c, 0, 0, fw, fh, std::min(fw, fh) / 3, shade(col, 0.55f));
        roundedRect(c, 1.5f, 1.5f, fw - 1.5f, fh - 1.5f, std::min(fw, fh) / 3 - 1, col);
        if (!arrow.empty()) {
            // The word from arrow= completes one of glyph()'s names, such as "arrow_left".
            glyph(c, "arrow_" + arrow, Pt{fw / 2, fh / 2}, std::min(fw, fh) * 0.7f, rgb("#f8f0d8"), seedOf(f.name));
        }
        return true;
    }
    if (shape == "shade") {
        // `side` names the dark end: with left, the colour has its full alpha at x = 0 and fades
        // to nothing at the right edge.
        const bool left = param(f.params, "side", "left") == "left";
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, [&](float x, float) {
            Colour k = col;
            k.a = col.a * (left ? 1 - x / fw : x / fw);
            return k;
        });
        return true;
    }
    if (shape == "rule") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, col);
        return true;
    }
    return false;
}

// Buttons, panels, bars and other interface pieces.
bool paintUi(const FrameSpec& f, int scale, Image* out)
{
    int w = 48, h = 48;
    sizeParam(f.params, "px", &w, &h);
    Canvas c(w, h, scale);
    const std::string shape = param(f.params, "shape", "button");
    const Colour col = colourParam(f.params, "colour", rgb("#c8a064"));
    const Colour ink = colourParam(f.params, "ink", rgb("#4a3018"));
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // These two painters get the first choice of the shape name. "alert" and "keyboard" are
    // therefore interface pieces here, while in an icon frame the same names reach glyph() and
    // give symbols. What they draw is finished without the outline added at the end of this
    // function.
    if (paintViewKitPiece(c, shape, col, fw, fh)) return finish(c, out);
    if (paintCommunityPiece(c, f, col, fw, fh)) return finish(c, out);
    if (shape == "button" || shape == "panel" || shape == "field" || shape == "tab") {
        const float r = std::min(fw, fh) * (shape == "panel" ? 0.12f : 0.3f);
        // open=top, bottom or both: a piece of a taller panel, whose rim and corners on that
        // side lie past the frame so that it joins the next piece without a seam.
        const std::string open = param(f.params, "open");
        const bool openTop = open == "top" || open == "both";
        const bool openBottom = open == "bottom" || open == "both";
        // On an open side the shape is drawn r + 3 past the frame, which pushes the rounded
        // corners and the rim out of the picture. A panel of 100 by 50 points has r = 6, so an
        // open top starts at -9.
        const float top = openTop ? -r - 3 : 0;
        const float bottom = openBottom ? fh + r + 3 : fh;
        roundedRect(c, 1, top + 1, fw - 1, bottom - 1, r, shade(col, 0.55f));
        roundedRect(c, 2, top + 2, fw - 2, bottom - 2, r - 1, col);
        // The highlight has rounded corners of its own at the top of the frame. It is left out on
        // an open top, where they would break the join with the piece above.
        if (!openTop) roundedRect(c, 3, 3, fw - 3, fh * 0.5f, r - 2, shade(col, 1.12f));
        std::string g = param(f.params, "glyph");
        // Unlike in paintIcon, nothing is drawn when neither the params nor the name give a
        // symbol. glyph=none is for a face whose name happens to contain a key of the table.
        if (g.empty()) g = glyphForName(f.base);
        if (g == "none") g.clear();  // a blank face, whatever the name suggests
        if (!g.empty()) glyph(c, g, Pt{fw / 2, fh / 2}, std::min(fw, fh) * 0.55f, ink, seedOf(f.name));
    } else if (shape == "scrollend") {
        // The rolled-up end of a scroll: a cylinder standing across the frame, lit from the
        // left, with the rims of the rolled paper at its top and bottom.
        const float r = std::min(fw, fh) * 0.3f;
        roundedRect(c, 1, 1, fw - 1, fh - 1, r, shade(col, 0.55f));
        roundedRect(c, 2, 2, fw - 2, fh - 2, r - 1, [&](float x, float) {
            // Runs from 0 at the left to 1 at the right. Squaring it keeps the left part bright
            // and lets the light drop towards the right, from 1.12 to 0.72. The lower limit of 1
            // avoids a division by zero in a frame 4 points wide.
            const float t = std::clamp((x - 2) / std::max(1.f, fw - 4), 0.f, 1.f);
            return shade(col, 1.12f - 0.4f * t * t);
        });
        roundedRect(c, 0.22f * fw, 3, 0.36f * fw, fh - 3, 0.07f * fw, shade(col, 1.22f));
        c.line(Pt{3, 4.5f}, Pt{fw - 3, 4.5f}, 1, shade(col, 0.72f));
        c.line(Pt{3, fh - 4.5f}, Pt{fw - 3, fh - 4.5f}, 1, shade(col, 0.72f));
    } else if (shape == "pricetag") {
        // A price tag in the lower right corner with its good on it (glyph=), the rest clear:
        // laid over a button, it says that pressing it costs.
        const float x0 = 0.3f * fw, x1 = fw - 1, y0 = 0.48f * fh, y1 = fh - 1, cy = (y0 + y1) / 2;
        // Length of the pointed end: the tag has five corners, with its tip at (x0, cy) and its
        // straight sides beginning at x0 + n. In a frame 50 points wide the tip is at 15 and the
        // straight part starts at 22.
        const float n = 0.14f * fw;
        c.fill({Pt{x0, cy}, Pt{x0 + n, y0}, Pt{x1, y0}, Pt{x1, y1}, Pt{x0 + n, y1}}, shade(col, 0.45f));
        c.fill({Pt{x0 + 1.8f, cy}, Pt{x0 + n + 0.8f, y0 + 1.5f}, Pt{x1 - 1.5f, y0 + 1.5f}, Pt{x1 - 1.5f, y1 - 1.5f},
                Pt{x0 + n + 0.8f, y1 - 1.5f}},
               col);
        c.fill({Pt{x0 + n + 1, y0 + 2}, Pt{x1 - 2, y0 + 2}, Pt{x1 - 2, cy}, Pt{x0 + n + 1, cy}}, shade(col, 1.1f));
        c.ellipse(Pt{x0 + 0.75f * n, cy}, 1.4f, 1.4f, shade(col, 0.4f));
        const std::string g = param(f.params, "glyph");
        if (!g.empty()) glyph(c, g, Pt{(x0 + n + x1) / 2 + 0.5f, cy}, (y1 - y0) * 1.1f, ink, seedOf(f.name));
    } else if (shape == "bar" || shape == "line") {
        roundedRect(c, 0, 0, fw, fh, std::min(fw, fh) / 2, col);
        if (shape == "bar") roundedRect(c, 1, 1, fw - 1, fh * 0.5f, std::min(fw, fh) / 2 - 1, shade(col, 1.15f));
    } else if (shape == "overlay") {
        c.fill({Pt{fw / 2, 0}, Pt{fw, fh / 2}, Pt{fw / 2, fh}, Pt{0, fh / 2}}, col);
    } else if (shape == "gradient") {
        // axis=x: transparent at the left edge, full at the right; a glow has no outline.
        const bool alongX = param(f.params, "axis") == "x";
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, [&](float x, float y) {
            Colour k = col;
            // Without axis=x the colour is full at the top and fades to nothing at the bottom. The
            // colour's own alpha is multiplied, so a translucent colour stays translucent at its
            // full end.
            k.a = col.a * (alongX ? x / fw : 1 - y / fh);
            return k;
        });
        if (alongX) return finish(c, out);
    } else if (shape == "page" || shape == "paper") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, [&](float x, float y) {
            const float n = hashNoise(seedOf(f.name), static_cast<int>(x / 2), static_cast<int>(y / 2));
            return shade(col, 0.96f + 0.06f * n);
        });
    } else if (shape == "popup") {
        paintPopupPiece(c, param(f.params, "piece", "mid"), col, seedOf(f.name));
        // Returns before the outline, so no dark rim is added where the pieces of a window join.
        return finish(c, out);
    } else if (shape == "banner") {
        c.fill({Pt{0, 2}, Pt{fw, 2}, Pt{fw - 6, fh / 2}, Pt{fw, fh - 2}, Pt{0, fh - 2}, Pt{6, fh / 2}}, col);
        c.fill({Pt{0, 2}, Pt{fw, 2}, Pt{fw, fh * 0.35f}, Pt{0, fh * 0.35f}}, shade(col, 1.15f));
    } else if (shape == "rod") {
        // The wooden roller at one end of a scroll, in the outer half of the frame (side=left or
        // right); the inner half stays clear for what lies on the scroll.
        const bool right = param(f.params, "side", "left") == "right";
        const float x0 = right ? fw / 2 : 1, x1 = right ? fw - 1 : fw / 2;
        roundedRect(c, x0, 0, x1, fh, (x1 - x0) / 2, shade(col, 0.55f));
        roundedRect(c, x0 + 1, 1, x1 - 1, fh - 1, (x1 - x0) / 2 - 1, col);
        roundedRect(c, x0 + 2, 2, (x0 + x1) / 2, fh - 2, (x1 - x0) / 4, shade(col, 1.2f));
    } else if (shape == "pennant") {
        // A cloth banner hanging from a rod, swallow-tailed, with a golden hem.
        const Colour hem = rgb("#d8a838");
        // The notch between the two tails reaches 24 points above their tips, and the inner cloth
        // drawn next starts 5 further in at the sides, so the hem shows around it. These are fixed
        // distances, so the frame has to be well over 33 points high.
        const std::vector<Pt> cloth{Pt{8, 6}, Pt{fw - 8, 6}, Pt{fw - 8, fh - 2}, Pt{fw / 2, fh - 26}, Pt{8, fh - 2}};
        c.fill(cloth, shade(hem, 0.8f));
        c.fill({Pt{13, 6}, Pt{fw - 13, 6}, Pt{fw - 13, fh - 11}, Pt{fw / 2, fh - 33}, Pt{13, fh - 11}},
               [&](float x, float y) {
                   // The sine passes through one and a half waves across the width, which gives
                   // soft vertical folds; the second factor darkens the cloth towards the bottom.
                   const float fold = 0.92f + 0.08f * std::sin(x / fw * kPi * 3);
                   return shade(col, fold * (1.05f - 0.15f * y / fh));
               });
        c.line(Pt{2, 6}, Pt{fw - 2, 6}, 4, rgb("#5a3a22"));
        c.ellipse(Pt{3, 6}, 3.5f, 3.5f, hem);
        c.ellipse(Pt{fw - 3, 6}, 3.5f, 3.5f, hem);
    } else if (shape == "frame") {
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, shade(col, 0.6f));
        c.fill({Pt{2, 2}, Pt{fw - 2, 2}, Pt{fw - 2, fh - 2}, Pt{2, fh - 2}}, col);
    } else if (shape == "border") {
        // A rim of rim=N points around a clear middle (laid over a picture); tint=A fills the
        // middle with the colour at alpha A.
        const float rim = std::max(1.f, std::stof(param(f.params, "rim", "3")));
        const float tint = std::stof(param(f.params, "tint", "0"));
        if (tint > 0) {
            Colour k = col;
            k.a = col.a * tint;
            c.fill({Pt{rim, rim}, Pt{fw - rim, rim}, Pt{fw - rim, fh - rim}, Pt{rim, fh - rim}}, k);
        }
        // The left and right strips run only between the top and bottom ones, and the tint stays
        // inside all four. No area is painted twice, which would show with a translucent colour.
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, rim}, Pt{0, rim}}, col);
        c.fill({Pt{0, fh - rim}, Pt{fw, fh - rim}, Pt{fw, fh}, Pt{0, fh}}, col);
        c.fill({Pt{0, rim}, Pt{rim, rim}, Pt{rim, fh - rim}, Pt{0, fh - rim}}, col);
        c.fill({Pt{fw - rim, rim}, Pt{fw, rim}, Pt{fw, fh - rim}, Pt{fw - rim, fh - rim}}, col);
    } else {
        // A shape not listed above is drawn as a symbol over 0.9 of the frame, so the names of
        // glyph() work for interface frames too.
        glyph(c, shape, Pt{fw / 2, fh / 2}, std::min(fw, fh) * 0.9f, col, seedOf(f.name));
    }
    c.outline(0.6f, 0.4f);
    return finish(c, out);
}

// One-shot and looping effects.
// ---- the main menu's town picture and the animations laid over it ----
// Both are drawn on a 480 x 320 point canvas; the animations' spots lie on the picture's
// chimneys, towers and river, so they line up when drawn over it at (0, 0).

struct TownHouse {
    float x, w, h;  // left edge, width and wall height at the base line
    bool chimney;
    const char* roof;
};
const float kTownBase = 236;
// Listed in the order they are drawn, from left to right. Six houses have a chimney, which gives
// smoke spots 1 to 6; adding, removing or reordering chimneys renumbers those spots.
const TownHouse kTownHouses[] = {
    {104, 30, 26, true, "#a8442a"}, {132, 26, 32, false, "#8a3a26"}, {156, 34, 24, true, "#b4522e"},
    {214, 30, 30, true, "#9a4028"}, {242, 26, 24, false, "#b4522e"}, {266, 32, 28, true, "#8a3a26"},
    {296, 28, 22, true, "#a8442a"}, {322, 34, 30, true, "#9a4028"},
};

// The point of an animation's spot on the picture: "smoke" 1..6 (chimney tops), "flag" 0..2
// (tower tops), "sparkle" 0..3 (on the river).
Pt townSpot(const std::string& kind, int n)
{
    if (kind == "smoke") {
        int k = 0;
        for (const TownHouse& house : kTownHouses) {
            // Counts chimneys, not houses, up to the n-th. The first gives x = 104 + 30 * 0.72 =
            // 125.6 and y = 236 - 26 - 13.5 - 6 = 190.5, at the chimney's cap. The position
            // repeats the formula in drawTimberHouse, so the two have to change together. A number
            // without a chimney gets the fixed point below.
            if (house.chimney && ++k == n) {
                return Pt{house.x + house.w * 0.72f, kTownBase - house.h - house.w * 0.45f - 6};
            }
        }
        return Pt{200, 180};
    }
    if (kind == "flag") {
        const Pt flags[] = {{44, 78}, {108, 78}, {76, 52}};
        // A number out of range takes the nearest flag, so the index stays inside the table.
        return flags[std::max(0, std::min(n, 2))];
    }
    const Pt sparkles[] = {{70, 276}, {180, 284}, {300, 278}, {420, 286}};
    return sparkles[std::max(0, std::min(n, 3))];
}

void drawTimberHouse(Canvas& c, const TownHouse& house)
{
    // The house is built up in layers: wall, shaded right quarter, beams, windows, door, roof and
    // last the chimney, which stands in front of the roof. Posts are a third of the width apart,
    // and the margin of 0.1 in their loop keeps rounding from losing the last one.
    const float x0 = house.x, x1 = house.x + house.w, top = kTownBase - house.h;
    const Colour wall = rgb("#efe2c0"), beam = rgb("#5a3a22");
    c.fill({Pt{x0, kTownBase}, Pt{x1, kTownBase}, Pt{x1, top}, Pt{x0, top}}, wall);
    c.fill({Pt{x1 - house.w * 0.25f, kTownBase}, Pt{x1, kTownBase}, Pt{x1, top}, Pt{x1 - house.w * 0.25f, top}},
           shade(wall, 0.86f));
    // Timber frame: posts, a rail and braces.
    for (float x = x0; x <= x1 + 0.1f; x += house.w / 3) c.line(Pt{x, kTownBase}, Pt{x, top}, 1.2f, beam);
    c.line(Pt{x0, top + house.h * 0.45f}, Pt{x1, top + house.h * 0.45f}, 1.2f, beam);
    c.line(Pt{x0, top}, Pt{x1, top}, 1.4f, beam);
    c.line(Pt{x0, top + house.h * 0.45f}, Pt{x0 + house.w / 3, top}, 1.0f, beam);
    c.line(Pt{x1, top + house.h * 0.45f}, Pt{x1 - house.w / 3, top}, 1.0f, beam);
    // Windows with warm light, a door.
    for (float x = x0 + house.w / 6; x < x1; x += house.w / 3) {
        c.fill({Pt{x - 2.5f, top + 5}, Pt{x + 2.5f, top + 5}, Pt{x + 2.5f, top + 10}, Pt{x - 2.5f, top + 10}},
               rgb("#f4c860"));
    }
    const float dx = x0 + house.w / 2;
    c.fill({Pt{dx - 3.5f, kTownBase}, Pt{dx + 3.5f, kTownBase}, Pt{dx + 3.5f, kTownBase - 11},
            Pt{dx - 3.5f, kTownBase - 11}},
           rgb("#6a4024"));
    // Gable roof with an overhang.
    const Colour roof = rgb(house.roof);
    // The gable rises 0.55 of the width above the wall and its eaves stick out 3 points on both
    // sides. The darker triangle shares the ridge point and the right eave, so it reads as the
    // side turned from the light.
    const float ridge = top - house.w * 0.55f;
    c.fill({Pt{x0 - 3, top + 1}, Pt{x1 + 3, top + 1}, Pt{x0 + house.w / 2, ridge}}, roof);
    c.fill({Pt{x0 + house.w / 2, ridge}, Pt{x1 + 3, top + 1}, Pt{x0 + house.w * 0.62f, top + 1}}, shade(roof, 0.8f));
    c.line(Pt{x0 - 3, top + 1}, Pt{x0 + house.w / 2, ridge}, 0.8f, shade(roof, 0.6f));
    c.line(Pt{x1 + 3, top + 1}, Pt{x0 + house.w / 2, ridge}, 0.8f, shade(roof, 0.6f));
    if (house.chimney) {
        const float cx = x0 + house.w * 0.72f, cy = top - house.w * 0.45f;
        c.fill({Pt{cx - 2.5f, cy + 8}, Pt{cx + 2.5f, cy + 8}, Pt{cx + 2.5f, cy - 5}, Pt{cx - 2.5f, cy - 5}},
               rgb("#8a7a6a"));
        c.fill({Pt{cx - 3.2f, cy - 5}, Pt{cx + 3.2f, cy - 5}, Pt{cx + 3.2f, cy - 6.5f}, Pt{cx - 3.2f, cy - 6.5f}},
               rgb("#6a5a4a"));
    }
}

void drawTower(Canvas& c, float cx, float top, float base, float hw, Colour stone, Colour roof)
{
    c.fill({Pt{cx - hw, base}, Pt{cx + hw, base}, Pt{cx + hw, top}, Pt{cx - hw, top}}, [=](float x, float y) {
        float k = x > cx + hw * 0.3f ? 0.82f : 1.0f;
        // Courses are 6 points high and upright joints 9 apart. Each course is shifted by 4
        // against the one above, so the joints do not line up.
        if (std::fmod(y + 1000, 6.f) < 0.7f || std::fmod(x + std::floor(y / 6) * 4 + 1000, 9.f) < 0.7f) k *= 0.85f;
        return shade(stone, k);
    });
    c.fill({Pt{cx - 2, top + 10}, Pt{cx + 2, top + 10}, Pt{cx + 2, top + 18}, Pt{cx - 2, top + 18}}, rgb("#2a2420"));
    // The roof is 2.6 half-widths high and overhangs the wall by 3 on each side; the second
    // triangle darkens its right part.
    c.fill({Pt{cx - hw - 3, top}, Pt{cx + hw + 3, top}, Pt{cx, top - hw * 2.6f}}, roof);
    c.fill({Pt{cx, top - hw * 2.6f}, Pt{cx + hw + 3, top}, Pt{cx + hw * 0.3f, top}}, shade(roof, 0.78f));
}

void paintTownPicture(Canvas& c, float fw, float fh, uint32_t seed)
{
    // Everything is laid out for 480 x 320 points and stretched to the canvas.
    const float sx = fw / 480, sy = fh / 320;
    // P takes a position in the 480 by 320 layout and stretches it to the canvas. The layers that
    // follow go from far to near: sky, clouds, hills, castle, town, meadow, river and trees.
    auto P = [&](float x, float y) { return Pt{x * sx, y * sy}; };
    auto poly = [&](std::initializer_list<Pt> pts) {
        std::vector<Pt> out;
        for (const Pt& p : pts) out.push_back(P(p.x, p.y));
        return out;
    };
    c.fill(poly({{0, 0}, {480, 0}, {480, 320}, {0, 320}}), [&](float, float y) {
        const float t = y / fh;
        // The two gradients share their colour at 0.55 of the height, so no line shows where they
        // meet.
        return t < 0.55f ? mix(rgb("#4f8fd8"), rgb("#bfe0f4"), t / 0.55f)
                         : mix(rgb("#bfe0f4"), rgb("#f6e6bc"), (t - 0.55f) / 0.45f);
    });
    // Clouds.
    for (int k = 0; k < 5; ++k) {
        const float cx = 30 + 95 * k + 30 * hashNoise(seed, k, 0), cy = 24 + 40 * hashNoise(seed, k, 1);
        Colour cloud = rgb("#ffffff");
        cloud.a = 0.85f;
        for (int i = 0; i < 4; ++i)
            c.ellipse(P(cx + i * 11 - 16, cy - (i % 2) * 5), (12 + 3 * (i % 2)) * sx, 7 * sy, cloud);
    }
    // Far hills, then the castle hill on the left and the town's hill.
    std::vector<Pt> far{P(0, 320)};
    // A hill is a closed shape: a bottom corner, points along the crest and the opposite bottom
    // corner. The last number passed to hashNoise differs from the one for the town's hill, so the
    // two do not share their bumps.
    for (int i = 0; i <= 24; ++i)
        far.push_back(P(20.f * i, 168 + 14 * std::sin(i * 0.6f + 1) + 6 * hashNoise(seed, i, 7)));
    far.push_back(P(480, 320));
    c.fill(far, rgb("#8fb88a"));
    std::vector<Pt> castleHill{P(0, 320)};
    for (int i = 0; i <= 24; ++i) {
        const float x = 10.f * i;
        // A parabola with its top at x = 76 and y = 128, under the castle. At x = 0 it has dropped
        // to about 146 and at x = 240 to about 214.
        castleHill.push_back(P(x, 128 + 0.0032f * (x - 76) * (x - 76)));
    }
    castleHill.push_back(P(240, 320));
    c.fill(castleHill, rgb("#5f9a48"));

    // The castle: curtain wall between two towers, the keep behind.
    const Colour stone = rgb("#c9c0ae"), slate = rgb("#4a5a7a");
    // The middle tower goes first so that the wall drawn next covers its foot. The two outer
    // towers follow and cover the ends of the wall.
    drawTower(c, 76 * sx, 64 * sy, 132 * sy, 11 * sx, shade(stone, 0.95f), slate);
    c.fill(poly({{40, 134}, {112, 134}, {112, 104}, {40, 104}}), shade(stone, 0.92f));
    for (float x = 40; x < 112; x += 8)
        c.fill(poly({{x, 104}, {x + 5, 104}, {x + 5, 99}, {x, 99}}), shade(stone, 0.92f));
    c.fill(poly({{70, 134}, {82, 134}, {82, 120}, {76, 114}, {70, 120}}), rgb("#3a2a1e"));
    drawTower(c, 44 * sx, 90 * sy, 136 * sy, 9 * sx, stone, slate);
    drawTower(c, 108 * sx, 90 * sy, 136 * sy, 9 * sx, stone, slate);
    for (int k = 0; k < 3; ++k) {
        // The poles end at the spots that paintTownAnimation uses for the flags, so the moving
        // flags hang on painted poles. The middle one, k = 2, is the longest.
        const Pt top = townSpot("flag", k);
        c.line(P(top.x, top.y + (k == 2 ? 16 : 8)), P(top.x, top.y - 2), 1.0f * sx, rgb("#3a3028"));
    }

    // The town's hill and the town on it.
    std::vector<Pt> townHill{P(80, 320)};
    for (int i = 0; i <= 20; ++i)
        townHill.push_back(P(80 + 20.f * i, 226 + 10 * std::sin(i * 0.5f) + 4 * hashNoise(seed, i, 9)));
    townHill.push_back(P(480, 320));
    c.fill(townHill, rgb("#6aa844"));
    // Church behind the houses.
    c.fill(poly({{182, 236}, {214, 236}, {214, 196}, {182, 196}}), rgb("#e2d8c4"));
    c.fill(poly({{178, 197}, {218, 197}, {198, 176}}), rgb("#6a4a3a"));
    drawTower(c, 200 * sx, 150 * sy, 236 * sy, 8 * sx, rgb("#e2d8c4"), rgb("#4a5a7a"));
    c.line(P(200, 128), P(200, 118), 1.2f * sx, rgb("#d0a030"));
    c.line(P(196, 122), P(204, 122), 1.2f * sx, rgb("#d0a030"));
    for (const TownHouse& house : kTownHouses) drawTimberHouse(c, house);
    // A windmill on the right.
    c.fill(poly({{392, 232}, {412, 232}, {408, 196}, {396, 196}}), rgb("#e8dcc0"));
    c.fill(poly({{392, 197}, {412, 197}, {402, 184}}), rgb("#8a3a26"));
    // Four sails a quarter turn apart, tilted by 0.4 radians so that they do not stand upright.
    for (int k = 0; k < 4; ++k) {
        const float a = 0.4f + k * kPi / 2;
        c.line(P(402, 192), P(402 + 26 * std::cos(a), 192 + 26 * std::sin(a)), 2.2f * sx, rgb("#6a4a2a"));
    }
    // Meadow in front, the river, and trees.
    std::vector<Pt> meadow{P(0, 320)};
    for (int i = 0; i <= 24; ++i) meadow.push_back(P(20.f * i, 248 + 5 * std::sin(i * 0.8f + 2)));
    meadow.push_back(P(480, 320));
    c.fill(meadow, rgb("#5c9a3c"));
    std::vector<Pt> riverTop, riverBottom;
    for (int i = 0; i <= 24; ++i) {
        const float x = 20.f * i, mid = 281 + 5 * std::sin(i * 0.45f);
        riverTop.push_back(P(x, mid - 7 - 2 * std::sin(i * 0.9f)));
        riverBottom.push_back(P(x, mid + 8));
    }
    // The lower bank is appended in reverse, so the outline runs to the right along the top and
    // back to the left along the bottom. In the same order it would cross itself.
    std::vector<Pt> river = riverTop;
    river.insert(river.end(), riverBottom.rbegin(), riverBottom.rend());
    c.fill(river, [&](float, float y) {
        // y arrives in canvas points; dividing by sy brings it back to the layout, where the water
        // darkens between 270 and 292.
        return mix(rgb("#5a9ad8"), rgb("#2f6aa8"), std::min(1.f, std::max(0.f, (y / sy - 270) / 22)));
    });
    for (int k = 0; k < 7; ++k) {
        const float x = 14 + 68 * k + 20 * hashNoise(seed, k, 3), y = 306 + 6 * hashNoise(seed, k, 4);
        c.line(P(x, y + 4), P(x, y - 8), 3 * sx, rgb("#5a3a22"));
        c.ellipse(P(x, y - 14), 11 * sx, 12 * sy, rgb("#3f7a2e"));
        c.ellipse(P(x - 3, y - 17), 6 * sx, 6 * sy, rgb("#5a9a3e"));
    }
}

// A frame of a menu animation at its spot: rising smoke, a fluttering flag or a glint.
void paintTownAnimation(Canvas& c, const std::string& shape, int spot, float t, Colour col)
{
    const Pt at = townSpot(shape == "townsmoke" ? "smoke" : shape == "townflag" ? "flag" : "sparkle", spot);
    if (shape == "townsmoke") {
        for (int k = 0; k < 4; ++k) {
            // Four puffs follow each other a quarter of the cycle apart. fmod brings a puff back
            // to the chimney after it has risen 26 points; its alpha has fallen to 0 by then, so
            // the jump is not seen.
            const float tt = std::fmod(t + k / 4.f, 1.f);
            Colour puff = col;
            puff.a = col.a * (1 - tt) * 0.8f;
            const float r = 2.2f + 4.5f * tt;
            c.ellipse(Pt{at.x + 9 * tt + 1.5f * std::sin(tt * 7 + k), at.y - 26 * tt}, r, r * 0.85f, puff);
        }
    } else if (shape == "townflag") {
        const float phase = 2 * kPi * t;
        std::vector<Pt> top, bottom;
        for (int i = 0; i <= 6; ++i) {
            // The wave grows from 0 at the pole to 1.4 at the free end, so the flag stays
            // attached. At the last point the phase is ahead by 6 * 0.9 = 5.4, the value the
            // stripe below uses for its own end.
            const float x = at.x + 2 * i, wave = 1.4f * std::sin(phase + i * 0.9f) * (i / 6.f);
            top.push_back(Pt{x, at.y - 1 + wave});
            bottom.push_back(Pt{x, at.y + 6 + wave});
        }
        std::vector<Pt> flag = top;
        flag.insert(flag.end(), bottom.rbegin(), bottom.rend());
        c.fill(flag, col);
        c.line(Pt{at.x, at.y + 2.5f}, Pt{at.x + 12, at.y + 2.5f + 1.4f * std::sin(phase + 5.4f)}, 1.2f, rgb("#f4d040"));
    } else {
        for (int k = 0; k < 3; ++k) {
            const float ph = std::fmod(t + k / 3.f, 1.f);
            const float r = std::sin(ph * kPi) * 4.5f;
            // Each glint grows and shrinks once per cycle, a third of a cycle after its neighbour;
            // below this size it is left out.
            if (r < 0.4f) continue;
            const Pt p{at.x + (k - 1) * 14.f, at.y + (k % 2) * 3.f};
            c.fill({Pt{p.x, p.y - r}, Pt{p.x + r * 0.25f, p.y}, Pt{p.x, p.y + r}, Pt{p.x - r * 0.25f, p.y}}, col);
            c.fill({Pt{p.x - r, p.y}, Pt{p.x, p.y - r * 0.25f}, Pt{p.x + r, p.y}, Pt{p.x, p.y + r * 0.25f}}, col);
        }
    }
}

bool paintFx(const FrameSpec& f, int scale, Image* out)
{
    int w = 48, h = 48;
    sizeParam(f.params, "px", &w, &h);
    Canvas c(w, h, scale);
    const std::string shape = param(f.params, "shape", "puff");
    const Colour col = colourParam(f.params, "colour", rgb("#e8e8e8"));
    // Runs from 0 to 1 with both ends shown, and a still frame takes the middle. The town
    // animations further down divide by the count instead, so that their last frame leads on to
    // the first without repeating it.
    const float t = f.count > 1 ? static_cast<float>(f.index) / (f.count - 1) : 0.5f;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Taken from the base name, which the frames of one animation share. With the full name, the
    // random places would change from frame to frame and the effect would jump about.
    const uint32_t seed = seedOf(f.base);
    if (shape == "flock") {
        // Three birds crossing the sky from left to right.
        const Pt offsets[] = {{0, 0}, {-16, 8}, {-28, -5}};
        for (int k = 0; k < 3; ++k) {
            // The leader starts 20 points left of the frame and ends 40 right of it. The last bird
            // trails by 28, so in the final frame it is 12 past the edge and the sky is empty
            // again.
            const Pt b{-20 + (fw + 60) * t + offsets[k].x,
                       fh * 0.3f - fh * 0.12f * t + offsets[k].y + 3 * std::sin(t * 9 + k)};
            // Over four frames the wings go through 0, 1, 0 and -1. k * 2 sets the middle bird
            // half a beat apart from the other two.
            const float flap = std::sin((f.index + k * 2) * kPi / 2);
            c.fill({b, Pt{b.x - 7, b.y - 5 * flap}, Pt{b.x - 2.5f, b.y + 1}}, col);
            c.fill({b, Pt{b.x + 7, b.y - 5 * flap}, Pt{b.x + 2.5f, b.y + 1}}, shade(col, 0.85f));
            c.ellipse(b, 2.2f, 1.3f, col);
        }
        return finish(c, out);
    }
    if (shape == "townsmoke" || shape == "townflag" || shape == "townsparkle") {
        paintTownAnimation(c, shape, std::atoi(param(f.params, "spot", "0").c_str()),
                           f.count > 1 ? static_cast<float>(f.index) / f.count : 0.f, col);
        return finish(c, out);
    } else if (shape == "shadow") {
        // A cloud's shadow on the ground: a few lobes merged into one light patch that fades
        // out towards its rim; where lobes overlap it grows no darker.
        struct Lobe {
            Pt c;
            float rx, ry;
        };
        std::vector<Lobe> lobes;
        for (int k = 0; k < 6; ++k) {
            const float rx = fw * (0.16f + 0.1f * hashNoise(seed, k, 2));
            const float ry = fh * (0.22f + 0.12f * hashNoise(seed, k, 3));
            const float x = fw * (0.28f + 0.44f * hashNoise(seed, k, 1));
            const float y = fh * (0.4f + 0.2f * hashNoise(seed, k, 4));
            // Keeps each lobe a point inside the frame, so the shadow has faded out before the
            // edge and shows no straight cut.
            lobes.push_back(Lobe{Pt{std::clamp(x, rx + 1, fw - rx - 1), std::clamp(y, ry + 1, fh - ry - 1)}, rx, ry});
        }
        c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, [&](float x, float y) {
            float inside = 0;
            for (const Lobe& l : lobes) {
                const float dx = (x - l.c.x) / l.rx, dy = (y - l.c.y) / l.ry;
                // 1 in the middle of a lobe, 0 on its rim and negative outside. The largest value
                // over the lobes decides, not their sum.
                inside = std::max(inside, 1 - (dx * dx + dy * dy));
            }
            // Values of 0.7 and more count as full, which gives each lobe an even core. The
            // polynomial below then eases the fall to 0, so neither the core nor the rim has a
            // visible line.
            const float m = std::clamp(inside / 0.7f, 0.f, 1.f);
            Colour k = col;
            k.a = col.a * m * m * (3 - 2 * m);
            return k;
        });
        return finish(c, out);
    } else if (shape == "puff" || shape == "cloud" || shape == "smoke") {
        const int n = shape == "smoke" ? 4 : 7;
        for (int k = 0; k < n; ++k) {
            const float a = 2 * kPi * hashNoise(seed, k, 1);
            const float rr = (shape == "smoke" ? 0.15f : 0.1f + 0.25f * t) * std::min(fw, fh);
            float x = fw / 2 + std::cos(a) * rr * 1.3f, y = fh * 0.6f + std::sin(a) * rr * 0.7f;
            // Smoke replaces the scattered position above: its puffs rise in turn, widen and fade,
            // and `continue` skips the burst drawn for the other two shapes.
            if (shape == "smoke") {
                const float tt = std::fmod(t + k / static_cast<float>(n), 1.f);
                x = fw * 0.5f + std::sin(tt * 5 + k) * fw * 0.12f;
                y = fh * (0.85f - 0.7f * tt);
                Colour k2 = col;
                k2.a = 0.75f * (1 - tt);
                c.ellipse(Pt{x, y}, fw * (0.1f + 0.12f * tt), fw * (0.1f + 0.12f * tt), k2);
                continue;
            }
            Colour k2 = col;
            // The burst spreads with t while its alpha falls from 1 in the first frame to 0.15 in
            // the last.
            k2.a = 1 - t * 0.85f;
            c.ellipse(Pt{x, y}, rr * (0.6f + 0.5f * hashNoise(seed, k, 2)), rr * (0.5f + 0.4f * hashNoise(seed, k, 3)),
                      k2);
        }
    } else if (shape == "lightpool") {
        // The glowing ground under a placement marker, breathing softly.
        const float pulse = 0.8f + 0.2f * std::sin(t * 2 * kPi);
        // The largest ellipse comes first and the smaller ones lie on it. Each layer is faint, and
        // where all four overlap in the middle they add up to the brightest light.
        for (int k = 4; k >= 1; --k) {
            Colour k2 = col;
            k2.a = col.a * 0.22f * pulse;
            c.ellipse(Pt{fw / 2, fh / 2}, fw * 0.12f * k, fh * 0.12f * k, k2);
        }
    } else if (shape == "lightcone") {
        // A beam of light rising from the ground, brightest at its foot.
        const float pulse = 0.85f + 0.15f * std::sin(t * 2 * kPi);
        c.fill({Pt{fw * 0.2f, fh}, Pt{fw * 0.8f, fh}, Pt{fw, 0}, Pt{0, 0}}, [=](float, float y) {
            Colour b = col;
            // y grows downwards, so the factor y / fh is 1 at the foot of the beam and 0 at its
            // top.
            b.a = col.a * 0.45f * pulse * (y / fh);
            return b;
        });
    } else if (shape == "sparkle" || shape == "glitter") {
        for (int k = 0; k < 5; ++k) {
            // Each sparkle starts at its own point of the cycle, so they do not flash together.
            // The radius follows half a sine wave, from nothing up to 0.12 of the width and back.
            const float ph = std::fmod(t + hashNoise(seed, k, 0), 1.f);
            const float r = std::sin(ph * kPi) * fw * 0.12f;
            if (r < 0.3f) continue;
            const Pt p{fw * (0.15f + 0.7f * hashNoise(seed, k, 1)), fh * (0.15f + 0.7f * hashNoise(seed, k, 2))};
            c.fill({Pt{p.x, p.y - r}, Pt{p.x + r * 0.25f, p.y}, Pt{p.x, p.y + r}, Pt{p.x - r * 0.25f, p.y}}, col);
            c.fill({Pt{p.x - r, p.y}, Pt{p.x, p.y - r * 0.25f}, Pt{p.x + r, p.y}, Pt{p.x, p.y + r * 0.25f}}, col);
        }
    } else if (shape == "coin") {
        // The width follows a cosine without its sign, which makes the coin seem to turn. The
        // lower limits on both ellipses keep a thin edge visible when it is seen from the side.
        const float squeeze = std::fabs(std::cos(t * kPi * 2));
        c.ellipse(Pt{fw / 2, fh / 2}, std::max(1.f, fw * 0.38f * squeeze), fh * 0.38f, rgb("#c89a2a"));
        c.ellipse(Pt{fw / 2, fh / 2}, std::max(0.5f, fw * 0.3f * squeeze), fh * 0.3f, col);
        c.outline(0.6f, 0.4f);
    } else if (shape == "rays") {
        // Sun beams falling from the top left corner.
        const int n = 5;
        for (int k = 0; k < n; ++k) {
            // A beam is the wedge between the angles a0 and a1, measured downwards from the top
            // edge. The beams start about 0.28 radians apart, and the noise varies their start and
            // width.
            const float a0 = 0.15f + k * 0.28f + 0.1f * hashNoise(seed, k, 0),
                        a1 = a0 + 0.08f + 0.05f * hashNoise(seed, k, 1);
            Colour beam = col;
            beam.a = col.a * (0.5f + 0.5f * hashNoise(seed, k, 2));
            const float r = std::max(fw, fh) * 1.4f;
            c.fill({Pt{0, 0}, Pt{r * std::cos(a0), r * std::sin(a0)}, Pt{r * std::cos(a1), r * std::sin(a1)}},
                   [=](float x, float y) {
                       Colour b = beam;
                       // The light falls off evenly with the distance from the corner and ends at
                       // r, which is 1.4 times the longer side of the frame.
                       b.a *= std::max(0.f, 1 - std::sqrt(x * x + y * y) / r);
                       return b;
                   });
        }
    } else if (shape == "ripple") {
        Colour k2 = col;
        k2.a = 1 - t;
        c.ring(Pt{fw / 2, fh / 2}, fw * 0.45f * (0.3f + 0.7f * t), fh * 0.45f * (0.3f + 0.7f * t), 1, k2);
    } else if (shape == "bird" || shape == "butterfly") {
        const float flap = std::sin(t * 2 * kPi);
        const Pt b{fw / 2, fh / 2};
        c.fill({b, Pt{b.x - fw * 0.4f, b.y - fh * 0.3f * flap}, Pt{b.x - fw * 0.15f, b.y + 1}}, col);
        c.fill({b, Pt{b.x + fw * 0.4f, b.y - fh * 0.3f * flap}, Pt{b.x + fw * 0.15f, b.y + 1}}, shade(col, 0.85f));
        c.ellipse(b, 1.2f, fh * 0.15f, rgb("#302820"));
    } else if (shape == "fish") {
        // Half a sine wave: 0 in the first and last frame and 1 in the middle. Near 0 the fish is
        // under water and left out, while the ring on the surface is at its strongest.
        const float jump = std::sin(t * kPi);
        if (jump > 0.05f) {
            const Pt p{fw * (0.3f + 0.4f * t), fh * (0.7f - 0.4f * jump)};
            c.ellipse(p, 4, 1.8f, col);
            c.fill({Pt{p.x - 4, p.y}, Pt{p.x - 7, p.y - 2}, Pt{p.x - 7, p.y + 2}}, col);
        }
        Colour k2 = rgb("#ffffff");
        k2.a = 0.6f * (1 - jump);
        c.ring(Pt{fw * 0.3f, fh * 0.72f}, 5 + 4 * t, 2 + 2 * t, 0.8f, k2);
    } else if (shape == "duck") {
        const Pt p{fw / 2 + std::sin(t * 2 * kPi) * 3, fh * 0.6f};
        c.ellipse(p, 6, 3.5f, rgb("#f4f0e0"));
        c.ellipse(Pt{p.x + 4, p.y - 4}, 2.6f, 2.6f, rgb("#3a7a3a"));
        c.fill({Pt{p.x + 6, p.y - 4}, Pt{p.x + 9, p.y - 3}, Pt{p.x + 6, p.y - 2.5f}}, rgb("#f0a020"));
        c.outline(0.5f, 0.4f);
    } else {
        c.ellipse(Pt{fw / 2, fh / 2}, fw * 0.3f, fh * 0.3f, col);
    }
    return finish(c, out);
}

// ---- files ----

bool loadFont(std::vector<unsigned char>* data, stbtt_fontinfo* info, const std::string& path)
{
    // The font info keeps pointing into `data`, so the caller has to keep those bytes alive and
    // unchanged for as long as it uses the info. A file that cannot be opened leaves `data` empty,
    // which is tested before stb_truetype reads from it.
    std::ifstream in(path, std::ios::binary);
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !data->empty() && stbtt_InitFont(info, data->data(), stbtt_GetFontOffsetForIndex(data->data(), 0));
}

// What a cell of the number fonts stands for. The labels write a few characters of the
// atlas for signs: ':' the slash, '<' plus, '=' minus, '>' the arrow between inputs and
// product, '@' and 'A' the decimal and thousands separators, 'B' the times sign of the
// merchant's goods; ';' is infinity, drawn a quarter turn round since its label is turned.
struct CellGlyph {
    int code;
    bool quarterTurn;
};

CellGlyph cellGlyph(char cell, const std::string& percent)
{
    // Tested first, so the percent cell wins over a sign or digit with the same character.
    if (!percent.empty() && cell == percent[0]) return {'%', false};
    switch (cell) {
    case ':': return {'/', false};
    case ';': return {0x221E, true};
    case '<': return {'+', false};
    case '=': return {0x2212, false};
    case '>': return {0x2192, false};
    case '@': return {'.', false};
    case 'A': return {',', false};
    case 'B': return {0x00D7, false};
    default: return {cell, false};
    }
}

// A glyph strip for the engine's atlas labels: one cell per character from `first` to `last`.
bool paintFontStrip(const FileSpec& f, int scale, Image* out, std::string* error)
{
    int cw = 7, ch = 11;
    sizeParam(f.params, "cell", &cw, &ch);
    const std::string range = param(f.params, "chars", "0-B");
    // The range is read as its first and third character. The default "0-B" runs from '0' to 'B',
    // which is 19 cells, so with cells of 7 by 11 the strip is 133 by 11 pixels at scale 1. A
    // single character gives one cell. The last character must not come before the first.
    const char first = range[0], last = range.size() > 2 ? range[2] : range[0];
    const Colour col = colourParam(f.params, "colour", rgb("#ffffff"));
    const Colour edge = colourParam(f.params, "edge", rgb("#302010"));
    const int n = last - first + 1;
    Image img(n * cw * scale, ch * scale);
    std::vector<unsigned char> data;
    stbtt_fontinfo info;
    if (!loadFont(&data, &info, param(f.params, "font", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"))) {
        *error = f.path + ": cannot load the font";
        return false;
    }
    const float fullSize = stbtt_ScaleForPixelHeight(&info, ch * scale * 1.05f);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // "percent=C": the cell of character C carries the percent sign.
    const std::string percent = param(f.params, "percent", "");
    const int cellW = cw * scale, cellH = ch * scale;
    for (int i = 0; i < n; ++i) {
        const CellGlyph glyph = cellGlyph(static_cast<char>(first + i), percent);
        // stb_truetype returns 0 for a character the font does not have. Failing here keeps an
        // empty box from ending up in the strip in place of a sign.
        if (!stbtt_FindGlyphIndex(&info, glyph.code)) {
            *error = f.path + ": the font has no glyph for cell " + std::string(1, static_cast<char>(first + i));
            return false;
        }
        // Wide signs narrow to leave a pixel of edge inside the cell; their height stays, so
        // every digit keeps one height and baseline.
        float fx = fullSize;
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBox(&info, glyph.code, fx, fullSize, &x0, &y0, &x1, &y1);
        // A turned sign will take its present width from the cell's height. At scale 2 a cell 7
        // points wide has 14 pixels, of which 10 remain between the edges.
        const int room = (glyph.quarterTurn ? cellH : cellW) - 2 * scale;
        if (x1 - x0 > room) {
            fx *= static_cast<float>(room) / static_cast<float>(x1 - x0);
            // The box is measured again because narrowing changes both its width and its left
            // offset.
            stbtt_GetCodepointBitmapBox(&info, glyph.code, fx, fullSize, &x0, &y0, &x1, &y1);
        }
        int gw = x1 - x0, gh = y1 - y0;
        if (gw <= 0 || gh <= 0) continue;
        std::vector<unsigned char> bm(static_cast<size_t>(gw) * gh);
        stbtt_MakeCodepointBitmap(&info, bm.data(), gw, gh, gw, fx, fullSize, glyph.code);
        int ox = i * cellW + (cellW - gw) / 2;
        // In stb_truetype y0 is negative above the baseline, so adding it to the baseline gives
        // the top row of the bitmap. The baseline depends on the font's ascent and not on the
        // glyph, which keeps it the same in each cell.
        int oy = static_cast<int>(std::lround(ascent * fullSize * 0.92f)) + y0;
        if (glyph.quarterTurn) {
            std::vector<unsigned char> turned(bm.size());
            // A clockwise quarter turn: the pixel in row y, column x moves to row x, column gh - 1
            // - y, so the top left one ends up at the top right. The new rows are gh pixels long,
            // which is why gw and gh are swapped afterwards.
            for (int y = 0; y < gh; ++y) {
                for (int x = 0; x < gw; ++x)
                    turned[static_cast<size_t>(x) * gh + (gh - 1 - y)] = bm[static_cast<size_t>(y) * gw + x];
            }
            bm.swap(turned);
            std::swap(gw, gh);
            // A turned sign is centred in its cell both ways and does not sit on the baseline.
            ox = i * cellW + (cellW - gw) / 2;
            oy = (cellH - gh) / 2;
        }
        // Edge first (one pixel around), then the glyph.
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < gh; ++y) {
                for (int x = 0; x < gw; ++x) {
                    const int a = bm[static_cast<size_t>(y) * gw + x];
                    if (!a) continue;
                    // In the first pass a covered pixel is stamped as a square that reaches
                    // `scale` pixels to each side, so the edge is one point wide at any scale; in
                    // the second pass it is the pixel alone.
                    const int r = pass == 0 ? scale : 0;
                    for (int dy = -r; dy <= r; ++dy) {
                        for (int dx = -r; dx <= r; ++dx) {
                            const int px = ox + x + dx, py = oy + y + dy;
                            // Clipped to the glyph's own cell, so its edge does not run into the
                            // neighbouring character.
                            if (px < i * cellW || px >= (i + 1) * cellW || py < 0 || py >= img.height) continue;
                            uint8_t* d = img.at(px, py);
                            const Colour k = pass == 0 ? edge : col;
                            const float aa = a / 255.f;
                            const float da = d[3] / 255.f;
                            // Lays the new colour over the old with straight, not premultiplied,
                            // alpha: 0.5 over 0.5 gives 0.75. The two colours are weighted by
                            // their share of the result and divided by it, so a half covered pixel
                            // on clear ground keeps its full colour and no dark fringe appears.
                            const float oa = aa + da * (1 - aa);
                            auto ch8 = [&](float s, uint8_t dv) {
                                return static_cast<uint8_t>(
                                    std::lround(oa > 0 ? (s * aa + dv / 255.f * da * (1 - aa)) / oa * 255 : 0));
                            };
                            d[0] = ch8(k.r, d[0]);
                            d[1] = ch8(k.g, d[1]);
                            d[2] = ch8(k.b, d[2]);
                            d[3] = static_cast<uint8_t>(std::lround(oa * 255));
                        }
                    }
                }
            }
        }
    }
    *out = std::move(img);
    return true;
}

// Writes a line of text centred on (cx, cy) (points) into a finished image, with an edge.
bool stampText(Image& img, int scale, const std::string& text, const std::string& font, float heightPoints, float cx,
               float cy, Colour col, Colour edge)
{
    std::vector<unsigned char> data;
    stbtt_fontinfo info;
    if (!loadFont(&data, &info, font)) return false;
    const float fs = stbtt_ScaleForPixelHeight(&info, heightPoints * scale);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // A first pass adds up the advances so that the line can be centred; the second moves penX by
    // the same advances. Each byte counts as one code point, so the text has to be ASCII or
    // Latin-1.
    float width = 0;
    for (char ch : text) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&info, static_cast<unsigned char>(ch), &advance, &bearing);
        width += advance * fs;
    }
    float penX = cx * scale - width / 2;
    // The descent is negative in stb_truetype. Half the sum of ascent and descent is therefore the
    // distance from the middle of the line to its baseline, which centres the line on cy.
    const int baseline = static_cast<int>(std::lround(cy * scale + (ascent + descent) * fs / 2));
    // The edge grows with the letters, a fourteenth of their height and at least one pixel:
    // letters 21 points high at scale 2 get 3 pixels.
    const int r = std::max(1, static_cast<int>(std::lround(heightPoints * scale / 14)));
    for (char ch : text) {
        const int code = static_cast<unsigned char>(ch);
        int advance, bearing, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&info, code, &advance, &bearing);
        stbtt_GetCodepointBitmapBox(&info, code, fs, fs, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A space has an empty box; it is not drawn but still moves the pen below.
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> bm(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmap(&info, bm.data(), gw, gh, gw, fs, fs, code);
            const int ox = static_cast<int>(std::lround(penX)) + x0, oy = baseline + y0;
            for (int pass = 0; pass < 2; ++pass) {
                const int rr = pass == 0 ? r : 0;
                const Colour k = pass == 0 ? edge : col;
                for (int y = 0; y < gh; ++y) {
                    for (int x = 0; x < gw; ++x) {
                        const int a = bm[static_cast<size_t>(y) * gw + x];
                        if (!a) continue;
                        for (int dy = -rr; dy <= rr; ++dy) {
                            for (int dx = -rr; dx <= rr; ++dx) {
                                const int px = ox + x + dx, py = oy + y + dy;
                                if (px < 0 || px >= img.width || py < 0 || py >= img.height) continue;
                                uint8_t* d = img.at(px, py);
                                // The colour's own alpha is multiplied with the coverage here, so
                                // translucent lettering is possible; the blend is otherwise the
                                // one in paintFontStrip.
                                const float aa = a / 255.f * k.a, da = d[3] / 255.f;
                                const float oa = aa + da * (1 - aa);
                                auto ch8 = [&](float s, uint8_t dv) {
                                    return static_cast<uint8_t>(
                                        std::lround(oa > 0 ? (s * aa + dv / 255.f * da * (1 - aa)) / oa * 255 : 0));
                                };
                                d[0] = ch8(k.r, d[0]);
                                d[1] = ch8(k.g, d[1]);
                                d[2] = ch8(k.b, d[2]);
                                d[3] = static_cast<uint8_t>(std::lround(oa * 255));
                            }
                        }
                    }
                }
            }
        }
        penX += advance * fs;
    }
    return true;
}

// The game's title on a parchment scroll, and the developer's logo: a crest with the name.
bool paintTitle(const FileSpec& f, int scale, Image* out, bool logo)
{
    int w = 240, h = 100;
    sizeParam(f.params, "px", &w, &h);
    Canvas c(w, h, scale);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const std::string text = param(f.params, "text", "Kelmora");
    const std::string font = param(f.params, "font", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
    if (logo) {
        // A shield with a tower, the name below it.
        const float cx = fw / 2, top = fh * 0.06f, bottom = fh * 0.62f, hw = fh * 0.26f;
        c.fill({Pt{cx - hw, top}, Pt{cx + hw, top}, Pt{cx + hw, bottom - hw * 0.8f}, Pt{cx, bottom},
                Pt{cx - hw, bottom - hw * 0.8f}},
               rgb("#2a4a8a"));
        // The right half is painted over the first colour and shares the shield's tip at (cx,
        // bottom), which gives two halves with a straight line between them.
        c.fill({Pt{cx, top}, Pt{cx + hw, top}, Pt{cx + hw, bottom - hw * 0.8f}, Pt{cx, bottom}}, rgb("#a02a2a"));
        const Colour gold = rgb("#e8c040");
        c.fill({Pt{cx - hw * 0.3f, bottom - hw * 0.5f}, Pt{cx + hw * 0.3f, bottom - hw * 0.5f},
                Pt{cx + hw * 0.3f, top + hw * 0.5f}, Pt{cx - hw * 0.3f, top + hw * 0.5f}},
               gold);
        for (int k = -1; k <= 1; ++k) {
            const float x = cx + k * hw * 0.22f;
            c.fill({Pt{x - hw * 0.08f, top + hw * 0.5f}, Pt{x + hw * 0.08f, top + hw * 0.5f},
                    Pt{x + hw * 0.08f, top + hw * 0.32f}, Pt{x - hw * 0.08f, top + hw * 0.32f}},
                   gold);
        }
        c.outline(1.2f, 0.35f);
        // The lettering comes after outline and finish because stampText works on the pixels of an
        // image. A local image is used, so a font that cannot be loaded leaves *out untouched.
        Image img;
        finish(c, &img);
        if (!stampText(img, scale, text, font, fh * 0.22f, fw / 2, fh * 0.8f, rgb("#3a2a1e"), rgb("#ffffff")))
            return false;
        *out = std::move(img);
        return true;
    }
    // A scroll: the sheet with shaded rolls at both ends.
    const Colour paper = rgb("#f2e2b6"), roll = rgb("#d8c08a");
    c.fill({Pt{fw * 0.08f, fh * 0.14f}, Pt{fw * 0.92f, fh * 0.14f}, Pt{fw * 0.92f, fh * 0.86f},
            Pt{fw * 0.08f, fh * 0.86f}},
           [&](float x, float y) { return shade(paper, 0.94f + 0.08f * std::sin(x / fw * kPi) - 0.05f * y / fh); });
    // The rolls are centred on the two ends of the sheet and hide its straight sides. The
    // narrower, darker ellipse gives each one its depth.
    for (float x : {fw * 0.08f, fw * 0.92f}) {
        c.ellipse(Pt{x, fh / 2}, fw * 0.045f, fh * 0.4f, roll);
        c.ellipse(Pt{x, fh / 2}, fw * 0.02f, fh * 0.36f, shade(roll, 0.8f));
    }
    c.line(Pt{fw * 0.2f, fh * 0.76f}, Pt{fw * 0.8f, fh * 0.76f}, 1.2f, rgb("#a02a2a"));
    c.ellipse(Pt{fw / 2, fh * 0.76f}, 3, 3, rgb("#a02a2a"));
    c.outline(1.0f, 0.4f);
    Image img;
    finish(c, &img);
    if (!stampText(img, scale, text, font, fh * 0.42f, fw / 2, fh * 0.45f, rgb("#8a1e1e"), rgb("#f4d878")))
        return false;
    *out = std::move(img);
    return true;
}

// Backgrounds and banners: a landscape or a sky with the town's silhouette.
bool paintPicture(const FileSpec& f, int scale, Image* out)
{
    int w = 480, h = 320;
    sizeParam(f.params, "px", &w, &h);
    Canvas c(w, h, scale);
    const std::string scene = param(f.params, "scene", "meadow");
    const bool winter = param(f.params, "theme") == "winter";
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The scatter follows the file's path, so two pictures of the same scene get different
    // details.
    const uint32_t seed = seedOf(f.path);
    // Returns before the sky is filled in, which keeps the area above the grass clear.
    if (scene == "foreground") {
        // Grass and flowers along the bottom edge, on a clear canvas.
        for (int k = 0; k < 90; ++k) {
            const float x = fw * hashNoise(seed, k, 0), hgt = fh * (0.25f + 0.5f * hashNoise(seed, k, 1));
            const Colour blade = shade(rgb("#3f7a2e"), 0.8f + 0.4f * hashNoise(seed, k, 2));
            // A blade is a triangle standing on the bottom edge. With noise from 0 to 1 its tip
            // leans by up to 6 points to either side.
            c.fill({Pt{x - 2, fh}, Pt{x + 2, fh}, Pt{x + 3 * (hashNoise(seed, k, 3) - 0.5f) * 4, fh - hgt}}, blade);
        }
        const char* const petals[] = {"#f0e040", "#ffffff", "#e05050", "#c070e0"};
        for (int k = 0; k < 16; ++k) {
            const Pt p{fw * hashNoise(seed, k, 5), fh * (0.45f + 0.4f * hashNoise(seed, k, 6))};
            c.ellipse(p, 2.2f, 2.2f, rgb(petals[k % 4]));
            c.ellipse(p, 0.9f, 0.9f, rgb("#f0a020"));
        }
        return finish(c, out);
    }
    const Colour skyTop = winter ? rgb("#8aa8c8") : rgb("#5a9ae0"), skyLow = winter ? rgb("#e0e8f0") : rgb("#cfe8f8");
    c.fill({Pt{0, 0}, Pt{fw, 0}, Pt{fw, fh}, Pt{0, fh}}, [&](float, float y) { return mix(skyTop, skyLow, y / fh); });
    if (scene == "town") {
        paintTownPicture(c, fw, fh, seed);
    } else if (scene == "bar" || scene == "plain") {
        const Colour col = colourParam(f.params, "colour", rgb("#c8a064"));
        roundedRect(c, 0, 0, fw, fh, std::min(fw, fh) / 2, shade(col, 0.6f));
        roundedRect(c, 1, 1, fw - 1, fh - 1, std::min(fw, fh) / 2 - 1, col);
        roundedRect(c, 2, 2, fw - 2, fh * 0.45f, std::min(fw, fh) / 2 - 2, shade(col, 1.2f));
    } else {
        // Hills, then a town silhouette with a church, a mill and houses.
        const Colour hill = winter ? rgb("#f0f4f8") : rgb("#6aa844"), hill2 = winter ? rgb("#d8e0e8") : rgb("#4f8a36");
        std::vector<Pt> back{Pt{0, fh}};
        for (int i = 0; i <= 24; ++i)
            back.push_back(Pt{fw * i / 24, fh * (0.55f + 0.06f * std::sin(i * 0.7f + seed % 7))});
        back.push_back(Pt{fw, fh});
        c.fill(back, hill2);
        // Foot line of the houses and the church. The front hill is painted after them and waves
        // around 0.7 of the height, so it covers their feet where it rises above this line.
        const float base = fh * 0.68f;
        for (int i = 0; i < 9; ++i) {
            const float x = fw * (0.18f + 0.07f * i), hw = fw * 0.025f,
                        hh = fh * (0.05f + 0.03f * hashNoise(seed, i, 0));
            c.fill({Pt{x - hw, base}, Pt{x + hw, base}, Pt{x + hw, base - hh}, Pt{x - hw, base - hh}}, rgb("#e8d8b0"));
            c.fill({Pt{x - hw * 1.2f, base - hh}, Pt{x + hw * 1.2f, base - hh}, Pt{x, base - hh - hw * 1.2f}},
                   winter ? rgb("#f8f8fc") : rgb("#b04a2a"));
        }
        const float tx = fw * 0.5f;
        c.fill({Pt{tx - fw * 0.02f, base}, Pt{tx + fw * 0.02f, base}, Pt{tx + fw * 0.02f, base - fh * 0.22f},
                Pt{tx - fw * 0.02f, base - fh * 0.22f}},
               rgb("#d8d0c0"));
        c.fill(
            {Pt{tx - fw * 0.03f, base - fh * 0.22f}, Pt{tx + fw * 0.03f, base - fh * 0.22f}, Pt{tx, base - fh * 0.34f}},
            rgb("#4a5a7a"));
        std::vector<Pt> front{Pt{0, fh}};
        for (int i = 0; i <= 24; ++i) front.push_back(Pt{fw * i / 24, fh * (0.7f + 0.05f * std::sin(i * 0.5f + 2))});
        front.push_back(Pt{fw, fh});
        c.fill(front, hill);
        // These two scenes get a red ribbon with a notch at both ends across the sky, between 0.06
        // and 0.34 of the height.
        if (scene == "menu" || scene == "loading") {
            c.fill({Pt{fw * 0.1f, fh * 0.06f}, Pt{fw * 0.9f, fh * 0.06f}, Pt{fw * 0.86f, fh * 0.2f},
                    Pt{fw * 0.9f, fh * 0.34f}, Pt{fw * 0.1f, fh * 0.34f}, Pt{fw * 0.14f, fh * 0.2f}},
                   rgb("#a02a2a"));
        }
    }
    return finish(c, out);
}

}  // namespace

Colour themed(const std::string& theme, Colour summer, Colour winter)
{
    return theme == "winter" ? winter : summer;
}

// Gives access to a skin's main colour from outside: the shirt or dress of a person, or the coat
// of an animal.
Colour shirtOf(const std::string& skin)
{
    return skinLook(skin).shirt;
}

// Chooses the painter by kind. `error` is set for a bad tile and for an unknown kind, and it is
// handed on to paintDeco, paintAmbient and paintBuilding, whose false result is returned as it is.
bool paintFrame(const FrameSpec& f, int scale, Image* out, std::string* error)
{
    if (f.kind == "tile" || f.kind == "street" || f.kind == "bridge") return paintTile(f, scale, out, error);
    if (f.kind == "unit") return paintUnit(f, scale, out);
    if (f.kind == "carried") return paintCarried(f, scale, out);
    if (f.kind == "icon") return paintIcon(f, scale, out);
    if (f.kind == "ui") return paintUi(f, scale, out);
    if (f.kind == "fx") return paintFx(f, scale, out);
    if (f.kind == "picture") {
        // The frame is passed on as a file whose path is the frame's name, so the name also
        // becomes the seed of the picture.
        FileSpec file;
        file.path = f.name;
        file.kind = f.kind;
        file.params = f.params;
        return paintPicture(file, scale, out);
    }
    // These kinds take their canvas size from the same function, so a layer such as snow or decay
    // has the size of its building when both carry the same params.
    if (f.kind == "building" || f.kind == "decay" || f.kind == "snow" || f.kind == "work" || f.kind == "deco" ||
        f.kind == "decosnow" || f.kind == "ambient") {
        int w = 64, h = 64;
        buildingCanvasSize(f.params, &w, &h);
        Canvas c(w, h, scale);
        bool ok = false;
        if (f.kind == "deco" || f.kind == "decosnow")
            ok = paintDeco(f, c, error);
        else if (f.kind == "ambient")
            ok = paintAmbient(f, c, error);
        else
            ok = paintBuilding(f, c, error);
        if (!ok) return false;
        return finish(c, out);
    }
    *error = "unknown kind '" + f.kind + "'";
    return false;
}

// Title, logo and watermark need lettering and are picked out before the general picture. Icons,
// interface pieces and effects are wrapped as a still frame that has the path as its name, so
// glyphForName searches the whole path, folders included, for a symbol.
bool paintFile(const FileSpec& f, int scale, Image* out, std::string* error)
{
    if (f.kind == "font") return paintFontStrip(f, scale, out, error);
    if (f.kind == "picture" && (param(f.params, "scene") == "title" || param(f.params, "scene") == "logo")) {
        if (!paintTitle(f, scale, out, param(f.params, "scene") == "logo")) {
            *error = f.path + ": cannot load the font";
            return false;
        }
        return true;
    }
    if (f.kind == "picture" && param(f.params, "scene") == "watermark") {
        // The name alone, light with a dark edge, on a clear canvas.
        int w = 120, h = 30;
        sizeParam(f.params, "px", &w, &h);
        Canvas c(w, h, scale);
        Image img;
        // A canvas on which nothing was drawn supplies the clear ground that the text is stamped
        // on.
        finish(c, &img);
        const std::string font = param(f.params, "font", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
        if (!stampText(img, scale, param(f.params, "text", "Kelmora"), font, h * 0.7f, w / 2.f, h / 2.f,
                       colourParam(f.params, "colour", rgb("#ffffffd0")), rgb("#30201880"))) {
            *error = f.path + ": cannot load the font";
            return false;
        }
        *out = std::move(img);
        return true;
    }
    if (f.kind == "picture") return paintPicture(f, scale, out);
    if (f.kind == "icon" || f.kind == "ui" || f.kind == "fx") {
        FrameSpec frame;
        frame.name = f.path;
        frame.base = f.path;
        frame.kind = f.kind;
        frame.params = f.params;
        return paintFrame(frame, scale, out, error);
    }
    *error = "unknown file kind '" + f.kind + "'";
    return false;
}

// ---- isometric parts ----

void Draw::box(float u0, float v0, float u1, float v1, float z0, float z1, Colour wall, Colour top, int texture)
{
    // Makes the shader of one face: `base` is its colour and `light` its brightness, to which the
    // pattern and a fine grain are applied. The parameter `wall` hides the method of that name,
    // which is why the calls below go through this->.
    auto tex = [&](Colour base, float light) {
        return [=](float x, float y) {
            float k = light;
            if (texture == 1) {  // timber: vertical boards
                if (std::fmod(x + 1000, 4.f) < 0.6f) k *= 0.85f;
            } else if (texture == 2) {  // stone: courses and joints
                const float row = std::floor(y / 4);
                // Joints move by 3 from one course to the next, so they do not stand above each
                // other.
                if (std::fmod(y + 1000, 4.f) < 0.6f || std::fmod(x + row * 3 + 1000, 7.f) < 0.6f) k *= 0.82f;
            } else if (texture == 3) {  // plaster with beams
                if (std::fmod(x + 1000, 10.f) < 1.2f) return shade(rgb("#5a3a22"), light);
            }
            return shade(base, k * (0.97f + 0.06f * hashNoise(seed, static_cast<int>(x), static_cast<int>(y))));
        };
    };
    // Left wall (facing +v), right wall (facing +u), top.
    this->wall({iso.p(u0, v1, z0), iso.p(u1, v1, z0), iso.p(u1, v1, z1), iso.p(u0, v1, z1)}, tex(wall, 1.0f));
    // Only the walls at v1 and u1 face the viewer; the other two are not drawn. The top goes
    // through roof() and the walls through wall(), so in Snow mode the top is whitened and the
    // walls are erased.
    this->wall({iso.p(u1, v1, z0), iso.p(u1, v0, z0), iso.p(u1, v0, z1), iso.p(u1, v1, z1)}, tex(wall, 0.72f));
    roof({iso.p(u0, v0, z1), iso.p(u1, v0, z1), iso.p(u1, v1, z1), iso.p(u0, v1, z1)},
         [top](float, float) { return top; });
    detailLine(iso.p(u1, v1, z0), iso.p(u1, v1, z1), 0.6f, shade(wall, 0.45f));
}

void Draw::gable(float u0, float v0, float u1, float v1, float z, float rise, Colour roof, Colour gableEnd, bool alongU)
{
    auto tiles = [&](Colour base, float light) {
        return [=](float x, float y) {
            const float n = hashNoise(seed, static_cast<int>(x / 3), static_cast<int>(y / 2));
            const bool row = std::fmod(y + x * 0.5f + 1000, 3.5f) < 0.7f;
            return shade(base, light * (row ? 0.8f : 0.95f + 0.1f * n));
        };
    };
    // With alongU the ridge runs along u, halfway between v0 and v1, and the triangular end at u1
    // is seen; otherwise the roles are swapped and the end at v1 shows. The slope farther from the
    // viewer is painted first, and the ridge line last so that neither slope covers it.
    if (alongU) {
        const float vm = (v0 + v1) / 2;
        // Back slope, front slope, gable end at u1.
        this->roof({iso.p(u0, v0, z), iso.p(u1, v0, z), iso.p(u1, vm, z + rise), iso.p(u0, vm, z + rise)},
                   tiles(roof, 0.8f));
        this->roof({iso.p(u0, v1, z), iso.p(u1, v1, z), iso.p(u1, vm, z + rise), iso.p(u0, vm, z + rise)},
                   tiles(roof, 1.05f));
        wall({iso.p(u1, v0, z), iso.p(u1, v1, z), iso.p(u1, vm, z + rise)},
             [=](float, float) { return shade(gableEnd, 0.72f); });
        detailLine(iso.p(u0, vm, z + rise), iso.p(u1, vm, z + rise), 0.8f, shade(roof, 0.5f));
    } else {
        const float um = (u0 + u1) / 2;
        this->roof({iso.p(u0, v0, z), iso.p(u0, v1, z), iso.p(um, v1, z + rise), iso.p(um, v0, z + rise)},
                   tiles(roof, 0.9f));
        this->roof({iso.p(u1, v0, z), iso.p(u1, v1, z), iso.p(um, v1, z + rise), iso.p(um, v0, z + rise)},
                   tiles(roof, 0.72f));
        wall({iso.p(u0, v1, z), iso.p(u1, v1, z), iso.p(um, v1, z + rise)}, [=](float, float) { return gableEnd; });
        detailLine(iso.p(um, v0, z + rise), iso.p(um, v1, z + rise), 0.8f, shade(roof, 0.5f));
    }
}

void Draw::hip(float u0, float v0, float u1, float v1, float z, float rise, Colour roof)
{
    // Four triangles meet in the apex above the middle. a[i] and b[i] are the ends of eave i and
    // k[i] is its light. The two far eaves, at v0 and u0, come first, and the near ones, at v1 and
    // u1, are painted over them.
    const Pt apex = iso.p((u0 + u1) / 2, (v0 + v1) / 2, z + rise);
    const float k[4] = {0.85f, 0.95f, 1.08f, 0.7f};
    const Pt a[4] = {iso.p(u0, v0, z), iso.p(u0, v0, z), iso.p(u0, v1, z), iso.p(u1, v0, z)};
    const Pt b[4] = {iso.p(u1, v0, z), iso.p(u0, v1, z), iso.p(u1, v1, z), iso.p(u1, v1, z)};
    for (int i = 0; i < 4; ++i) {
        const Colour col = shade(roof, k[i]);
        this->roof({a[i], b[i], apex}, [=](float x, float y) {
            return shade(col, 0.94f + 0.1f * hashNoise(seed, static_cast<int>(x / 3), static_cast<int>(y / 2)));
        });
    }
}

void Draw::cylinder(float u, float v, float r, float z0, float z1, Colour wall)
{
    const Pt b = iso.p(u, v, z0), t = iso.p(u, v, z1);
    // A circle lying on the ground is seen as an ellipse twice as wide as it is high.
    const float rx = r * 45.25f, ry = r * 22.6f;
    std::vector<Pt> body;
    // The outline follows the front of the lower rim from right to left and returns along the
    // front of the upper rim. The lid painted afterwards closes the top.
    for (int i = 0; i <= 16; ++i) {
        const float a = kPi * i / 16;
        body.push_back(Pt{b.x + rx * std::cos(a), b.y + ry * std::sin(a)});
    }
    for (int i = 16; i >= 0; --i) {
        const float a = kPi * i / 16;
        body.push_back(Pt{t.x + rx * std::cos(a), t.y + ry * std::sin(a)});
    }
    this->wall(body, [=](float x, float y) {
        // f runs from -1 at the left side to 1 at the right, so the light falls from 1.05 to 0.7
        // across the body.
        const float f = (x - b.x) / rx;
        const bool course = std::fmod(y + 1000, 4.f) < 0.6f;
        return shade(wall, (1.05f - 0.35f * (f + 1) / 2) * (course ? 0.85f : 1.f));
    });
    std::vector<Pt> top;
    for (int i = 0; i < 24; ++i)
        top.push_back(Pt{t.x + rx * std::cos(2 * kPi * i / 24), t.y + ry * std::sin(2 * kPi * i / 24)});
    roof(top, [=](float, float) { return shade(wall, 1.1f); });
}

void Draw::cone(float u, float v, float r, float z, float rise, Colour roof)
{
    const Pt b = iso.p(u, v, z);
    // The factor 1.15 lets the roof overhang a cylinder of the same radius. The outline is the
    // front half of the eaves, closed by the tip `rise` points above their centre.
    const float rx = r * 45.25f * 1.15f, ry = r * 22.6f * 1.15f;
    std::vector<Pt> shape;
    for (int i = 0; i <= 16; ++i)
        shape.push_back(Pt{b.x + rx * std::cos(kPi * i / 16), b.y + ry * std::sin(kPi * i / 16)});
    shape.push_back(Pt{b.x, b.y - rise});
    this->roof(shape, [=](float x, float) { return shade(roof, 1.1f - 0.4f * (x - (b.x - rx)) / (2 * rx)); });
}

// A door or window on the wall at v = v1, centred on u, with its lower edge at z. It has to be
// drawn after that wall, which would cover it, and detail() leaves it out in Snow mode.
void Draw::leftOpening(float v1, float u, float z, float w, float h, Colour col)
{
    detail({iso.p(u - w / 2, v1, z), iso.p(u + w / 2, v1, z), iso.p(u + w / 2, v1, z + h), iso.p(u - w / 2, v1, z + h)},
           col);
}

// The counterpart on the wall at u = u1. The colour is darkened because box() gives that wall less
// light.
void Draw::rightOpening(float u1, float v, float z, float w, float h, Colour col)
{
    detail({iso.p(u1, v - w / 2, z), iso.p(u1, v + w / 2, z), iso.p(u1, v + w / 2, z + h), iso.p(u1, v - w / 2, z + h)},
           shade(col, 0.8f));
}

void Draw::chimney(float u, float v, float z0, float z1, Colour col)
{
    // A narrow box, 0.16 of a tile on each side, with the stone pattern and a dark top for the
    // opening.
    box(u - 0.08f, v - 0.08f, u + 0.08f, v + 0.08f, z0, z1, col, shade(col, 0.5f), 2);
}

void Draw::post(float u, float v, float z0, float z1, float width, Colour col)
{
    detailLine(iso.p(u, v, z0), iso.p(u, v, z1), width, col);
}

void Draw::fence(float u0, float v0, float u1, float v1, Colour col)
{
    // Three spans for each tile of length and no fewer than two: a side of 2 tiles gets 6 spans
    // and, counting both ends, 7 posts.
    const int nu = std::max(2, static_cast<int>((u1 - u0) * 3)), nv = std::max(2, static_cast<int>((v1 - v0) * 3));
    // Back sides first, then the front ones.
    for (int side = 0; side < 4; ++side) {
        int n;
        float au, av, bu, bv;
        if (side == 0) {
            au = u0;
            av = v0;
            bu = u1;
            bv = v0;
            n = nu;
        } else if (side == 1) {
            au = u0;
            av = v0;
            bu = u0;
            bv = v1;
            n = nv;
        } else if (side == 2) {
            au = u1;
            av = v0;
            bu = u1;
            bv = v1;
            n = nv;
        } else {
            au = u0;
            av = v1;
            bu = u1;
            bv = v1;
            n = nu;
        }
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / n;
            post(au + (bu - au) * t, av + (bv - av) * t, 0, 7, 1.2f, shade(col, 0.8f));
        }
        // The rails come after the posts of their side, so they run across the front of them, at 5
        // and 2.5 points on posts 7 high.
        detailLine(iso.p(au, av, 5), iso.p(bu, bv, 5), 1, col);
        detailLine(iso.p(au, av, 2.5f), iso.p(bu, bv, 2.5f), 1, col);
    }
}

void Draw::crates(float u, float v, Colour col, int n)
{
    for (int i = 0; i < n; ++i) {
        // Four crates make a layer, two by two, and each layer stands 7 points higher. Counting
        // from 0, crate 5 is the second along u in the second layer.
        const float du = (i % 2) * 0.22f, dv = (i / 2 % 2) * 0.22f, z = (i / 4) * 7.f;
        box(u + du, v + dv, u + du + 0.2f, v + dv + 0.2f, z, z + 7, col, shade(col, 1.15f), 1);
    }
}

void Draw::logs(float u, float v, Colour col, int n)
{
    for (int i = 0; i < n; ++i) {
        // Three logs lie side by side in a layer, and each layer is shifted by 0.06 along v
        // against the one below. Counting from 0, log 4 is the middle one of the second layer, at
        // z = 6.5 and 0.19 along v.
        const float z = 2.5f + (i / 3) * 4.f, dv = (i % 3) * 0.13f + (i / 3) * 0.06f;
        // Logs are drawn straight on the canvas and not through wall() or roof(), so Snow mode has
        // to be handled here: a white strip along the top, without the log.
        if (mode == Mode::Snow) {
            c.line(iso.p(u, v + dv, z + 1.5f), iso.p(u + 0.6f, v + dv, z + 1.5f), 1.5f, rgb("#f4f8fc"));
            continue;
        }
        c.line(iso.p(u, v + dv, z), iso.p(u + 0.6f, v + dv, z), 4, col);
        c.ellipse(iso.p(u + 0.6f, v + dv, z), 2, 2, rgb("#e0b880"));
    }
}

void Draw::sack(float u, float v, Colour col)
{
    const Pt p = iso.p(u, v, 3);
    // As in logs(), the snow is drawn without the thing it lies on.
    if (mode == Mode::Snow) {
        c.ellipse(Pt{p.x, p.y - 3}, 2.5f, 1.2f, rgb("#f4f8fc"));
        return;
    }
    c.ellipse(p, 3.5f, 4, col);
    c.ellipse(Pt{p.x, p.y - 4}, 1.5f, 1, shade(col, 0.7f));
}

void Draw::flatPatch(float u0, float v0, float u1, float v1, Colour col, float z)
{
    // Passing through roof() gives the patch snow or holes in the same modes as a roof.
    roof({iso.p(u0, v0, z), iso.p(u1, v0, z), iso.p(u1, v1, z), iso.p(u0, v1, z)}, [=](float x, float y) {
        return shade(col, 0.92f + 0.16f * hashNoise(seed, static_cast<int>(x / 2), static_cast<int>(y / 2)));
    });
}

void Draw::wall(const std::vector<Pt>& poly, const std::function<Colour(float, float)>& shader)
{
    // A wall carries no snow. Erasing its area also removes snow painted earlier on surfaces that
    // the wall hides, which works only if the parts are drawn from back to front.
    if (mode == Mode::Snow) {
        c.erase(poly);
        return;
    }
    if (mode == Mode::Decay || mode == Mode::Ruin) {
        // Local copies let the shader capture the two values themselves; naming the members would
        // capture a pointer to the object instead.
        const uint32_t s = seed;
        const float d = decay;
        c.fill(poly, [=](float x, float y) {
            // `d` steers the damage. From 0 to 1 it darkens the wall from 0.85 to 0.7 of its
            // light, and moss tints blocks of 4 points where the noise lies below 0.25 * d.
            Colour col = shade(shader(x, y), 0.85f - 0.15f * d);
            const float grime = hashNoise(s, static_cast<int>(x / 4), static_cast<int>(y / 4));
            if (grime < 0.25f * d) col = mix(col, rgb("#4a5a2a"), 0.45f);  // moss
            // Cracks: thin dark zigzags.
            const float crack = std::fabs(std::fmod(x * 0.7f + std::sin(y * 0.9f) * 2 + 1000, 9.f));
            // Crack lines lie about 13 points apart and are bent by the sine of y. The second test
            // picks the columns of 6 points in which they show; both the width of a crack and the
            // share of columns grow with d.
            if (crack < 0.45f + 0.5f * d && hashNoise(s, static_cast<int>(x / 6), 7) < 0.3f + 0.4f * d)
                col = shade(col, 0.35f);
            return col;
        });
        return;
    }
    c.fill(poly, shader);
}

void Draw::roof(const std::vector<Pt>& poly, const std::function<Colour(float, float)>& shader)
{
    if (mode == Mode::Snow) {
        const uint32_t s = seed;
        c.fill(poly, [=](float x, float y) {
            // The roof beneath still shows faintly: with channels from 0 to 1, its brightness adds
            // up to 0.12 to the factor, so tile rows and slopes can be told apart under the snow.
            const float light = shader(x, y).r + shader(x, y).g + shader(x, y).b;
            const float n = hashNoise(s, static_cast<int>(x / 2), static_cast<int>(y / 2));
            return shade(rgb("#eef4fa"), 0.9f + 0.04f * light + 0.05f * n);
        });
        return;
    }
    if (mode == Mode::Decay || mode == Mode::Ruin) {
        const uint32_t s = seed;
        const float d = decay;
        c.fill(poly, [=](float x, float y) {
            Colour col = shade(shader(x, y), 0.82f - 0.15f * d);
            // Holes replace the shaded colour in blocks of 5 by 4 points, and there are more of
            // them the larger `d` is.
            if (hashNoise(s, static_cast<int>(x / 5), static_cast<int>(y / 4)) < 0.12f * d)
                col = rgb("#2a2018");  // holes
            return col;
        });
        return;
    }
    c.fill(poly, shader);
}

void Draw::detail(const std::vector<Pt>& poly, Colour col)
{
    // Openings and trim leave no mark in the snow. In Decay and Ruin they are darkened by a fixed
    // 0.7, without the moss, cracks or holes of the larger surfaces. detailLine follows the same
    // rule, so lines and areas of one part stay matched.
    if (mode == Mode::Snow) return;
    c.fill(poly, mode == Mode::Full ? col : shade(col, 0.7f));
}

void Draw::detailLine(Pt a, Pt b, float w, Colour col)
{
    if (mode == Mode::Snow) return;
    c.line(a, b, w, mode == Mode::Full ? col : shade(col, 0.7f));
}

}  // namespace bundleart
